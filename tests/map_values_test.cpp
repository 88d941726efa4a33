// The maps' values: the edge-case tables, agreement with the plain extended-precision
// evaluation near every band edge and at random points, input no map can classify, and
// independence from the caller's floating-point environment.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "angle_index.h"
#include "extended_math.h"
#include "plugin_support.h"
#include "point_tables.h"
#include "reference_maps.h"

using testing_support::Bits;
using testing_support::FromBits;
using testing_support::LoadPlugin;

namespace {

using testing_support::BandEdgePoints;
using testing_support::kInf;
using testing_support::kNaN;
using testing_support::MillionsOfPoints;
using testing_support::Point;
using testing_support::PointsAtEverySteps;
using testing_support::RandomPoints;
constexpr int kGrey = -1;
// Out-values start as this pattern so that a value left unwritten shows.
constexpr std::uint32_t kUnwritten = 0x7fc0dead;

struct ColourCase {
    Point p;
    int colour;  // index into the block, or kGrey
};

// The colour map's answer as an index of `colours` (three floats each), kGrey for 0.5 grey,
// or -2 if it matches nothing bit for bit.
int ColourIndex(const maphost::Plugin &plugin, std::uint16_t handle, Point p,
                const std::vector<float> &colours) {
    float rgb[3] = {FromBits(kUnwritten), FromBits(kUnwritten), FromBits(kUnwritten)};
    plugin.getmapcolor(handle, p.x, p.y, p.z, &rgb[0], &rgb[1], &rgb[2]);
    if (Bits(rgb[0]) == Bits(0.5f) && Bits(rgb[1]) == Bits(0.5f) && Bits(rgb[2]) == Bits(0.5f))
        return kGrey;
    for (std::size_t c = 0; c * 3 < colours.size(); ++c) {
        if (Bits(rgb[0]) == Bits(colours[c * 3]) && Bits(rgb[1]) == Bits(colours[c * 3 + 1]) &&
            Bits(rgb[2]) == Bits(colours[c * 3 + 2]))
            return static_cast<int>(c);
    }
    return -2;
}

struct MapWithDefaults {
    const char *module;
    std::vector<float> colours;
};
// The default blocks, whose colours are all different.
const MapWithDefaults kSwirl{"SWIRLMAP", {1, 0, 0, 0, 1, 0, 0, 0, 1}};
const MapWithDefaults kChequer{"CHEQUER", {1, 1, 1, 0, 0, 0}};

// A colour map with a fresh default block.
class ColourMap {
  public:
    explicit ColourMap(const MapWithDefaults &map)
        : plugin_(LoadPlugin(map.module)),
          handle_(plugin_.initparameter()),
          colours_(map.colours) {}
    ~ColourMap() { plugin_.donelibrary(handle_); }
    ColourMap(const ColourMap &) = delete;
    ColourMap &operator=(const ColourMap &) = delete;
    int At(Point p) const { return ColourIndex(plugin_, handle_, p, colours_); }

