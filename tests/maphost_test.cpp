// maphost end to end, as a user runs it: pictures, samples, blocks, and every error exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "png_reader.h"
#include "support.h"

using testing_support::kBinDir;
using testing_support::RunProcess;

namespace {

const std::string kMaphost = kBinDir + "/maphost";

// Only builds a name and creates nothing. The process id keeps test processes running at the same
// time apart, but the same name gives the same path within one process, so each caller removes its
// own file.
std::string TempPath(const std::string &name) {
    return (std::filesystem::temp_directory_path() /
            ("dz-maphost-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// True if the pixel is s × colour for some shade s, within the rounding of one channel step.
bool IsShadeOf(const std::uint8_t *pixel, const std::array<double, 3> &colour) {
    // Finds the strongest channel of the colour, the first one on a tie. Solving for the shade
    // there avoids dividing by a zero channel.
    int k = 0;
    for (int c = 1; c < 3; ++c)
        if (colour[c] > colour[k]) k = c;
    // Black has no shade to solve for, so only an exactly black pixel matches it.
    if (colour[k] == 0) return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
    // For colour (0.5, 0.5, 0.5) and pixel (64, 64, 66) the shade is 64 / 127.5, about 0.502,
    // which predicts 64 in each channel; the last is off by 2, so the pixel fails. A black pixel
    // gives shade 0 and so matches every colour.
    const double shade = pixel[k] / (255.0 * colour[k]);
    for (int c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - 255.0 * shade * colour[c]) > 1.0) return false;
    }
    return true;
}

struct RenderCase {
    const char *module;
    std::vector<std::array<double, 3>> colours;  // empty for the direction map
};

TEST(Maphost, RendersEachMapAsShadesOfItsColours) {
    const RenderCase cases[] = {
        {"SWIRLMAP", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"CHEQUER", {{1, 1, 1}, {0, 0, 0}}},
        {"RIDGEMAP", {}},
    };
    for (const RenderCase &c : cases) {
        SCOPED_TRACE(c.module);
        const std::string png = TempPath(std::string(c.module) + ".png");
        const auto result = RunProcess({kMaphost, "render", c.module, "-o", png, "--size", "96"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_NE(result.out.find(png), std::string::npos) << "it says where the file is";
        const auto image = testing_support::ReadPng(png);
        // The picture is already decoded, and a failing ASSERT below would leave the test early,
        // so the file goes now.
        std::filesystem::remove(png);
        ASSERT_EQ(image.width, 96);
        ASSERT_EQ(image.height, 96);
        EXPECT_EQ(image.at(0, 0)[3], 0) << "the corner lies outside the sphere";
        EXPECT_EQ(image.at(48, 48)[3], 255);
        std::set<int> colours_seen, levels;
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 96; ++x) {
                const std::uint8_t *p = image.at(x, y);
                // A pixel is either fully transparent background or fully opaque sphere; partial
                // alpha fails the next check.
                if (p[3] == 0) continue;
                ASSERT_EQ(p[3], 255);
                // Packs the three channels into one number, so different colours never collide:
                // (1, 2, 0) becomes 513.
                levels.insert(p[0] + 256 * p[1] + 65536 * p[2]);
                if (c.colours.empty()) {
                    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2])
                        << "a grey sphere at " << x << "," << y;
                    continue;
                }
                bool matched = false;
                for (std::size_t k = 0; k < c.colours.size(); ++k) {
                    // Black is left out because it is shade 0 of every colour and would mark them
                    // all as seen.
                    if (IsShadeOf(p, c.colours[k]) && (p[0] | p[1] | p[2]) != 0) {
                        colours_seen.insert(static_cast<int>(k));
                        matched = true;
                    }
                }
                const bool black = (p[0] | p[1] | p[2]) == 0;
                // Grey is allowed because the colour maps answer 0.5 grey for points close to the
                // y axis.
                ASSERT_TRUE(matched || black || IsShadeOf(p, {0.5, 0.5, 0.5}))
                    << "pixel " << x << "," << y << " = " << int(p[0]) << " " << int(p[1]) << " "
                    << int(p[2]);
            }
        }
        if (!c.colours.empty()) {
            const std::size_t lit = c.module == std::string("CHEQUER") ? 1 : 3;  // black is unlit
            EXPECT_EQ(colours_seen.size(), lit);
        }
        // Flat, unshaded colours would give only a handful of levels.
        EXPECT_GT(levels.size(), 20u) << "the sphere is not shaded";
    }
}

