// maphost end to end, as a user runs it: pictures, samples, blocks, and every error exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "maphost_render_digests.h"
#include "png_encode.h"
#include "png_reader.h"
#include "quoted_text.h"
#include "quoted_text_cases.h"
#include "support.h"

using testing_support::kBinDir;
using testing_support::RunProcess;

namespace {

// The map path test changes into another folder before it executes this path, so it has to be
// absolute: a relative one would no longer lead to the program after the cd.
const std::string kMaphost = kBinDir + "/maphost";

// Builds a path and creates nothing. The process id keeps test processes that run side by side
// apart, but one name gives the same path for the whole life of a process, so each test picks its
// own names and removes what it made.
std::string TempPath(const std::string &name) {
    return (std::filesystem::temp_directory_path() /
            ("dz-maphost-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// True if the pixel is s × colour for some shade s, within the rounding of one channel step.
bool IsShadeOf(const std::uint8_t *pixel, const std::array<double, 3> &colour) {
    // The largest channel of the colour gives the best estimate of the shade, since rounding to a
    // whole step weighs least there. The strict comparison keeps the first of equal channels, so
    // white and grey use channel 0.
    int k = 0;
    for (int c = 1; c < 3; ++c)
        if (colour[c] > colour[k]) k = c;
    // Black has no channel to divide by: without this exit the next line would compute 0/0. The
    // one shade of black is black itself.
    if (colour[k] == 0) return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
    // The shade is found by undoing the product in one channel and is then tested on all three.
    // For pixel {128, 64, 0} and colour {1, 0.5, 0}, k is 0 and the shade is 128 / 255 = 0.502.
    // Channel 1 is then expected at 255 × 0.502 × 0.5 = 64, which matches.
    const double shade = pixel[k] / (255.0 * colour[k]);
    for (int c = 0; c < 3; ++c) {
        // Each channel was rounded on its own and the shade comes from a rounded value too, so one
        // step of difference is allowed. Exact equality would reject good pixels.
        if (std::abs(pixel[c] - 255.0 * shade * colour[c]) > 1.0) return false;
    }
    return true;
}

// The colours have channels from 0 to 1, as IsShadeOf takes them. Their position in the list
// matters, because the test records which ones it has met by index.
struct RenderCase {
    const char *module;
    std::vector<std::array<double, 3>> colours;  // empty for the direction map
};

// Shading scales a map's colour without changing its hue, so the test needs no table of pixels: it
// asks whether each opaque pixel is some shade of a colour the map may give. Afterwards it checks
// that the colours and enough shades really occurred, since a flat or black sphere would pass the
// check on single pixels.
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
        // The picture is decoded into memory first, so the file can go before any of the
        // assertions below ends the test early.
        const auto image = testing_support::ReadPng(png);
        std::filesystem::remove(png);
        ASSERT_EQ(image.width, 96);
        ASSERT_EQ(image.height, 96);
        EXPECT_EQ(image.at(0, 0)[3], 0) << "the corner lies outside the sphere";
        EXPECT_EQ(image.at(48, 48)[3], 255);
        // colours_seen holds indexes into c.colours, and levels holds whole pixels packed into one
        // number each, so its size is the count of different opaque colours in the picture.
        std::set<int> colours_seen, levels;
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 96; ++x) {
                const std::uint8_t *p = image.at(x, y);
                // Transparent pixels are the background and carry no colour to test. With the
                // assertion that follows, alpha can be just 0 or 255: a half-transparent rim would
                // fail.
                if (p[3] == 0) continue;
                ASSERT_EQ(p[3], 255);
                // One byte per channel, so different colours cannot collide: {1, 2, 3} becomes 1 +
                // 512 + 196608 = 197121.
                levels.insert(p[0] + 256 * p[1] + 65536 * p[2]);
                // The direction map gives no colours, so its sphere must be grey exactly, without
                // the tolerance of one step that the coloured maps get.
                if (c.colours.empty()) {
                    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2])
                        << "a grey sphere at " << x << "," << y;
                    continue;
                }
                bool matched = false;
                for (std::size_t k = 0; k < c.colours.size(); ++k) {
                    // A black pixel is a shade of every colour, with shade 0. Were it counted
                    // here, one unlit pixel would mark all the colours as seen and the count below
                    // would prove nothing.
                    if (IsShadeOf(p, c.colours[k]) && (p[0] | p[1] | p[2]) != 0) {
                        colours_seen.insert(static_cast<int>(k));
                        matched = true;
                    }
                }
                const bool black = (p[0] | p[1] | p[2]) == 0;
                // Besides the map's own colours, black passes, as does any neutral grey: with
                // {0.5, 0.5, 0.5} the shade cancels out, leaving just the demand that the channels
                // lie within one step of each other.
                ASSERT_TRUE(matched || black || IsShadeOf(p, {0.5, 0.5, 0.5}))
                    << "pixel " << x << "," << y << " = " << int(p[0]) << " " << int(p[1]) << " "
                    << int(p[2]);
            }
        }
        if (!c.colours.empty()) {
            // The black squares of CHEQUER match index 1 only when the pixel is 0, 0, 0, which the
            // loop refuses to count, so index 0 is the one it can record. The std::string makes
            // this a comparison of text; two plain literals would compare as pointers.
            const std::size_t lit = c.module == std::string("CHEQUER") ? 1 : 3;  // black is unlit
            EXPECT_EQ(colours_seen.size(), lit);
        }
        // Counts different pixel values over the whole sphere. Three flat colours would give 3,
        // far below the bound.
        EXPECT_GT(levels.size(), 20u) << "the sphere is not shaded";
    }
}