  private:
    const maphost::Plugin &plugin_;
    std::uint16_t handle_;
    std::vector<float> colours_;
};

TEST(SwirlmapValues, EdgeCaseTable) {
    const ColourCase cases[] = {
        {{0, 0, 0}, kGrey},
        {{0, 5, 0}, kGrey},
        {{9.99999975e-6f, 1, 0}, kGrey},  // the float nearest 1e-5 lies below it
        {{1.00000007e-5f, 1, 0}, 2},
        {{1, 0, 0}, 0},
        {{-1, 0, 0}, 0},
        {{0, 0, 1}, 1},
        {{1.00000007e-5f, 0, 1}, 1},
        {{1, 0, 1}, 2},
        {{-1, 0, -1}, 2},
        {{1, 0, -1}, 1},
        {{1, 1, 0}, 2},
        {{1, -1, 0}, 0},
        {{1, 0, 0.150f}, 0},
        {{1, 0, 0.151f}, 1},
        {{1, 0, 0.316f}, 1},
        {{1, 0, 0.317f}, 2},
        {{1, 1e30f, 0}, 2},
        {{1, -1e30f, 0}, 1},
        {{1, 0, 1e30f}, 1},
        {{1, 0, -1e30f}, 2},
    };
    const ColourMap map(kSwirl);
    for (const auto &c : cases) {
        EXPECT_EQ(map.At(c.p), c.colour) << "at " << c.p.x << ", " << c.p.y << ", " << c.p.z;
    }
}

TEST(ChequerValues, EdgeCaseTable) {
    const ColourCase cases[] = {
        {{0, 0, 0}, kGrey},
        {{0, 5, 0}, kGrey},
        {{9.99999975e-6f, 1, 0}, kGrey},
        {{1.00000007e-5f, 1, 0}, 1},
        {{1, 0, 0}, 0},
        {{-1, 0, 0}, 0},
        {{0, 0, 1}, 1},
        {{1, 0, 1}, 0},   // 2.5 rounds to 2
        {{1, 0, -1}, 0},  // -2.5 rounds to -2
        {{-1, 0, -1}, 0},
        {{1, 1, 0}, 0},
        {{1, -1, 0}, 0},
        {{3, 5, 4}, 1},  // rho = 5 = y: an exact half
        {{0, 1, 1}, 1},
        {{2, 0, 1}, 1},
        {{1, 0.15f, 0}, 0},
        {{1, 0.16f, 0}, 1},
        {{1, 0, 0.158f}, 0},
        {{1, 0, 0.159f}, 1},
        {{1, 1e30f, 0}, 1},
        {{1, -1e30f, 0}, 1},
        {{1, 0, 1e30f}, 1},
        {{1, 0, -1e30f}, 1},
    };
    const ColourMap map(kChequer);
    for (const auto &c : cases) {
        EXPECT_EQ(map.At(c.p), c.colour) << "at " << c.p.x << ", " << c.p.y << ", " << c.p.z;
    }
}

struct DirectionCase {
    Point p;
    float first;
};

float RidgeFirst(Point p) {
    float out[3] = {FromBits(kUnwritten), FromBits(kUnwritten), FromBits(kUnwritten)};
    LoadPlugin("RIDGEMAP").getmapdirection(p.x, p.y, p.z, &out[0], &out[1], &out[2]);
    EXPECT_EQ(Bits(out[1]), Bits(0.0f));
    EXPECT_EQ(Bits(out[2]), Bits(1.0f));
    return out[0];
}

TEST(RidgemapValues, EdgeCaseTable) {
    const DirectionCase cases[] = {
        {{1, 0, 0}, -0.0833333358f},
        {{1, 7, 0}, -0.0833333358f},
        {{-1, 0, 0}, -0.0833333358f},
        {{1, 0, 1}, 0.0f},
        {{1, 0, -1}, 0.0f},
        {{-1, 0, -1}, 0.0f},
        {{1, 0, 0.150f}, -0.00833333377f},
        {{1, 0, 0.151f}, 0.0f},
        {{1, 0, 0.316f}, 0.075000003f},
        {{1, 0, 0.317f}, -0.0833333358f},
        {{1, 0, -0.316f}, -0.075000003f},
        {{1, 0, -0.317f}, -0.0833333358f},
        {{1, 0, 1e30f}, -0.0833333358f},
        {{1, 0, -1e30f}, -0.0833333358f},
        {{1e30f, 0, 1}, -0.0833333358f},
        {{1.00000001e-10f, 0, 1}, -0.0833333358f},
        // |x| <= 1e-10: the longitude index is 300.
        {{0, 0, 0}, -0.0833333358f},
        {{9.99999944e-11f, 0, 1}, -0.0833333358f},
        {{-9.99999944e-11f, 3, -1}, -0.0833333358f},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Bits(RidgeFirst(c.p)), Bits(c.first))
            << "at " << c.p.x << ", " << c.p.y << ", " << c.p.z;
    }
}

