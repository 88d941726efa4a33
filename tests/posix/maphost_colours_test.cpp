// The colours line: maphost edit prints it, maphost render and block take it back as it is;
// every float comes back bit for bit, and anything else is refused with one line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "colours_line.h"
#include "command_line.h"
#include "support.h"

using testing_support::Bits;
using testing_support::kBinDir;
using testing_support::RunProcess;

namespace {

const std::string kMaphost = kBinDir + "/maphost";

TEST(ColoursLine, WritesHexWhereEachComponentIsAStepAndShortestDecimalsElse) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> values;
        std::string line;
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, "colours=#ff0000,#00ff00,#0000ff"},
        {{51 / 255.0f, 1, 0}, "colours=#33ff00"},
        {{0.2f, 0.4f, 0.6f}, "colours=#336699"},      // 0.2 is 51/255 exactly
        {{0.3f, 0.1f, 0.7f}, "colours=0.3/0.1/0.7"},  // steps of 76.5, 25.5, 178.5
        {{-0.0f, 0.5f, 1e-45f}, "colours=-0/0.5/1e-45"},
        {{inf, -inf, 3.4028235e38f}, "colours=inf/-inf/3.4028235e+38"},
        {{nan, std::bit_cast<float>(0xffc00001u), 1}, "colours=nan/nan(0xffc00001)/1"},
        {{1, 1, 1, 0, 0}, "colours=#ffffff"},  // a colour cut short is left out
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(maphost::ColoursLine(c.values), c.line);
        const std::vector<float> back = maphost::ParseColoursLine(c.line);
        ASSERT_EQ(back.size(), c.values.size() / 3 * 3);
        for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(Bits(back[i]), Bits(c.values[i]));
    }
    // Every step of the editors, and floats of every magnitude, come back bit for bit.
    std::vector<float> values;
    for (int k = 0; k < 256; ++k) values.push_back(static_cast<float>(k) / 255.0f);
    for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 0x00012345u)
        values.push_back(std::bit_cast<float>(bits));
    values.resize(values.size() / 3 * 3);
    const std::vector<float> back = maphost::ParseColoursLine(maphost::ColoursLine(values));
    ASSERT_EQ(back.size(), values.size());
    for (std::size_t i = 0; i < back.size(); ++i) ASSERT_EQ(Bits(back[i]), Bits(values[i])) << i;
}

TEST(ColoursLine, RefusesAnythingElseNamingTheColour) {
    struct Case {
        const char *line, *says;
    };
    const Case cases[] = {
        {"colours=", "bad colours 'colours=': they are colours=C1,C2,..."},
        {"colors=#ffffff", "bad colours 'colors=#ffffff'"},
        {"colours=#ff00", "bad colour 1 '#ff00'"},
        {"colours=#ffffff,#gg0000", "bad colour 2 '#gg0000'"},
        {"colours=0.1/0.2", "bad colour 1 '0.1/0.2'"},
        {"colours=0.1/0.2/0.3/0.4", "bad colour 1 '0.1/0.2/0.3/0.4'"},
        {"colours=0x1p-3/0/0", "bad colour 1"},
        {"colours=+1/0/0", "bad colour 1"},
        {"colours=1 /0/0", "bad colour 1"},
        {"colours=NaN/0/0", "bad colour 1"},
        {"colours=nan(0x7fc0)/0/0", "bad colour 1"},
        {"colours=nan(0x3f800000)/0/0", "bad colour 1"},  // bits of 1, not a NaN
        {"colours=#ffffff,", "bad colour 2 ''"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        try {
            maphost::ParseColoursLine(c.line);
            ADD_FAILURE() << "taken";
        } catch (const maphost::UsageError &error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.says, 0), 0u) << error.what();
        }
    }
}

// As maphost takes it: block writes it, and render with it draws what render draws of a block
// that holds it.
TEST(ColoursLine, MaphostBlockAndRenderTakeTheLineAsItIs) {
    const testing_support::PluginBlock block("SWIRLMAP");
    const std::string line = "colours=#ff8000,0.1/0.2/0.3,#000000";
    auto r = RunProcess({kMaphost, "block", block.number(), line});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = RunProcess({kMaphost, "block", block.number()});
    EXPECT_EQ(r.out, "1 0.501960814 0 0.100000001 0.200000003 0.300000012 0 0 0\n");
    const std::string dir = testing::TempDir() + "dz-colours-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    r = RunProcess({kMaphost, "render", "SWIRLMAP", line, "-o", dir + "/given.png", "-s", "48"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = RunProcess({kMaphost, "render", "SWIRLMAP", "-o", dir + "/default.png", "-s", "48"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto bytes = [](const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_NE(bytes(dir + "/given.png"), bytes(dir + "/default.png"));
    // Too many colours for the block, and a bad line: one line each.
    r = RunProcess({kMaphost, "render", "CHEQUER", line, "-o", dir + "/x.png"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "maphost: CHEQUER's block holds 2 colours, not 3\n");
    r = RunProcess({kMaphost, "block", block.number(), "colours=#12"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err,
              "maphost: bad colour 1 '#12' in the colours: each is #rrggbb or R/G/B with decimal "
              "numbers\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
