// The step tables come out the same whatever x87 and SSE modes the thread that loads a map has:
// a host may load a plug-in from a thread at 24-bit x87 precision, rounding down or up, or with
// SSE rounding towards zero, flush-to-zero and denormals-are-zero.
#include <gtest/gtest.h>

#include <cstdint>

#include "angle_index.h"
#include "fuzz/fuzz_environment.h"

namespace {

using dz::maps::AngleIndexTable;

struct Modes {
    const char *what;
    std::uint16_t x87_rounding_and_precision;  // bits 10-11 rounding, 8-9 precision
    std::uint32_t mxcsr_rounding_ftz_daz;      // bits 13-14 rounding, 15 FTZ, 6 DAZ
};

// Builds a table in `modes` and checks that the modes come back as they were.
AngleIndexTable BuiltUnder(const Modes &modes, float scale, int offset,
                           AngleIndexTable::Measure measure) {
    const fuzz::Environment before = fuzz::Current();
    fuzz::Environment env = before;
    env.x87 =
        static_cast<std::uint16_t>((before.x87 & ~0x0f00u) | modes.x87_rounding_and_precision);
    env.mxcsr = (before.mxcsr & ~0xe040u) | modes.mxcsr_rounding_ftz_daz;
    fuzz::Load(env);
    AngleIndexTable table(scale, offset, measure);
    const fuzz::Environment after = fuzz::Current();
    fuzz::Load(before);
    EXPECT_EQ(after.x87, env.x87) << modes.what;
    EXPECT_EQ(after.mxcsr & ~0x3fu, env.mxcsr & ~0x3fu) << modes.what;
    return table;
}

TEST(StepTables, AreTheSameWhateverTheLoadingThreadsModes) {
    const Modes modes[] = {
        {"round down, 24-bit x87", 0x0400, 0},
        {"round up, 24-bit x87", 0x0800, 0},
        {"toward zero, 53-bit x87", 0x0e00, 0},
        {"SSE toward zero with FTZ and DAZ", 0x0300, 0x6000 | 0x8000 | 0x0040},
    };
    const Modes nearest{"round to nearest, 64-bit x87, plain SSE", 0x0300, 0};
    // The scales and offsets of the three maps' tables.
    const struct {
        float scale;
        int offset;
    } maps[] = {{200, 0}, {100, 10}, {10, 300}};
    for (const auto &map : maps) {
        for (const auto measure :
             {AngleIndexTable::Measure::kQuotient, AngleIndexTable::Measure::kSquare}) {
            const AngleIndexTable reference = BuiltUnder(nearest, map.scale, map.offset, measure);
            ASSERT_TRUE(reference.usable());
            for (const Modes &m : modes) {
                SCOPED_TRACE(m.what);
                SCOPED_TRACE(map.scale);
                const AngleIndexTable table = BuiltUnder(m, map.scale, map.offset, measure);
                EXPECT_TRUE(table.usable());
                EXPECT_TRUE(table == reference);
            }
        }
    }
}

}  // namespace
