// Building the step tables: bisection over long doubles, then the buckets.
#include "angle_index.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "extended_math.h"

namespace dz::maps {
namespace {

// The smallest long double magnitude a whose index magnitude |AngleIndex(±a)| is k + 1, found
// by bisection inside a bracket of 2^-30 (relative) round the true step tan(π (k + ½) / scale).
// Runs under round-to-nearest with a 64-bit significand, as the plain evaluation does. NaN if
// the bracket does not hold the step, which a sane atanl cannot cause.
long double FindStep(int k, float scale, bool negative) {
    const auto magnitude = [&](long double a) {
        const std::int32_t index = AngleIndex(negative ? -a : a, scale);
        return index < 0 ? -index : index;
    };
    const long double centre = std::tan(kPi * (k + 0.5L) / scale);
    return InExtendedNearest(
        [&](long double t) {
            long double below = t * (1 - 0x1p-30L), above = t * (1 + 0x1p-30L);
            if (!(magnitude(below) <= k && magnitude(above) >= k + 1)) return NAN * 1.0L;
            for (;;) {
                const long double mid = below + (above - below) / 2;
                if (!(mid > below && mid < above)) return above;
                (magnitude(mid) >= k + 1 ? above : below) = mid;
            }
        },
        centre);
}

// The loading thread's x87 environment and MXCSR, kept while the tables are built.
struct LoadersModes {
    unsigned char x87[28];  // fnstenv's image: control and status word, tags, last instruction
    std::uint32_t mxcsr;
};

// The tables are built in fixed modes, whatever the loading thread had: x87 with a 64-bit
// significand and round-to-nearest (the plain evaluation's own), SSE with round-to-nearest and
// neither flush-to-zero nor denormals-are-zero, every exception masked. Out of line, and the
// building too, so that no arithmetic of it can be scheduled outside the modes, and the x87
// stack is empty when its environment is loaded back.
[[gnu::noinline]] LoadersModes EnterBuildingModes() {
    LoadersModes saved;
    asm volatile("fnstenv %0" : "=m"(saved.x87) : : "memory");
    asm volatile("stmxcsr %0" : "=m"(saved.mxcsr) : : "memory");
    const std::uint16_t x87 = 0x037f;
    const std::uint32_t mxcsr = 0x1f80;
    asm volatile("fninit\n\tfldcw %0" : : "m"(x87) : "memory");
    asm volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
    return saved;
}

// Gives back exactly what the loader had, its pending exception flags included: none that
// building raised is left behind.
[[gnu::noinline]] void LeaveBuildingModes(const LoadersModes &saved) {
    asm volatile("fldenv %0" : : "m"(saved.x87) : "memory");
    asm volatile("ldmxcsr %0" : : "m"(saved.mxcsr) : "memory");
}

}  // namespace

AngleIndexTable::AngleIndexTable(float scale, int offset, Measure measure)
    : window_(WindowOf(measure)), measure_(measure) {
    const LoadersModes saved = EnterBuildingModes();
    BuildAll(scale, offset);
    LeaveBuildingModes(saved);
}

void AngleIndexTable::BuildAll(float scale, int offset) {
    const int half = static_cast<int>(scale) / 2;
    for (const bool negative : {false, true}) {
        for (int k = 0; k < half; ++k) steps_[negative].push_back(FindStep(k, scale, negative));
    }
    // As few buckets as keep each one's neighbourhood to at most one step: the small tables
    // stay in the first-level cache.
    for (int fraction_bits = 1; fraction_bits <= 8 && !usable_; ++fraction_bits)
        usable_ = Build(fraction_bits, offset);
    if (!usable_) {
        // One bucket, never decided: every comparison with NaN fails.
        shift_ = 63;
        first_key_ = 0;
        lowest_ = highest_ = 0;
        steps_by_slot_.assign(2, NAN);
        indices_by_slot_.assign(4, 0);
    }
}

namespace {

// Each step as a double in the table's measure, and the window round it, widened for the
// rounding of the step to double: a value inside [under, over] is too near the step to decide.
struct StepWindows {
    std::array<std::vector<double>, 2> measured, under, over;
    double lowest = INFINITY, highest = 0;  // the smallest under and the largest over
};

// The windows of both signs' steps; false when a sign has none or a step is not positive.
bool MeasureWindows(const std::array<std::vector<long double>, 2> &steps, bool square,
                    double window, StepWindows *w) {
    const double reach = window * (1 + 0x1p-3);
    for (const bool negative : {false, true}) {
        for (const long double step : steps[negative]) {
            if (!(step > 0)) return false;
            const double s = static_cast<double>(square ? step * step : step);
            w->measured[negative].push_back(s);
            w->under[negative].push_back(s * (1 - reach));
            w->over[negative].push_back(s * (1 + reach));
        }
        if (w->under[negative].empty()) return false;
        w->lowest = std::fmin(w->lowest, w->under[negative].front());
        w->highest = std::fmax(w->highest, w->over[negative].back());
    }
    return true;
}

// What one bucket [from, to) holds of one sign's steps: the step whose window reaches into it
// (a value no quotient reaches where none does), how many steps lie wholly below, and how many
// reach in (at most one for a usable table).
struct BucketSteps {
    double step = 0x1p1000;
    int below = 0, inside = 0;
};

BucketSteps StepsOfBucket(const StepWindows &w, bool negative, double from, double to) {
    BucketSteps b;
    for (std::size_t k = 0; k < w.measured[negative].size(); ++k) {
        if (w.over[negative][k] < from) b.below = static_cast<int>(k) + 1;
        if (w.over[negative][k] >= from && w.under[negative][k] < to) {
            ++b.inside;
            b.step = w.measured[negative][k];
            b.below = static_cast<int>(k);
        }
    }
    return b;
}

}  // namespace

bool AngleIndexTable::Build(int fraction_bits, int offset) {
    shift_ = 52 - fraction_bits;
    StepWindows windows;
    if (!MeasureWindows(steps_, measure_ == Measure::kSquare, window_, &windows)) return false;
    const auto key_of = [&](double a) { return std::bit_cast<std::uint64_t>(a) >> shift_; };
    const auto start_of = [&](std::uint64_t key) { return std::bit_cast<double>(key << shift_); };
    first_key_ = key_of(windows.lowest);
    const std::uint64_t buckets = key_of(windows.highest) + 1 - first_key_;
    lowest_ = start_of(first_key_);
    highest_ = start_of(first_key_ + buckets - 1);
    steps_by_slot_.assign(2 * buckets, 0);
    indices_by_slot_.assign(4 * buckets, 0);
    for (std::uint64_t b = 0; b < buckets; ++b) {
        const double from = start_of(first_key_ + b), to = start_of(first_key_ + b + 1);
        for (const bool negative : {false, true}) {
            // A slot without a step has one index on both sides of a value no quotient reaches.
            const BucketSteps steps = StepsOfBucket(windows, negative, from, to);
            if (steps.inside > 1) return false;
            const std::size_t slot = 2 * b + negative;
            const int sign = negative ? -1 : 1;
            steps_by_slot_[slot] = steps.step;
            indices_by_slot_[2 * slot] = static_cast<std::int16_t>(offset + sign * steps.below);
            indices_by_slot_[2 * slot + 1] =
                static_cast<std::int16_t>(offset + sign * (steps.below + steps.inside));
        }
    }
    return true;
}

}  // namespace dz::maps