// The pixels of each map's picture, as the Windows build must draw them too.
TEST(Maphost, RendersThePixelsOfTheTableSharedWithWindows) {
    // All rows of the table share one file name, which works because each picture is read and
    // removed before the next is rendered.
    for (const testing_support::RenderDigest &d : testing_support::kRenderDigests) {
        SCOPED_TRACE(std::string(d.module) + " " + std::to_string(d.size));
        const std::string png = TempPath("digest.png");
        const auto r =
            RunProcess({kMaphost, "render", d.module, "-o", png, "-s", std::to_string(d.size)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto image = testing_support::ReadPng(png);
        std::filesystem::remove(png);
        ASSERT_EQ(image.width, d.size);
        // The digest is taken over the decoded RGBA bytes and not over the file, so a different
        // compression of the same pixels still passes. On a mismatch the message shows the digest
        // found, in hexadecimal.
        EXPECT_EQ(testing_support::PixelDigest(image.rgba.data(), image.rgba.size()), d.pixels)
            << std::hex << testing_support::PixelDigest(image.rgba.data(), image.rgba.size());
    }
}

// The encoder maphost.exe uses, read back by libpng: every pixel as given, for both settings,
// odd sizes and any alpha; a write that fails gives its reason; every row is told.
TEST(Maphost, TheWindowsEncoderWritesWhatLibpngReads) {
    // A fixed seed, and a generator whose sequence the C++ standard lays down, give the same noise
    // on each run, so a failure can be repeated.
    std::mt19937 random(20261220);
    for (const auto &[width, height] : {std::pair{1, 1}, {3, 2}, {97, 61}, {1024, 1024}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // The loop below fills the bytes in blocks of 4096, a smooth one and then a noisy one in
        // turn. Pictures under 4096 bytes, such as 3x2 with its 24, therefore get the smooth
        // pattern alone; 97x61 has 23668 bytes and gets both.
        maphost::Image image(width, height);
        // Runs of one colour and noise, so that every filter has rows it suits.
        for (std::size_t i = 0; i < image.rgba.size(); ++i)
            image.rgba[i] = (i / 4096) % 2 ? static_cast<std::uint8_t>(random())
                                           : static_cast<std::uint8_t>(i / 64 + i % 4);
        std::string bytes;
        // The row callback adds one before it compares, so the calls must bring 1, 2, 3 and so on
        // without gap or repeat. The check against height after the call shows that they also went
        // on to the last row.
        int rows = 0;
        const std::string why = maphost::EncodePngWithZlib(
            image,
            [&](const std::uint8_t *data, std::size_t size) {
                // The encoder hands over its output in pieces, and joining them in the order of
                // the calls gives the file. The empty string returned tells it that the write
                // succeeded.
                bytes.append(reinterpret_cast<const char *>(data), size);
                return std::string();
            },
            [&](int done) { EXPECT_EQ(done, ++rows); });
        EXPECT_EQ(why, "");
        EXPECT_EQ(rows, height);
        const std::string png = TempPath("zlib.png");
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // in the file before ReadPng opens it.
        std::ofstream(png, std::ios::binary) << bytes;
        const auto read = testing_support::ReadPng(png);
        std::filesystem::remove(png);
        ASSERT_EQ(read.width, width);
        ASSERT_EQ(read.height, height);
        // Compared inside EXPECT_TRUE and not with EXPECT_EQ, which on a mismatch would try to
        // print the vectors; the largest holds 4 MiB.
        EXPECT_TRUE(read.rgba == image.rgba);
        // The first failure is what the encoder says, and nothing is written after it.
        int writes = 0;
        // The same picture again, with a writer that fails on its third call. This needs at least
        // three writes even for the picture of one pixel. A count still at 3 afterwards shows that
        // the encoder stopped there, and the null progress callback shows that progress may be
        // left out.
        const std::string failed = maphost::EncodePngWithZlib(
            image,
            [&](const std::uint8_t *, std::size_t) {
                return ++writes == 3 ? std::string("No space left on device") : std::string();
            },
            nullptr);
        EXPECT_EQ(failed, "No space left on device");
        EXPECT_EQ(writes, 3);
    }
}

// The printed values are those of 32-bit floats with up to nine significant digits, enough to tell
// any two floats apart. That is why 0.3 comes back as 0.300000012 while -2 stays short.
TEST(Maphost, SampleInfoAndBlock) {
    auto r = RunProcess({kMaphost, "sample", "RIDGEMAP", "1", "0", "0.316"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "0.075000003 0 1\n");
    // A plug-in can be given by its path as well as by its bare name; this point lies on a black
    // square.
    r = RunProcess({kMaphost, "sample", kBinDir + "/CHEQUER.so", "3", "5", "4"});
    EXPECT_EQ(r.out, "0 0 0\n");
    r = RunProcess({kMaphost, "info", "SWIRLMAP"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("CML1"), std::string::npos);
    EXPECT_NE(r.out.find("TRIPICK.EXE"), std::string::npos);
    // Nine values of 4 bytes each: three colours with three channels. The block commands below
    // print and limit the same nine.
    EXPECT_NE(r.out.find("36 bytes"), std::string::npos);
    EXPECT_NE(r.out.find("default colour 3: 0 0 1"), std::string::npos);
    r = RunProcess({kMaphost, "info", "RIDGEMAP"});
    EXPECT_NE(r.out.find("editor: (none)"), std::string::npos);

    // Here the test process itself acts as the host: it loads the plug-in and creates the block,
    // and each maphost run is another process that reaches the block through its handle alone.
    const maphost::Plugin &swirl = testing_support::LoadPlugin("SWIRLMAP");
    const std::uint16_t handle = swirl.initparameter();
    r = RunProcess({kMaphost, "block", std::to_string(handle)});
    EXPECT_EQ(r.out, "1 0 0 0 1 0 0 0 1\n");
    // Three values replace the first three and leave the other six as they were, as the next read
    // shows. The -2 must be taken as a number and not as an option.
    r = RunProcess({kMaphost, "block", std::to_string(handle), "0.3", "-2", "1e-3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = RunProcess({kMaphost, "block", std::to_string(handle)});
    EXPECT_EQ(r.out, "0.300000012 -2 0.00100000005 0 1 0 0 0 1\n");
    // Ten values for a block of nine: the command has to fail and say how many the block holds,
    // instead of writing past its end.
    r = RunProcess({kMaphost, "block", std::to_string(handle), "1", "2", "3", "4", "5", "6", "7",
                    "8", "9", "10"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("holds only 9 values"), std::string::npos);
    // Gives back the block made by initparameter. The checks above are all EXPECTs, which carry on
    // after a failure, so this line is reached even when one of them fails.
    swirl.donelibrary(handle);
}

// The progress line counts computing and encoding: it stands at 100% only once the picture is
// in place, which for a file is when its temporary file takes the name.
TEST(Maphost, LargeRenderOnATerminalShowsProgressUntilThePictureIsInPlace) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) for a terminal";
    const std::string png = TempPath("progress.png");
    // script(1) runs maphost on a pseudo-terminal, as a person at a terminal would.
    testing_support::ChildProcess host({"/usr/bin/script", "-qec",
                                        kMaphost + " render SWIRLMAP -o " + png + " --size 4096",
                                        "/dev/null"});
    // Collects all that was read up to 100%, so that the single steps can be looked for after the
    // run has ended.
    std::string progress;
    bool in_place_at_100 = false;
    for (;;) {
        const std::string line = host.ReadLine();
        if (line.empty()) break;  // the transcript ended without 100%
        progress += line + "\n";
        if (line.find("100%") != std::string::npos) {
            // The file is looked for the moment 100% has been read, before waiting for the
            // process. After Wait it would be there in any case, and a 100% shown too early would
            // go unnoticed.
            in_place_at_100 = std::filesystem::exists(png);
            break;
        }
    }
    EXPECT_TRUE(in_place_at_100) << "100% shown before the picture was written";
    // The terminal turns each newline into a carriage return and a newline, hence the "\r" that is
    // left at the end of the line.
    EXPECT_EQ(host.ReadLine(), png + "\r");
    // The -e given to script(1) makes it end with the exit status of its command, so this is
    // maphost's own result.
    EXPECT_EQ(host.Wait(), 0);
    // The percentage is padded to three places, so 0 has two spaces more than 100. The "\r" after
    // 100% is the end of the line on the terminal: nothing follows it there.
    for (const char *step : {"rendering SWIRLMAP:   0%", "rendering SWIRLMAP:  50%",
                             "rendering SWIRLMAP:  99%", "rendering SWIRLMAP: 100%\r"})
        EXPECT_NE(progress.find(step), std::string::npos) << step;
    EXPECT_EQ(testing_support::ReadPng(png).width, 4096);
    std::filesystem::remove(png);
    // Not on a terminal, nothing but the file name.
    const auto quiet = RunProcess({kMaphost, "render", "CHEQUER", "-o", png, "--size", "512"});
    // Here standard error is no terminal, so no progress may appear in it.
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
    std::filesystem::remove(png);
}

// The picture is binary: onto a terminal it is refused before any work, as gzip refuses.
TEST(Maphost, RefusesToWriteThePictureOntoATerminal) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) for a terminal";
    // The refusal names standard output for "-" and the path as given for a file that turns out to
    // be a terminal. Both texts end in "\r\n" because they have passed through the terminal.
    const struct {
        const char *output;
        const char *says;
    } cases[] = {
        {"-",
         "maphost: cannot write the picture to standard output: it is a terminal; redirect "
         "standard output to a file or a pipe\r\n"},
        {"/dev/tty", "maphost: cannot write /dev/tty: it is a terminal\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const auto r =
            RunProcess({"/usr/bin/script", "-qec",
                        kMaphost + " render CHEQUER --size 512 -o " + c.output, "/dev/null"});
        EXPECT_EQ(r.exit_code, 1);
        // On the pseudo-terminal standard output and standard error arrive as one stream, so
        // equality here covers both.
        EXPECT_EQ(r.out, c.says) << "the terminal shows the refusal alone, no picture, no progress";
    }
}

// Whatever cannot be written to standard output fails the command with one line that says why.
TEST(Maphost, OutputThatCannotBeWrittenFailsWithOneLineThatSaysWhy) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to write to";
    // /dev/full accepts being opened and fails each write with "No space left on device". Short
    // texts may wait in a buffer until the program ends, so a failure can first show in the last
    // flush; the commands must still notice it. Pictures have a wording of their own, tried with a
    // small and a larger one.
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"list"}, "maphost: standard output: No space left on device\n"},
        {{"--help"}, "maphost: standard output: No space left on device\n"},
        {{"--version"}, "maphost: standard output: No space left on device\n"},
        {{"info", "SWIRLMAP"}, "maphost: standard output: No space left on device\n"},
        {{"check", "RIDGEMAP"}, "maphost: standard output: No space left on device\n"},
        {{"sample", "CHEQUER", "1", "2", "3"},
         "maphost: standard output: No space left on device\n"},
        {{"render", "CHEQUER", "-o", "-", "-s", "16"},
         "maphost: cannot write the picture to standard output: No space left on device\n"},
        {{"render", "SWIRLMAP", "-o", "-", "-s", "1024"},
         "maphost: cannot write the picture to standard output: No space left on device\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        // The shell takes maphost as $0 and the arguments as "$@", so none of them needs quoting.
        // Standard output alone is redirected, which leaves the error line for the test to read,
        // and exec makes the exit status maphost's own.
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", kMaphost};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = RunProcess(argv);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.says);
    }
}

TEST(Maphost, EveryErrorIsOneLineAndExitsTwoForUsageOneForTheRest) {
    // A file that exists under the right kind of name but is no library: it gets past the search
    // and fails in the loading.
    const std::string text_file = TempPath("not-a-library.so");
    std::ofstream(text_file) << "hello\n";
    // The exit code is 2 when the command line itself is wrong and 1 when a well-formed command
    // fails. The text is a fragment that must occur somewhere in the error line.
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char *says;
    };
    // Some pairs show where the border lies. Handle 70000 does not fit 16 bits and is bad usage,
    // while 65535 does fit and fails because no such block exists. Likewise "/tmp/" is refused for
    // its name with 2, but a proper .png name in a folder that does not exist fails with 1 at the
    // writing.
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"info", "SWIRLMAP", "--frob"}, 2, "unknown option '--frob'"},
        {{"-x", "info", "SWIRLMAP"}, 2, "unknown option '-x'"},
        {{"--version=2"}, 2, "takes no value"},
        {{"sample", "SWIRLMAP", "1", "two", "3"}, 2, "bad number for Y"},
        {{"sample", "SWIRLMAP", "1", "2"}, 2, "takes a plug-in and X Y Z"},
        {{"sample", "SWIRLMAP", "1", "2", "3", "-o", "x.png"}, 2, "no --output"},
        {{"render", "SWIRLMAP"}, 2, "needs -o"},
        {{"render", "SWIRLMAP", "-o", "x.txt"}, 2, "must be a .png file"},
        {{"render", "SWIRLMAP", "-o", "x.png", "--size", "0"}, 2, "bad size"},
        {{"render", "SWIRLMAP", "-o", "x.png", "--threads=many"}, 2, "bad thread count"},
        {{"render", "SWIRLMAP", "-o"}, 2, "needs a value"},
        {{"edit", "CHEQUER", "-o", "-"}, 2, "give -o a file"},
        {{"block", "0"}, 2, "bad handle"},
        {{"block", "70000"}, 2, "bad handle"},
        {{"block", "12x"}, 2, "bad handle"},
        {{"info", "/nonexistent/PLUGIN.so"}, 1, "no plug-in file"},
        {{"info", "NOSUCHMAP"}, 1, "no plug-in file"},
        {{"info", text_file}, 1, "cannot be loaded"},
        {{"info", DZ_TEST_BIN_DIR "/not_a_map.so"}, 1, "has no INITPARAMETER"},
        {{"render", "SWIRLMAP", "-o", "/nonexistent/dir/x.png"}, 1, "cannot write"},
        {{"render", "SWIRLMAP", "-o", "/tmp/"}, 2, "must be a .png file"},
        {{"block", "65535", "1"}, 1, "no block 65535"},
        {{"edit", "RIDGEMAP"}, 1, "RIDGEMAP has no editor"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv{kMaphost};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = RunProcess(argv);
        SCOPED_TRACE(c.says);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this asks whether the text begins with the prefix.
        EXPECT_EQ(r.err.rfind("maphost: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    std::filesystem::remove(text_file);
}

// Options anywhere, in every spelling, and numbers that look like options are arguments.
TEST(Maphost, TakesOptionsTheWayGnuToolsDo) {
    const std::string png = TempPath("spelled.png");
    // Every entry means the same command, a 48 pixel picture of SWIRLMAP written to png, and must
    // give the same result: options before, between or after the arguments, values attached or
    // apart, and "--" in front of the plug-in.
    const std::vector<std::vector<std::string>> spellings = {
        {"render", "SWIRLMAP", "-o", png, "--size", "48"},
        {"render", "-o", png, "--size=48", "SWIRLMAP"},
        {"-o" + png, "-s48", "render", "SWIRLMAP"},
        {"--output=" + png, "render", "--threads", "3", "-s", "48", "--", "SWIRLMAP"},
        // Long names shortened to prefixes that begin no other, as getopt_long takes them.
        {"render", "SWIRLMAP", "--out=" + png, "--si", "48"},
        {"--o", png, "--thr=2", "--s=48", "render", "SWIRLMAP"},
    };
    for (const auto &args : spellings) {
        std::vector<std::string> argv{kMaphost};
        argv.insert(argv.end(), args.begin(), args.end());
        // Without this, a run that wrote nothing could pass on the picture left by the spelling
        // before it.
        std::filesystem::remove(png);
        const auto r = RunProcess(argv);
        SCOPED_TRACE(args[0] + " " + args[1]);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, png + "\n");
        // The width shows that the size option was understood in each spelling, since 48 was asked
        // for in all of them.
        EXPECT_EQ(testing_support::ReadPng(png).width, 48);
    }
    std::filesystem::remove(png);
    // "--" ends the options: what follows is an argument even if it starts with a dash.
    auto r = RunProcess({kMaphost, "info", "--", "--size"});
    // Exit code 1 and not 2: "--size" was taken for the name of a plug-in, got its ".so" and was
    // searched for in vain.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("no plug-in file --size.so"), std::string::npos) << r.err;
    // These begin with a dash and yet are coordinates, even "-.316" with no digit before the
    // point. The result equals that of 1, 0, 0.316 in the sample test.
    r = RunProcess({kMaphost, "sample", "RIDGEMAP", "-1", "-0", "-.316"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "0.075000003 0 1\n");

    // The version, then the copyright line of the LICENSE file and what the licence allows.
    for (const char *spelling : {"--version", "-V", "--vers"}) {
        // "--vers" is a prefix of --version and of no other option, so it counts as the full name.
        r = RunProcess({kMaphost, spelling});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.rfind("maphost (Dozidadad maps) " DZ_PROJECT_VERSION "\n"
                              "Copyright (c) 2026 the Dozidadad maps authors\n"
                              "MIT License: ",
                              0),
                  0u)
            << r.out;
        EXPECT_NE(r.out.find("without warranty"), std::string::npos) << r.out;
    }
    for (const char *spelling : {"--help", "--he"}) {
        // The info command has no plug-in here, which would be a usage error, but the request for
        // help comes first and succeeds.
        r = RunProcess({kMaphost, "info", spelling});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.rfind("usage: maphost", 0), 0u);
        EXPECT_TRUE(r.err.empty());
    }
}