TEST(RidgemapValues, FirstComponentTakesTheTwentyTableValues) {
    const float table[20] = {-0.0833333358f, -0.075000003f,   -0.0666666701f, -0.0583333336f,
                             -0.0500000007f, -0.0416666679f,  -0.0333333351f, -0.0250000004f,
                             -0.0166666675f, -0.00833333377f, 0.0f,           0.00833333377f,
                             0.0166666675f,  0.0250000004f,   0.0333333351f,  0.0416666679f,
                             0.0500000007f,  0.0583333336f,   0.0666666701f,  0.075000003f};
    // The centre of step m of the ridge that starts at t = 200.
    for (int m = 0; m < 20; ++m) {
        const float z = static_cast<float>(std::tan(m * std::numbers::pi / 200.0));
        EXPECT_EQ(Bits(RidgeFirst({1, 0, z})), Bits(table[m])) << "m = " << m;
    }
}

void ExpectAgreement(const std::vector<Point> &points) {
    const ColourMap swirl(kSwirl), chequer(kChequer);
    int wrong = 0;
    for (const Point &p : points) {
        const int s = swirl.At(p), c = chequer.At(p);
        const float r = RidgeFirst(p);
        if (s != reference::Swirl(p.x, p.y, p.z) || c != reference::Chequer(p.x, p.y, p.z) ||
            Bits(r) != Bits(reference::RidgeFirst(p.x, p.z))) {
            if (++wrong <= 10) {
                ADD_FAILURE() << std::hexfloat << "disagrees at " << p.x << ", " << p.y << ", "
                              << p.z << ": " << s << " " << c << " " << r;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(MapValues, AgreeWithPlainEvaluationAtBandEdges) {
    ExpectAgreement(BandEdgePoints());
}

TEST(MapValues, AgreeWithPlainEvaluationAtRandomPoints) {
    ExpectAgreement(RandomPoints(100000));
}

// The fast path decides from step tables; these are built here from the same code on the same
// machine as in the plug-ins, so the points below sit exactly where the plug-ins' steps are.
using dz::maps::AngleIndexTable;

TEST(StepTables, AreUsableAndEachStepIsWhereTheIndexChanges) {
    for (const float scale : {10.0f, 100.0f, 200.0f}) {
        for (const auto measure :
             {AngleIndexTable::Measure::kQuotient, AngleIndexTable::Measure::kSquare}) {
            SCOPED_TRACE(scale);
            const AngleIndexTable table(scale, 0, measure);
            EXPECT_TRUE(table.usable());
            for (const bool negative : {false, true}) {
                const auto &steps = table.steps(negative);
                ASSERT_EQ(steps.size(), static_cast<std::size_t>(scale / 2));
                const long double sign = negative ? -1 : 1;
                for (std::size_t k = 0; k < steps.size(); ++k) {
                    const long double below = std::nextafter(steps[k], 0.0L);
                    EXPECT_EQ(std::abs(dz::maps::AngleIndex(sign * steps[k], scale)), k + 1);
                    EXPECT_LE(std::abs(dz::maps::AngleIndex(sign * below, scale)), k);
                }
            }
        }
    }
}

// The lookup's ends, which no map point reaches exactly: measures below the first bucket and
// beyond the last are answered from those buckets, with the offset; NaN is never decided.
TEST(StepTables, AnswerBelowAndBeyondEveryStepAndRefuseNaN) {
    constexpr int kOffset = 7;
    for (const float scale : {10.0f, 100.0f, 200.0f}) {
        for (const auto measure :
             {AngleIndexTable::Measure::kQuotient, AngleIndexTable::Measure::kSquare}) {
            SCOPED_TRACE(scale);
            const AngleIndexTable table(scale, kOffset, measure);
            const int half = static_cast<int>(scale) / 2;
            for (const double below : {0.0, 0x1p-1000, 1e-30}) {
                EXPECT_EQ(table.Index(below, false), kOffset);
                EXPECT_EQ(table.Index(below, true), kOffset);
            }
            for (const double beyond : {1e30, 0x1p1000, static_cast<double>(kInf)}) {
                EXPECT_EQ(table.Index(beyond, false), kOffset + half);
                EXPECT_EQ(table.Index(beyond, true), kOffset - half);
            }
            EXPECT_EQ(table.Index(static_cast<double>(kNaN), false), std::nullopt);
            EXPECT_EQ(table.Index(static_cast<double>(kNaN), true), std::nullopt);
        }
    }
}

TEST(MapValues, AgreeWithPlainEvaluationOnBothSidesOfEveryStep) {
    ExpectAgreement(PointsAtEverySteps());
}

// Millions of points as a renderer sends them and of any magnitude.
TEST(MapValues, AgreeWithPlainEvaluationAtMillionsOfPoints) {
    ExpectAgreement(MillionsOfPoints());
}

TEST(MapValues, MirrorImageThroughTheYAxisGetsTheSameResult) {
    const ColourMap swirl(kSwirl), chequer(kChequer);
    for (const Point &p : RandomPoints(20000)) {
        const Point mirror{-p.x, p.y, -p.z};
        ASSERT_EQ(swirl.At(p), swirl.At(mirror));
        ASSERT_EQ(chequer.At(p), chequer.At(mirror));
        ASSERT_EQ(Bits(RidgeFirst(p)), Bits(RidgeFirst(mirror)));
    }
}

TEST(MapValues, ColourMapsAnswerGreyForInputTheyCannotClassify) {
    const Point unclassifiable[] = {
        {kNaN, 1, 1},
        {1, kNaN, 1},
        {1, 1, kNaN},
        {kInf, 0, 0},
        {0, -kInf, 0},
        {0, 0, kInf},
        {kInf, 0, kInf},
        {-kInf, kNaN, kInf},
        // The distance from the origin overflows a float, though every coordinate is finite.
        {FLT_MAX, FLT_MAX, 0},
        {0, FLT_MAX, -FLT_MAX},
        {3e38f, 3e38f, 3e38f},
    };
    const ColourMap swirl(kSwirl), chequer(kChequer);
    for (const Point &p : unclassifiable) {
        EXPECT_EQ(swirl.At(p), kGrey) << p.x << ", " << p.y << ", " << p.z;
        EXPECT_EQ(chequer.At(p), kGrey) << p.x << ", " << p.y << ", " << p.z;
    }
    // Just inside the float range the point is still classified: r = FLT_MAX, t1 = 50, t2 = 100.
    EXPECT_EQ(swirl.At({FLT_MAX, 0, 0}), 0);
    EXPECT_EQ(chequer.At({0, 1, FLT_MAX}), 1);
}

TEST(MapValues, RidgemapAnswersARidgeValueForNonFiniteInput) {
    const DirectionCase cases[] = {
        {{kNaN, 0, 1}, -0.0833333358f},  // |x| <= 1e-10 fails: index 300
        {{1, 0, kNaN}, -0.0833333358f},  // z / x is not a number: index 300
        {{kInf, 0, kInf}, -0.0833333358f},
        {{-kInf, 0, kInf}, -0.0833333358f},
        {{1, 0, kInf}, -0.0833333358f},  // atan(inf) = π/2: index 300
        {{kInf, 0, 1}, -0.0833333358f},  // z / x = 0: index 200
        {{1, kNaN, 1}, 0.0f},            // y is never used
        {{3e38f, 3e38f, 3e38f}, 0.0f},   // no distance is formed, so nothing overflows
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Bits(RidgeFirst(c.p)), Bits(c.first))
            << "at " << c.p.x << ", " << c.p.y << ", " << c.p.z;
    }
}

// What the three maps answer at one point, compared bit for bit.
struct Answers {
    int swirl, chequer;
    std::uint32_t ridge[3];
    bool operator==(const Answers &) const = default;
};

Answers AnswersAt(const ColourMap &swirl, const ColourMap &chequer, Point p) {
    Answers a{swirl.At(p), chequer.At(p), {}};
    float out[3];
    LoadPlugin("RIDGEMAP").getmapdirection(p.x, p.y, p.z, &out[0], &out[1], &out[2]);
    for (int i = 0; i < 3; ++i) a.ridge[i] = Bits(out[i]);
    return a;
}

std::uint16_t X87ControlWord() {
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void SetX87ControlWord(std::uint16_t cw) {
    asm volatile("fldcw %0" : : "m"(cw));
}
std::uint32_t Mxcsr() {
    std::uint32_t csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    return csr;
}
void SetMxcsr(std::uint32_t csr) {
    asm volatile("ldmxcsr %0" : : "m"(csr));
}

// Hosts may run with another rounding mode, x87 precision or SSE mode (fast-math hosts set
// flush-to-zero and denormals-are-zero); the maps must not notice, and the host must find its
// own setting unchanged afterwards.
TEST(MapValues, ResultsDoNotDependOnTheCallersFloatingPointEnvironment) {
    std::vector<Point> points = BandEdgePoints();
    const std::vector<Point> at_steps = PointsAtEverySteps();
    for (std::size_t i = 0; i < at_steps.size(); i += 31) points.push_back(at_steps[i]);
    for (const float tiny : {1e-40f, -3e-39f, 1.4e-45f}) {  // denormals, for DAZ
        points.push_back({tiny, 1, tiny});
        points.push_back({1, tiny, tiny});
        points.push_back({tiny, 0, 1});
    }
    const ColourMap swirl(kSwirl), chequer(kChequer);
    std::vector<Answers> expected;
    for (const Point &p : points) expected.push_back(AnswersAt(swirl, chequer, p));

    const std::uint16_t x87 = X87ControlWord();
    const std::uint32_t sse = Mxcsr();
    constexpr std::uint32_t kFtzDaz = 0x8040, kSseRounding = 0x6000;
    struct Environment {
        const char *what;
        std::uint16_t x87;
        std::uint32_t sse;
    };
    const auto x87_rounding = [&](unsigned rc) {
        return static_cast<std::uint16_t>((x87 & ~0x0c00u) | rc << 10);
    };
    const auto sse_rounding = [&](unsigned rc) { return (sse & ~kSseRounding) | rc << 13; };
    const Environment environments[] = {
        {"x87 downward", x87_rounding(1), sse},
        {"x87 upward", x87_rounding(2), sse},
        {"x87 toward zero", x87_rounding(3), sse},
        {"x87 24-bit precision", static_cast<std::uint16_t>(x87 & ~0x0300u), sse},
        {"x87 53-bit precision, upward", static_cast<std::uint16_t>((x87 & ~0x0f00u) | 0x0a00u),
         sse},
        {"SSE downward, FTZ and DAZ", x87, sse_rounding(1) | kFtzDaz},
        {"SSE toward zero, FTZ and DAZ; x87 upward", x87_rounding(2), sse_rounding(3) | kFtzDaz},
    };
    for (const Environment &env : environments) {
        SCOPED_TRACE(env.what);
        for (std::size_t i = 0; i < points.size(); ++i) {
            SetX87ControlWord(env.x87);
            SetMxcsr(env.sse);
            const Answers got = AnswersAt(swirl, chequer, points[i]);
            const std::uint16_t x87_after = X87ControlWord();
            const std::uint32_t sse_after = Mxcsr() & ~0x3fu;  // the sticky flags may rise
            SetX87ControlWord(x87);
            SetMxcsr(sse);
            ASSERT_TRUE(got == expected[i])
                << "at point " << i << ": " << got.swirl << " " << got.chequer << " " << std::hex
                << got.ridge[0] << " " << got.ridge[1] << " " << got.ridge[2];
            ASSERT_EQ(x87_after, env.x87);
            ASSERT_EQ(sse_after, env.sse & ~0x3fu);
        }
    }
}

}  // namespace