TEST(Maphost, SampleInfoAndBlock) {
    auto r = RunProcess({kMaphost, "sample", "RIDGEMAP", "1", "0", "0.316"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "0.075000003 0 1\n");
    // Here the plug-in is named by its path, not its module name. At (3, 5, 4) the distance from
    // the y axis is 5, equal to y, and the answer is the second default colour, black.
    r = RunProcess({kMaphost, "sample", kBinDir + "/CHEQUER.so", "3", "5", "4"});
    EXPECT_EQ(r.out, "0 0 0\n");
    r = RunProcess({kMaphost, "info", "SWIRLMAP"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("CML1"), std::string::npos);
    EXPECT_NE(r.out.find("TRIPICK.EXE"), std::string::npos);
    // Nine floats of four bytes each: three colours of three channels.
    EXPECT_NE(r.out.find("36 bytes"), std::string::npos);
    EXPECT_NE(r.out.find("default colour 3: 0 0 1"), std::string::npos);
    r = RunProcess({kMaphost, "info", "RIDGEMAP"});
    EXPECT_NE(r.out.find("editor: (none)"), std::string::npos);

    // The block is made in this process but read and changed by separate maphost processes through
    // its handle alone, so it has to stay alive until the last command has run.
    const maphost::Plugin &swirl = testing_support::LoadPlugin("SWIRLMAP");
    const std::uint16_t handle = swirl.initparameter();
    r = RunProcess({kMaphost, "block", std::to_string(handle)});
    EXPECT_EQ(r.out, "1 0 0 0 1 0 0 0 1\n");
    // Three values replace only the first three floats; the other six keep their defaults, as the
    // next read shows.
    r = RunProcess({kMaphost, "block", std::to_string(handle), "0.3", "-2", "1e-3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = RunProcess({kMaphost, "block", std::to_string(handle)});
    EXPECT_EQ(r.out, "0.300000012 -2 0.00100000005 0 1 0 0 0 1\n");
    r = RunProcess({kMaphost, "block", std::to_string(handle), "1", "2", "3", "4", "5", "6", "7",
                    "8", "9", "10"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("holds only 9 values"), std::string::npos);
    swirl.donelibrary(handle);
}

TEST(Maphost, LargeRenderOnATerminalShowsProgress) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) for a terminal";
    const std::string png = TempPath("progress.png");
    // script(1) runs maphost on a pseudo-terminal, as a person at a terminal would.
    const auto r =
        RunProcess({"/usr/bin/script", "-qec",
                    kMaphost + " render CHEQUER -o " + png + " --size 512", "/dev/null"});
    // With -e, script returns the exit status of the command it ran, so this is maphost's own.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // A pseudo-terminal merges both output streams, so the progress text arrives in out here,
    // while the run without a terminal is checked through err.
    EXPECT_NE(r.out.find("rendering CHEQUER:  50%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("100%"), std::string::npos);
    EXPECT_EQ(testing_support::ReadPng(png).width, 512);
    std::filesystem::remove(png);
    // Not on a terminal, nothing but the file name.
    const auto quiet = RunProcess({kMaphost, "render", "CHEQUER", "-o", png, "--size", "512"});
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
    std::filesystem::remove(png);
}

TEST(Maphost, EveryErrorIsOneLineAndANonZeroExit) {
    const std::string text_file = TempPath("not-a-library.so");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // maphost opens it. The file exists, which takes the case past "no plug-in file" to the
    // loading error.
    std::ofstream(text_file) << "hello\n";
    struct Case {
        std::vector<std::string> args;
        const char *says;
    };
    // The handle cases cover zero, a number above the 16-bit limit of 65535, trailing letters, and
    // 65535 itself, which is well formed but names no block.
    const Case cases[] = {
        {{}, "usage"},
        {{"frobnicate"}, "unknown command"},
        {{"info", "/nonexistent/PLUGIN.so"}, "no plug-in file"},
        {{"info", "NOSUCHMAP"}, "no plug-in file"},
        {{"info", text_file}, "cannot be loaded"},
        {{"info", DZ_TEST_BIN_DIR "/not_a_map.so"}, "has no INITPARAMETER"},
        {{"sample", "SWIRLMAP", "1", "two", "3"}, "bad number for Y"},
        {{"sample", "SWIRLMAP", "1", "2"}, "takes a plug-in and X Y Z"},
        {{"render", "SWIRLMAP"}, "needs -o"},
        {{"render", "SWIRLMAP", "-o", "/nonexistent/dir/x.png"}, "cannot write"},
        {{"render", "SWIRLMAP", "-o", "x.png", "--size", "0"}, "bad size"},
        {{"render", "SWIRLMAP", "-o"}, "needs a value"},
        {{"block", "0"}, "bad handle"},
        {{"block", "70000"}, "bad handle"},
        {{"block", "12x"}, "bad handle"},
        {{"block", "65535", "1"}, "no block 65535"},
        {{"edit", "RIDGEMAP"}, "RIDGEMAP has no editor"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv{kMaphost};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = RunProcess(argv);
        SCOPED_TRACE(c.says);
        // Running without arguments exits with 2 and is exempt from the prefix and one-line checks
        // below.
        EXPECT_EQ(r.exit_code, c.args.empty() ? 2 : 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (!c.args.empty()) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(r.err.rfind("maphost: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The loop uses only EXPECT checks, so a failing case still reaches this removal.
    std::filesystem::remove(text_file);
}

}  // namespace