TEST(Maphost, UnknownAndAmbiguousOptionsAreNamedWithTheWayToHelp) {
    // The whole line is compared here, not a fragment. An unknown or ambiguous option is repeated
    // as it was typed, without its value, so "--sizes=3" is reported as '--sizes'. Once a prefix
    // has been resolved, the error uses the full name: "--vers=2" is reported as --version.
    const struct {
        std::vector<std::string> args;
        const char *line;
    } cases[] = {
        {{"info", "SWIRLMAP", "--frob"}, "unknown option '--frob'; try 'maphost --help'"},
        {{"--sizes=3", "list"}, "unknown option '--sizes'; try 'maphost --help'"},
        {{"-x", "list"}, "unknown option '-x'; try 'maphost --help'"},
        {{"check", "CHEQUER", "--t", "3"},
         "option '--t' is ambiguous: --threads or --timeout; try 'maphost --help'"},
        {{"render", "--t=3", "CHEQUER"},
         "option '--t' is ambiguous: --threads or --timeout; try 'maphost --help'"},
        {{"--vers=2"}, "--version takes no value"},
        {{"render", "CHEQUER", "--out"}, "--output needs a value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> argv{kMaphost};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = RunProcess(argv);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "maphost: " + std::string(c.line) + "\n");
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

using testing_support::kQuoteCases;

// Raw text from the command line comes back in exactly one line, quoted: in a usage error, in
// an option's value, in a path that names no plug-in, and in a short option of several bytes.
TEST(Maphost, ErrorLinesQuoteWhatTheyEchoOfTheCommandLine) {
    for (const auto &c : kQuoteCases) {
        SCOPED_TRACE(c.always);
        // In the first three runs the echoed text is expected in its always quoted form. The path
        // in the last one is put in quotes only if its characters call for it, so that expectation
        // is built with dz::Quoted itself.
        const struct {
            std::vector<std::string> args;
            int exit_code;
            std::string line;
        } runs[] = {
            {{c.raw}, 2, "unknown command " + c.always + " (maphost --help lists the commands)"},
            {{"render", "CHEQUER", "-o", "x.png", "--size", c.raw},
             2,
             "bad size " + c.always + ": give a whole number 1 to 8192"},
            {{"sample", "CHEQUER", "1", c.raw, "3"}, 2, "bad number for Y: " + c.always},
            {{"info", "/nonexistent/" + c.raw},
             1,
             "no plug-in file " + dz::Quoted("/nonexistent/" + c.raw, dz::Quote::kIfNeeded)},
        };
        for (const auto &run : runs) {
            std::vector<std::string> argv{kMaphost};
            argv.insert(argv.end(), run.args.begin(), run.args.end());
            const auto r = RunProcess(argv);
            EXPECT_EQ(r.exit_code, run.exit_code);
            // Equality with one complete line means that a raw text which broke the line, or came
            // through unquoted, would fail.
            EXPECT_EQ(r.err, "maphost: " + run.line + "\n");
        }
    }
    // A short option that is not one, given as a whole character.
    const auto r = RunProcess({kMaphost, "-\xc3\xa9", "list"});
    // The two bytes are a single UTF-8 character. Reading the option byte by byte would echo half
    // of it and leave the line invalid as text.
    EXPECT_EQ(r.err, "maphost: unknown option '-\xc3\xa9'; try 'maphost --help'\n");
}

TEST(Maphost, DashWritesThePictureAloneToStandardOutput) {
    const std::string png = TempPath("stdout.png");
    const auto r = RunProcess({kMaphost, "render", "CHEQUER", "-o", "-", "--size", "40"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The captured output goes into the file byte for byte; binary mode keeps it from being
    // changed on the way.
    std::ofstream(png, std::ios::binary) << r.out;
    const auto image = testing_support::ReadPng(png);
    EXPECT_EQ(image.width, 40);  // the whole output is one PNG, nothing before or after it
    EXPECT_EQ(r.out.size(), std::filesystem::file_size(png));
    EXPECT_TRUE(r.err.empty()) << r.err;
    std::filesystem::remove(png);
}

// The complete PNG files are compared, not just their pixels, so the encoding may not depend on
// the number of threads either.
TEST(Maphost, AnyThreadCountGivesTheSameImage) {
    for (const char *module : {"SWIRLMAP", "CHEQUER", "RIDGEMAP"}) {
        SCOPED_TRACE(module);
        std::vector<std::string> images;
        // 150 rows divide evenly among 1 or 2 threads but not among 7 (21 each, 3 left over) or 64
        // (2 each, 22 left over), so uneven shares are tried as well.
        for (const char *threads : {"1", "2", "7", "64"}) {
            const auto r =
                RunProcess({kMaphost, "render", module, "-o", "-", "-s", "150", "-j", threads});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            images.push_back(r.out);
        }
        for (const std::string &image : images) EXPECT_TRUE(image == images[0]);
    }
}

// The picture's temporary file exists from before the rendering starts: a folder that cannot
// be written is refused at once, and a render ended by a signal leaves nothing behind.
// The signal comes the moment the temporary file shows, when maphost has only just made it,
// many times over.
TEST(Maphost, AnInterruptedRenderLeavesNoFile) {
    // A folder of its own, empty at the start of each round, so that whatever appears in it must
    // come from the render. The name of the temporary file need not be known.
    const std::filesystem::path folder = TempPath("interrupted");
    std::filesystem::create_directories(folder);
    const std::string png = (folder / "big.png").string();
    for (int round = 0; round < 25; ++round) {
        for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
            // The largest size allowed, on a single thread, keeps maphost busy long enough for the
            // signal to arrive during the work and not after it.
            testing_support::ChildProcess host(
                {kMaphost, "render", "SWIRLMAP", "-o", png, "--size", "8192", "--threads", "1"});
            bool temporary_seen = false;
            // A limit on the wait, so that a maphost which makes no temporary file fails the test
            // instead of hanging it. The steady clock is not moved by changes to the system time.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!temporary_seen && std::chrono::steady_clock::now() < give_up) {
                // A fresh iterator that differs from the end iterator has an entry to show, so the
                // folder is no longer empty. The loop asks again without a pause, to catch the
                // file as early as it can.
                temporary_seen = std::filesystem::directory_iterator(folder) !=
                                 std::filesystem::directory_iterator();
            }
            ASSERT_TRUE(temporary_seen) << "no temporary file while rendering";
            host.Signal(signal_number);
            // The usual shell convention for an end by a signal: SIGTERM is 15 and gives 143.
            ASSERT_EQ(host.Wait(), 128 + signal_number);
            // Neither the temporary file nor big.png itself may remain. A leftover would also
            // spoil the next round, which would take it for its own temporary file and send the
            // signal too early, so the test stops here.
            ASSERT_TRUE(std::filesystem::is_empty(folder))
                << "a file was left behind by signal " << signal_number << " in round " << round;
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(Maphost, BareNamesAreFoundInTheMapPathButNeverInTheCurrentFolder) {
    const std::filesystem::path folder = TempPath("map-path");
    std::filesystem::create_directories(folder);
    // A copy of CHEQUER under a name that no plug-in of the build has, so it can be found through
    // this folder and no other way.
    std::filesystem::copy_file(kBinDir + "/CHEQUER.so", folder / "MYMAP.so");
    // Empty entries are skipped, not taken as the current folder.
    auto r = RunProcess(
        {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" info MYMAP", folder.string(), kMaphost},
        {"DOZIDADAD_MAP_PATH=::/nonexistent:"});
    // maphost ran inside the folder that holds MYMAP.so, and the map path had empty entries at
    // both ends. Had one been read as the current folder, the plug-in would have been found.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("no plug-in file MYMAP.so"), std::string::npos) << r.err;
    r = RunProcess({kMaphost, "info", "MYMAP"},
                   {"DOZIDADAD_MAP_PATH=/nonexistent::" + folder.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The module name follows the file name, so the copy of CHEQUER reports MYMAP.
    EXPECT_NE(r.out.find("module: MYMAP"), std::string::npos) << r.out;
    // list shows it, with its editor missing there, and the build's own plug-ins.
    r = RunProcess({kMaphost, "list"}, {"DOZIDADAD_MAP_PATH=" + folder.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // 24 bytes are two colours of three 4-byte values. The editor is sought beside the plug-in,
    // and the folder holds nothing but the copied map, so list has to say that it is missing.
    EXPECT_NE(r.out.find("MYMAP      CML1 colour map, block 24 bytes, editor DUOPICK.EXE "
                         "(missing or not executable)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("SWIRLMAP   CML1 colour map, block 36 bytes, editor TRIPICK.EXE"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("RIDGEMAP   BML1 direction map, block 0 bytes, editor (none)"),
              std::string::npos);
    std::filesystem::remove_all(folder);
}

// A file that does not load fails the first check; the others, which all load it, are skipped.
TEST(Maphost, CheckOfAFileThatDoesNotLoadFailsOnceAndSkipsTheRest) {
    const std::string text_file = TempPath("text.so"), empty_file = TempPath("empty.so");
    std::ofstream(text_file) << "hello\n";
    // Opening and closing the stream is enough to create a file of no bytes.
    std::ofstream(empty_file).close();
    for (const std::string &file : {text_file, empty_file}) {
        SCOPED_TRACE(file);
        const auto r = RunProcess({kMaphost, "check", file});
        EXPECT_EQ(r.exit_code, 1);
        std::vector<std::string> lines;
        std::istringstream out(r.out);
        for (std::string line; std::getline(out, line);) lines.push_back(line);
        // Four lines in all: the heading, the one failure, the skipped checks together on one
        // line, and the count. This is an ASSERT because the lines are indexed next.
        ASSERT_EQ(lines.size(), 4u) << r.out;
        EXPECT_EQ(lines[0], "checking " + file);
        // Just the beginning is compared, because the reason after the colon differs between the
        // text file and the empty one.
        EXPECT_EQ(lines[1].rfind("FAIL loads         " + file + ": ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2],
                  "skip the other checks (exports, exports only, kind tag, stable texts, block "
                  "size, shared block, odd points, editor, threads): the library does not load");
        EXPECT_EQ(lines[3], "1 check failed");
    }
    std::filesystem::remove(text_file);
    std::filesystem::remove(empty_file);
}

// A bare name that already is a shared library's file name, with a version or without, is looked
// up as it stands; any other gets ".so".
TEST(Maphost, ALibraryFileNameIsLookedUpAsItStands) {
    const std::filesystem::path folder = TempPath("library-names");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kBinDir + "/CHEQUER.so", folder / "MYMAP.so.1");
    std::filesystem::copy_file(kBinDir + "/RIDGEMAP.so", folder / "OTHER.so");
    // "MYMAP.so.1" ends in a version number and "MYMAP.so.1.so" in .so, so both are sought
    // unchanged. In "MYMAP.so.x" the ending is no version, so ".so" is added. libc.so.6 exists on
    // many systems as a shared library, but must not be found: the search may not fall back on the
    // system's library folders.
    const struct {
        const char *name;
        int exit_code;
        const char *says;  // on standard output, or on standard error for a failure
    } cases[] = {
        {"MYMAP.so.1", 0, "module: MYMAP\n"},
        {"OTHER.so", 0, "module: OTHER\n"},
        {"OTHER", 0, "module: OTHER\n"},
        {"libc.so.6", 1, "no plug-in file libc.so.6 in DOZIDADAD_MAP_PATH"},
        {"MYMAP.so.1.so", 1, "no plug-in file MYMAP.so.1.so in"},
        {"MYMAP.so.x", 1, "no plug-in file MYMAP.so.x.so in"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r =
            RunProcess({kMaphost, "info", c.name}, {"DOZIDADAD_MAP_PATH=" + folder.string()});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE((c.exit_code == 0 ? r.out : r.err).find(c.says), std::string::npos)
            << r.out << r.err;
    }
    std::filesystem::remove_all(folder);
}

// First the sound plug-ins, which must pass as a whole, then plug-ins built with one fault each,
// which must fail on the line that names it.
TEST(Maphost, CheckPassesThePackAndNamesEachFaultOfBrokenPlugins) {
    for (const char *module : {"SWIRLMAP", "CHEQUER", "RIDGEMAP"}) {
        const auto r = RunProcess({kMaphost, "check", module});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("all checks passed"), std::string::npos) << r.out;
    }
    struct Case {
        const char *file;
        const char *failed_line;
    };
    // Where the reason is the same on each run, the expected text includes it. For a crash and for
    // the thread check it stops at the name of the check.
    const Case cases[] = {
        {"not_a_map.so",
         "FAIL exports       missing INITPARAMETER, GETSIZE, SETSIZE, DONELIBRARY, "
         "GETDIALOGNAME, WEP, GETMAPCOLOR or GETMAPDIRECTION"},
        {"broken_crash.so", "FAIL odd points"},
        {"broken_texts.so", "FAIL stable texts  a text moves between calls"},
        {"broken_outs.so", "FAIL odd points    (nan, 0, 0) left an out-value unwritten"},
        {"broken_editor.so", "FAIL editor        NOSUCH.EXE is not an executable file"},
        {"broken_memory.so", "FAIL threads"},
        {"broken_extra.so", "FAIL exports only  exports another function: EXTRA_HELPER"},
        {"private_block_map.so",
         "FAIL shared block  its block 19763 cannot be opened by another process: no such block"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = RunProcess({kMaphost, "check", DZ_TEST_BIN_DIR "/" + std::string(c.file)});
        // A plain exit code 1 also for the plug-in that crashes: its crash must not take maphost
        // down before the result is reported.
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.out.find(c.failed_line), std::string::npos) << r.out;
        // Only the fault fails: the loading always passes, and so do the checks it spares.
        EXPECT_NE(r.out.find("ok   loads"), std::string::npos) << r.out;
    }
}

// The editor check's line of a check's output, the block it started the editor on written
// "block N".
std::string EditorLine(const std::string &out) {
    // The number of a block can differ from run to run, so "started on block 4711:" becomes
    // "started on block N:". The pattern asks for " on block " in front, so the number in "no
    // parameter block 19763" stays and can be compared.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ok   editor ", 0) == 0 || line.rfind("FAIL editor ", 0) == 0)
            return std::regex_replace(line, std::regex("( on block )[0-9]+"), "$1N");
    // No editor line at all, for instance because the checks were skipped. The empty text equals
    // none of the expected lines, so the caller's comparison fails.
    return "";
}

// With a display, the editor check starts the editor beside the plug-in on the map's block, as
// a host does, and fails on what hosts would meet: its refusal line, a non-zero end, no end.
// Without a display it says that it did not start it, and passes.
TEST(Maphost, CheckStartsTheMapsEditorOnItsBlockWhereThereIsADisplay) {
    // Without a display the cases that need one are passed over, and the last case, which takes
    // the display away itself, still runs.
    const bool display = std::getenv("DISPLAY") != nullptr;
    if (!display)
        std::printf("only the case without a display: no X server (DISPLAY is not set)\n");
    const std::filesystem::path folder = TempPath("editor-check");
    const struct {
        const char *map;     // in the build's bin/ or, with an editor below, the test's bin/
        const char *editor;  // what stands beside it as DUOPICK.EXE: "" the build's own
                             // folder, "DUOPICK.EXE" a copy of it, else a shell script
        bool with_display;
        // A timeout of 4 leaves the editor 3 s, the figure in the expected line. The short timeout
        // also keeps the two cases that never end from holding up the test.
        std::vector<std::string> options;
        const char *line;  // the editor check's line, up to its end or to "..."
    } cases[] = {
        {"SWIRLMAP.so",
         "",
         true,
         {},
         "ok   editor        TRIPICK.EXE next to the plug-in, started on block N: its window "
         "shown, it ended"},
        {"CHEQUER.so",
         "",
         true,
         {},
         "ok   editor        DUOPICK.EXE next to the plug-in, started on block N: its window "
         "shown, it ended"},
        {"private_block_editor.so",
         "DUOPICK.EXE",
         true,
         {},
         "FAIL editor        DUOPICK.EXE refused the block: there is no parameter block 19763 "
         "that this user may open ..."},
        {"CHEQUER.so",
         "exit 1",
         true,
         {},
         "FAIL editor        DUOPICK.EXE ended with exit code 1 on block N"},
        {"CHEQUER.so",
         "kill -SEGV $$",
         true,
         {},
         "FAIL editor        DUOPICK.EXE was killed by signal 11 (Segmentation fault) on block N"},
        {"CHEQUER.so",
         "exec sleep 1000",
         true,
         {"--timeout", "4"},
         "FAIL editor        DUOPICK.EXE on block N neither ended once its window was shown nor "
         "refused within 3 s, killed"},
        // Writing without end keeps neither the check nor the step from its deadline.
        {"CHEQUER.so",
         "exec yes DUOPICK.EXE >&2",
         true,
         {"--timeout", "4"},
         "FAIL editor        DUOPICK.EXE on block N neither ended once its window was shown nor "
         "refused within 3 s, killed"},
        {"CHEQUER.so",
         "",
         false,
         {},
         "ok   editor        DUOPICK.EXE next to the plug-in; not started: no display: DISPLAY "
         "and WAYLAND_DISPLAY are not set"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.map) + " beside " + c.editor);
        if (c.with_display && !display) continue;
        std::string map = kBinDir + "/" + c.map;
        // An empty editor means that the map is checked where it was built, beside its real
        // editor. Otherwise the folder is set up afresh for each case, so that no DUOPICK.EXE from
        // an earlier case stays behind.
        if (*c.editor != '\0') {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            // The private_ maps are built for the tests and lie in their folder; the others come
            // from the build's own.
            const std::string from = std::string(c.map).rfind("private_", 0) == 0
                                         ? std::string(DZ_TEST_BIN_DIR "/") + c.map
                                         : map;
            std::filesystem::copy_file(from, folder / c.map);
            map = (folder / c.map).string();
            if (std::string(c.editor) == "DUOPICK.EXE") {
                std::filesystem::copy_file(kBinDir + "/DUOPICK.EXE", folder / "DUOPICK.EXE");
            } else {
                // The editor becomes a two-line shell script. The temporary stream is closed at
                // the end of the statement, so the script is complete before it is run.
                std::ofstream(folder / "DUOPICK.EXE") << "#!/bin/sh\n" << c.editor << "\n";
                // A file made by a stream has no execute permission, and without it the check
                // would fail on a missing editor and not on what the script does.
                std::filesystem::permissions(folder / "DUOPICK.EXE",
                                             std::filesystem::perms::owner_all);
            }
        }
        // env with no options just runs the command, so both kinds of case share one command line.
        // Each -u takes a variable out of maphost's environment and leaves the test's own as it
        // is.
        std::vector<std::string> argv = {"/usr/bin/env"};
        if (!c.with_display) argv.insert(argv.end(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
        argv.insert(argv.end(), {kMaphost, "check"});
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(map);
        const auto r = RunProcess(argv);
        const std::string line = EditorLine(r.out), expected = c.line;
        const bool passes = expected.rfind("ok", 0) == 0;
        // A line that ends in " ..." is compared up to there: the last four characters, the space
        // included, are dropped and the output is cut to the same length. "abc ..." would compare
        // "abc". The test for more than 3 keeps the subtraction from wrapping below zero.
        if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0)
            EXPECT_EQ(line.substr(0, expected.size() - 4), expected.substr(0, expected.size() - 4))
                << r.out;
        else
            EXPECT_EQ(line, expected) << r.out;
        // The editor check alone decides: the pack's maps pass every other one.
        if (std::string(c.map) != "private_block_editor.so") {
            // The verdict follows from the expected line: one that begins with "ok" demands exit
            // code 0 and the closing words of success. For a failure the newline before the 1
            // makes sure that the count is 1 and not the end of a longer number.
            EXPECT_EQ(r.exit_code, passes ? 0 : 1) << r.out << r.err;
            EXPECT_NE(r.out.find(passes ? "all checks passed" : "\n1 check failed\n"),
                      std::string::npos)
                << r.out;
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
