// The editor programs as the host starts them, in their own processes: the refusals, on Qt's
// offscreen platform, and Ok, Cancel and close under a real X server (Xvfb) with real X input
// events, screenshots, and the host's next GETMAPCOLOR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "globalmem.h"
#include "globalmem_segment.h"
#include "png_reader.h"
#include "quoted_text.h"
#include "quoted_text_cases.h"
#include "support.h"

using testing_support::Bits;
using testing_support::kBinDir;
using testing_support::LoadPlugin;
using testing_support::RunProcess;

namespace {

const std::string kTripick = kBinDir + "/TRIPICK.EXE";
const std::string kDuopick = kBinDir + "/DUOPICK.EXE";
const std::string kOffscreen = "QT_QPA_PLATFORM=offscreen";

using Block = testing_support::PluginBlock;

TEST(EditorProcess, RefusesWhatItCannotEditWithOneLineAndANonZeroExit) {
    const Block chequer("CHEQUER");
    const auto before = chequer.Words();
    // Segments under free numbers: one readable by others (not a block to trust), one whose
    // length is not what its header says, one made by another version of the block layer.
    struct Segment {
        mode_t mode;
        std::uint32_t version;
        std::size_t bytes;
    };
    std::vector<std::string> planted;
    const auto plant = [&](const Segment &s) {
        const HGLOBAL loose = GlobalAlloc(GMEM_MOVEABLE, 4);
        EXPECT_EQ(GlobalFree(loose), 0);
        const std::string name = testing_support::BlockPath(loose);
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0);
        fchmod(fd, s.mode);
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(s.bytes)), 0);
        const std::uint32_t tag[3] = {dz::globalmem::kSegmentMarker, s.version, 36};
        EXPECT_EQ(pwrite(fd, tag, sizeof tag, 0), static_cast<ssize_t>(sizeof tag));
        close(fd);
        planted.push_back(name);
        return std::to_string(loose);
    };
    const std::string loose =
        plant({0644, dz::globalmem::kSegmentVersion, dz::globalmem::SegmentBytes(36)});
    const std::string damaged =
        plant({0600, dz::globalmem::kSegmentVersion, dz::globalmem::SegmentBytes(24)});
    const std::string older = plant({0600, 1, dz::globalmem::kHeaderBytes + 36});

    struct Case {
        std::string program, argument, says;
    };
    const Case cases[] = {
        {kTripick, "99999", "outside 0 .. 65535"},
        {kDuopick, "-7", "outside 0 .. 65535"},
        {kTripick, "0", "no parameter block 0"},
        {kDuopick, "$", "no parameter block 0"},
        {kTripick, loose, "no parameter block " + loose},
        {kDuopick, damaged, "parameter block " + damaged + " is busy or damaged"},
        {kTripick, older, "made by another version"},
        {kTripick, chequer.number(), "is too small"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program + " " + c.argument);
        const auto r = RunProcess({c.program, c.argument}, {kOffscreen});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    for (const std::string &name : planted) unlink(name.c_str());
    EXPECT_EQ(chequer.Words(), before);
}

// A normal start prints nothing, with or without a runtime folder from the session. One that is
// set is used as it is; without one the editor makes this user's own under /tmp, and refuses a
// name there that is not a private directory of this user. Either way it meets the blocks of a
// host started with the same environment.
TEST(EditorProcess, AStartPrintsNothingWithOrWithoutARuntimeFolder) {
    const Block swirl("SWIRLMAP");
    const std::string own = "/tmp/dozidadad-runtime-" + std::to_string(geteuid());
    // TRIPICK for a SWIRLMAP block of this process, DUOPICK for the 24-byte block of a host
    // without a runtime folder.
    const auto start = [&](bool unset_runtime, const std::string &number) {
        std::vector<std::string> argv{"/usr/bin/env"};
        if (unset_runtime) argv.insert(argv.end(), {"-u", "XDG_RUNTIME_DIR"});
        argv.insert(argv.end(), {"/usr/bin/timeout", "-s", "TERM", "1.5",
                                 unset_runtime ? kDuopick : kTripick, number});
        return RunProcess(argv, {kOffscreen});
    };

    rmdir(own.c_str());
    auto r = start(false, swirl.number());
    EXPECT_EQ(r.exit_code, 124) << "the editor did not stay up: " << r.err;
    EXPECT_EQ(r.out + r.err, "");
    struct stat st {};
    EXPECT_NE(lstat(own.c_str(), &st), 0) << "a runtime folder was made although one was set";

    // Without a runtime folder the blocks live in this user's folder on /dev/shm.
    if (!testing_support::HasPrivateShm())
        GTEST_SKIP() << "needs root for the rest: a private /dev/shm (in_private_shm.sh)";
    testing_support::ChildProcess host(
        {"/usr/bin/env", "-u", "XDG_RUNTIME_DIR", DZ_TEST_BIN_DIR "/block_writer", "hold"});
    const std::string held = host.ReadLine();
    ASSERT_EQ(host.ReadLine(), "ready");
    r = start(true, held);
    EXPECT_EQ(r.exit_code, 124) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A link planted under the name is not followed into: Qt falls back and says so.
    ASSERT_EQ(rmdir(own.c_str()), 0);
    ASSERT_EQ(symlink("/tmp", own.c_str()), 0);
    r = start(true, held);
    unlink(own.c_str());
    EXPECT_NE(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0);
}

TEST(EditorProcess, WithoutADisplayItSaysSoAndEnds) {
    const Block swirl("SWIRLMAP");
    for (const char *display : {"", ":77", "wayland"}) {
        SCOPED_TRACE(display);
        // env(1) clears DISPLAY and the platform choice before the editor starts.
        std::vector<std::string> argv{"/usr/bin/env", "-u", "QT_QPA_PLATFORM", "-u",
                                      "DISPLAY",      "-u", "WAYLAND_DISPLAY"};
        if (*display == 'w') {
            argv.insert(argv.end(), {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=dz-nowhere"});
        } else if (*display) {
            argv.push_back(std::string("DISPLAY=") + display);
        }
        argv.insert(argv.end(), {kTripick, swirl.number()});
        const auto r = RunProcess(argv);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

using testing_support::kQuoteCases;

// What the editor echoes of its environment comes back in exactly one line, quoted where the
// text holds what a line cannot: the display it cannot open, the block folder it cannot use.
TEST(EditorProcess, ItsLinesQuoteWhatTheyEchoOfTheEnvironment) {
    const Block swirl("SWIRLMAP");
    for (const auto &c : kQuoteCases) {
        SCOPED_TRACE(c.always);
        auto r = RunProcess({"/usr/bin/env", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb",
                             "DISPLAY=" + c.raw, kTripick, swirl.number()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "TRIPICK.EXE: cannot open the display " + c.if_needed + "\n");
        // XDG_RUNTIME_DIR is a private folder of that name (in the build tree, whose folders
        // other users cannot change), whose "dozidadad" is a file.
        const std::filesystem::path runtime = std::filesystem::path(DZ_TEST_BIN_DIR) /
                                              ("dz-quote-" + std::to_string(getpid())) / c.raw;
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        std::ofstream(runtime / "dozidadad") << "not a folder\n";
        r = RunProcess({"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime.string(), kTripick, "1"},
                       {kOffscreen});
        std::filesystem::remove_all(runtime.parent_path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "TRIPICK.EXE: " +
                             dz::Quoted(runtime.string() + "/dozidadad", dz::Quote::kIfNeeded) +
                             " is not a folder\n");
    }
}

// ---- Under a real X server ----

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

class UnderX : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (DISPLAY is not set)";
    }

    // The editor's window, once it is mapped.
    static std::string FindWindow(int pid) {
        const auto r = RunProcess({"/usr/bin/timeout", "20", "/usr/bin/xdotool", "search", "--sync",
                                   "--onlyvisible", "--pid", std::to_string(pid), "--name",
                                   "Dozidadad Parameter"});
        return Trim(r.out.substr(0, r.out.find('\n')));
    }
    static void ClickAt(const std::string &window, int x, int y, int times = 1) {
        std::vector<std::string> argv{"/usr/bin/xdotool", "mousemove", "--sync",
                                      "--window",         window,      std::to_string(x),
                                      std::to_string(y)};
        for (int i = 0; i < times; ++i) argv.insert(argv.end(), {"click", "1"});
        ASSERT_EQ(RunProcess(argv).exit_code, 0);
    }
    static testing_support::RgbaImage Screenshot(const std::string &window,
                                                 const std::string &path) {
        const auto r = RunProcess({"/usr/bin/import", "-window", window, "png:" + path});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return testing_support::ReadPng(path);
    }
    static std::array<int, 3> Pixel(const testing_support::RgbaImage &image, int x, int y) {
        const std::uint8_t *p = image.at(x, y);
        return {p[0], p[1], p[2]};
    }
    // Screenshots until the pixel at (x, y) has the colour, for at most 10 s: the editor
    // takes in X events at its own pace. The last screenshot stays at `path`.
    static testing_support::RgbaImage ScreenshotShowing(const std::string &window,
                                                        const std::string &path, int x, int y,
                                                        std::array<int, 3> colour) {
        testing_support::RgbaImage image;
        for (int attempt = 0; attempt < 100; ++attempt) {
            image = Screenshot(window, path);
            if (image.width > x && image.height > y && Pixel(image, x, y) == colour) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return image;
    }
};

// Where things are in each editor's client area.
struct EditorDrive {
    const char *module;
    std::string program;
    int shaft_x, shaft_y;  // right of the thumb on the bar of the second colour's red
    int ok_x, ok_y, cancel_x, cancel_y;
    std::vector<std::pair<int, int>> swatch_centres;
    const char *screenshot;
};

const EditorDrive kDrives[] = {
    {"SWIRLMAP",
     kTripick,
     120 + 100 - 20,
     127,
     370,
     40,
     365,
     90,
     {{60, 60}, {170, 60}, {280, 60}},
     "tripick.png"},
    {"CHEQUER",
     kDuopick,
     140 + 130 - 20,
     157,
     70,
     270,
     195,
     270,
     {{55, 60}, {55, 190}},
     "duopick.png"},
};

TEST_F(UnderX, OkWritesWhatTheUserSetAndTheHostSeesIt) {
    for (const EditorDrive &d : kDrives) {
        SCOPED_TRACE(d.program);
        const Block block(d.module);
        testing_support::ChildProcess editor({d.program, block.number()});
        const std::string window = FindWindow(editor.pid());
        ASSERT_FALSE(window.empty()) << "no window appeared";
        ClickAt(window, d.shaft_x, d.shaft_y, 3);  // three pages: 0 → 30
        const std::string shot = DZ_TEST_BIN_DIR "/" + std::string(d.screenshot);
        const bool three = d.swatch_centres.size() == 3;
        const auto image = three ? ScreenshotShowing(window, shot, 170, 60, {30, 255, 0})
                                 : ScreenshotShowing(window, shot, 55, 190, {30, 0, 0});
        ASSERT_GT(image.width, 0);
        if (three) {
            EXPECT_EQ(Pixel(image, 60, 60), (std::array<int, 3>{255, 0, 0}));
            EXPECT_EQ(Pixel(image, 170, 60), (std::array<int, 3>{30, 255, 0}));
            EXPECT_EQ(Pixel(image, 280, 60), (std::array<int, 3>{0, 0, 255}));
        } else {
            EXPECT_EQ(Pixel(image, 55, 60), (std::array<int, 3>{255, 255, 255}));
            EXPECT_EQ(Pixel(image, 55, 190), (std::array<int, 3>{30, 0, 0}));
        }
        ClickAt(window, d.ok_x, d.ok_y);
        EXPECT_EQ(editor.Wait(), 0);
        // Colour 2 of both maps: (1, 0, -1) in SWIRLMAP, (0, 0, 1) in CHEQUER.
        const auto rgb =
            d.swatch_centres.size() == 3 ? block.ColourAt(1, 0, -1) : block.ColourAt(0, 0, 1);
        EXPECT_EQ(Bits(rgb[0]), Bits(30 / 255.0f));
        EXPECT_EQ(Bits(rgb[1]), Bits(d.swatch_centres.size() == 3 ? 1.0f : 0.0f));
        EXPECT_EQ(Bits(rgb[2]), Bits(0.0f));
    }
}

TEST_F(UnderX, CancelAndCloseRequestLeaveTheBlock) {
    for (const EditorDrive &d : kDrives) {
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(d.program + (cancel ? " Cancel" : " close request"));
            const Block block(d.module);
            const auto before = block.Words();
            testing_support::ChildProcess editor({d.program, block.number()});
            const std::string window = FindWindow(editor.pid());
            ASSERT_FALSE(window.empty());
            ClickAt(window, d.shaft_x, d.shaft_y, 2);
            if (cancel) {
                ClickAt(window, d.cancel_x, d.cancel_y);
            } else {
                ASSERT_EQ(RunProcess({DZ_TEST_BIN_DIR "/x11_close_request", window}).exit_code, 0);
            }
            EXPECT_EQ(editor.Wait(), 0);
            EXPECT_EQ(block.Words(), before);
        }
    }
}

// A desktop logout asks the editor whether it may end: it answers yes, without asking the
// user, ends when told to, and leaves the block as it was although a colour was changed.
TEST_F(UnderX, LogoutIsAnsweredYesAndWritesNothing) {
    const Block block("SWIRLMAP");
    const auto before = block.Words();
    testing_support::ChildProcess session(
        {DZ_TEST_BIN_DIR "/session_manager", kTripick, block.number()});
    const std::string pid_line = session.ReadLine();
    ASSERT_EQ(pid_line.rfind("pid ", 0), 0u) << pid_line;
    ASSERT_EQ(session.ReadLine(), "registered");
    const std::string window = FindWindow(std::stoi(pid_line.substr(4)));
    ASSERT_FALSE(window.empty());
    ClickAt(window, kDrives[0].shaft_x, kDrives[0].shaft_y, 2);
    ScreenshotShowing(window, DZ_TEST_BIN_DIR "/logout.png", 170, 60, {20, 255, 0});
    session.WriteLine("logout");
    std::vector<std::string> answers;
    for (std::string line = session.ReadLine(); !line.empty(); line = session.ReadLine())
        answers.push_back(line);
    EXPECT_EQ(answers, (std::vector<std::string>{"save-yourself-done success=1", "exit 0"}));
    EXPECT_EQ(session.Wait(), 0);
    EXPECT_EQ(block.Words(), before);
}

// At two device pixels per client-area pixel the layout keeps its client-area coordinates:
// the swatches and their 2-pixel outlines sit at twice them, and the texts are drawn with a
// font of twice the size rather than as blown-up pixels.
TEST_F(UnderX, AtPixelRatioTwoTheClientAreaIsDrawnAtTheScreensResolution) {
    const Block block("SWIRLMAP");
    testing_support::ChildProcess editor(
        {"/usr/bin/env", "QT_SCALE_FACTOR=2", kTripick, block.number()});
    const std::string window = FindWindow(editor.pid());
    ASSERT_FALSE(window.empty());
    // Swatch 1 of TRIPICK covers columns and rows 20 .. 99 and shows red.
    const auto image =
        ScreenshotShowing(window, DZ_TEST_BIN_DIR "/tripick-ratio2.png", 120, 120, {255, 0, 0});
    ASSERT_EQ(image.width, 2 * 392);
    ASSERT_EQ(image.height, 2 * 222);
    const std::array<int, 3> black{0, 0, 0}, red{255, 0, 0}, white{255, 255, 255};
    for (const int edge : {40, 41}) {
        EXPECT_EQ(Pixel(image, edge, 120), black) << "left outline at column " << edge;
        EXPECT_EQ(Pixel(image, 120, edge), black) << "top outline at row " << edge;
    }
    for (const int edge : {198, 199}) {
        EXPECT_EQ(Pixel(image, edge, 120), black) << "right outline at column " << edge;
        EXPECT_EQ(Pixel(image, 120, edge), black) << "bottom outline at row " << edge;
    }
    EXPECT_EQ(Pixel(image, 42, 42), red);
    EXPECT_EQ(Pixel(image, 197, 197), red);
    EXPECT_EQ(Pixel(image, 39, 120), white);
    EXPECT_EQ(Pixel(image, 200, 120), white);
    // The label "Red" and the number "255" of the first bar: some 2 x 2 block of device pixels
    // that starts on a client-area pixel is not of one colour.
    int mixed = 0, inked = 0;
    for (const auto [x0, y0, cells] : {std::array{10, 105, 3}, std::array{50, 105, 4}}) {
        for (int y = 2 * y0; y < 2 * (y0 + 11); y += 2) {
            for (int x = 2 * x0; x < 2 * (x0 + 6 * cells); x += 2) {
                const auto p = Pixel(image, x, y);
                if (p != white) ++inked;
                if (Pixel(image, x + 1, y) != p || Pixel(image, x, y + 1) != p ||
                    Pixel(image, x + 1, y + 1) != p)
                    ++mixed;
            }
        }
    }
    EXPECT_GT(inked, 20) << "no text where the label and the number are";
    EXPECT_GT(mixed, 10) << "the texts are made of doubled pixels";
    ASSERT_EQ(RunProcess({DZ_TEST_BIN_DIR "/x11_close_request", window}).exit_code, 0);
    EXPECT_EQ(editor.Wait(), 0);
}

// The window is the design's: under a dark or high-contrast desktop theme, or another style
// asked for, every pixel of it is what it is with the default theme.
TEST_F(UnderX, EveryThemeGivesTheSameWindowPixelForPixel) {
    if (!std::filesystem::exists(QT6_PLUGIN_DIR "/platformthemes/libqgtk3.so"))
        GTEST_SKIP() << "no GTK platform theme for Qt (qt6-gtk-platformtheme) to try";
    const Block block("SWIRLMAP");
    const auto shot = [&](std::vector<std::string> environment, const std::string &name) {
        std::vector<std::string> argv{"/usr/bin/env"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {kTripick, block.number()});
        testing_support::ChildProcess editor(argv);
        const std::string window = FindWindow(editor.pid());
        EXPECT_FALSE(window.empty()) << "no window appeared";
        const auto image = ScreenshotShowing(window, DZ_TEST_BIN_DIR "/theme-" + name + ".png", 60,
                                             60, {255, 0, 0});
        RunProcess({DZ_TEST_BIN_DIR "/x11_close_request", window});
        EXPECT_EQ(editor.Wait(), 0);
        return image;
    };
    const auto plain = shot({"-u", "QT_QPA_PLATFORMTHEME", "-u", "GTK_THEME"}, "default");
    ASSERT_EQ(plain.width, 392);
    const struct {
        const char *name;
        std::vector<std::string> environment;
    } themes[] = {
        {"gtk-dark", {"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark"}},
        {"gnome-high-contrast",
         {"XDG_CURRENT_DESKTOP=GNOME", "QT_QPA_PLATFORMTHEME=gtk3",
          "GTK_THEME=HighContrastInverse"}},
        {"windows-style", {"QT_STYLE_OVERRIDE=Windows"}},
    };
    for (const auto &theme : themes) {
        SCOPED_TRACE(theme.name);
        const auto image = shot(theme.environment, theme.name);
        ASSERT_EQ(image.width, plain.width);
        ASSERT_EQ(image.height, plain.height);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < plain.rgba.size(); i += 4)
            differing += std::memcmp(&plain.rgba[i], &image.rgba[i], 3) != 0;
        EXPECT_EQ(differing, 0u) << "pixels differ from the default theme's window";
    }
}

TEST_F(UnderX, MaphostEditRunsTheEditorAndRendersTheResult) {
    const std::string png = DZ_TEST_BIN_DIR "/edited.png";
    std::filesystem::remove(png);
    testing_support::ChildProcess host(
        {kBinDir + "/maphost", "edit", "CHEQUER", "-o", png, "--size", "64"});
    const auto found = RunProcess({"/usr/bin/timeout", "20", "/usr/bin/xdotool", "search", "--sync",
                                   "--onlyvisible", "--name", "Dozidadad Parameter"});
    const std::string window = Trim(found.out.substr(0, found.out.find('\n')));
    ASSERT_FALSE(window.empty());
    ClickAt(window, 70, 270);  // Ok at once: the defaults come back as they were
    const std::string printed = host.ReadLine();
    EXPECT_EQ(host.Wait(), 0);
    EXPECT_EQ(printed, "1 1 1 0 0 0");
    EXPECT_EQ(testing_support::ReadPng(png).width, 64);
}

// ---- Looks that must hold at every scale and under every theme ----

using Pixels = std::array<int, 3>;

// WCAG's relative luminance of an sRGB colour, and the contrast ratio of two.
double Luminance(const Pixels &p) {
    double l = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
        const double c = p[i] / 255.0;
        l += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return l;
}
double Contrast(const Pixels &a, const Pixels &b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// TRIPICK's window at a scale and under a theme, with the keyboard focus in it.
class TripickShown : public UnderX {
  protected:
    struct Setting {
        const char *name;
        double scale;
        std::vector<std::string> environment;
    };
    static std::vector<Setting> ScalesAndThemes() {
        std::vector<Setting> settings = {{"scale 1", 1, {}}, {"scale 2", 2, {"QT_SCALE_FACTOR=2"}}};
        if (std::filesystem::exists(QT6_PLUGIN_DIR "/platformthemes/libqgtk3.so")) {
            settings.push_back(
                {"gtk-dark", 1, {"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark"}});
            settings.push_back({"gnome-high-contrast",
                                2,
                                {"QT_SCALE_FACTOR=2", "XDG_CURRENT_DESKTOP=GNOME",
                                 "QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=HighContrastInverse"}});
        }
        return settings;
    }

    // Starts TRIPICK for `block`, gives its window the keyboard focus (its first bar takes it)
    // with the pointer away from it, and returns a screenshot once `ready` holds for one.
    testing_support::RgbaImage Shoot(
        const Setting &setting, const Block &block, const std::string &name,
        const std::function<bool(const testing_support::RgbaImage &)> &ready) {
        std::vector<std::string> argv{"/usr/bin/env"};
        argv.insert(argv.end(), setting.environment.begin(), setting.environment.end());
        argv.insert(argv.end(), {kTripick, block.number()});
        testing_support::ChildProcess editor(argv);
        const std::string window = FindWindow(editor.pid());
        EXPECT_FALSE(window.empty()) << "no window appeared";
        if (window.empty()) {
            editor.Signal(SIGTERM);
            return {};
        }
        RunProcess({"/usr/bin/xdotool", "mousemove", "--sync", "1020", "760"});
        RunProcess({"/usr/bin/xdotool", "windowfocus", "--sync", window});
        testing_support::RgbaImage image;
        for (int attempt = 0; attempt < 100; ++attempt) {
            image = Screenshot(window, DZ_TEST_BIN_DIR "/" + name + ".png");
            if (image.width > 0 && ready(image)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        RunProcess({DZ_TEST_BIN_DIR "/x11_close_request", window});
        EXPECT_EQ(editor.Wait(), 0);
        return image;
    }
};

// The bar at (left, top) of TRIPICK's layout, 100 x 15 client-area pixels, in device pixels.
struct BarPixels {
    const testing_support::RgbaImage &image;
    double scale;
    int left, top;
    int width() const { return static_cast<int>(100 * scale); }
    int height() const { return static_cast<int>(15 * scale); }
    Pixels at(int x, int y) const {
        const std::uint8_t *p =
            image.at(static_cast<int>(left * scale) + x, static_cast<int>(top * scale) + y);
        return {p[0], p[1], p[2]};
    }
};

// The thumb of a scroll bar stands out from the groove beside it, and the focus mark inside it
// from the thumb, by WCAG's 3:1 for the parts of a control: at scale 1 and 2 and under a dark
// and a high-contrast desktop theme. The first two bars show 0 (their thumbs at the left end);
// the first has the keyboard focus, so the pixels where the two differ are the mark.
TEST_F(TripickShown, TheThumbAndTheFocusMarkStandOutAtEveryScaleAndTheme) {
    const Block block("SWIRLMAP", {0, 0, 0, 0, 1, 0, 0, 0, 1});
    for (const Setting &setting : ScalesAndThemes()) {
        SCOPED_TRACE(setting.name);
        const auto differing = [&](const testing_support::RgbaImage &image) {
            std::vector<std::pair<Pixels, Pixels>> pairs;  // (focused, unfocused)
            if (image.width < static_cast<int>(392 * setting.scale)) return pairs;
            const BarPixels focused{image, setting.scale, 10, 120},
                other{image, setting.scale, 10, 155};
            for (int y = 0; y < focused.height(); ++y)
                for (int x = 0; x < focused.width(); ++x)
                    if (focused.at(x, y) != other.at(x, y))
                        pairs.emplace_back(focused.at(x, y), other.at(x, y));
            return pairs;
        };
        const auto image =
            Shoot(setting, block, std::string("contrast-") + setting.name,
                  [&](const testing_support::RgbaImage &i) { return differing(i).size() > 10; });
        ASSERT_GE(image.width, static_cast<int>(392 * setting.scale));

        // Along the middle row of the second bar: the thumb is the longest run of one colour
        // in the left half, the groove the longest in the right half.
        const BarPixels bar{image, setting.scale, 10, 155};
        const int y = bar.height() / 2;
        const auto longest_run = [&](int from, int to) {
            Pixels best{}, run = bar.at(from, y);
            int best_length = 0, length = 0;
            for (int x = from; x < to; ++x) {
                length = bar.at(x, y) == run ? length + 1 : 1;
                run = bar.at(x, y);
                if (length > best_length) best_length = length, best = run;
            }
            return best;
        };
        const Pixels thumb = longest_run(0, bar.width() / 2);
        const Pixels groove = longest_run(bar.width() / 2, bar.width());
        EXPECT_GE(Contrast(thumb, groove), 3.0)
            << "thumb " << thumb[0] << " on groove " << groove[0];

        const auto mark = differing(image);
        EXPECT_GT(mark.size(), 10u) << "nothing shows the focus";
        double weakest = 21;
        for (const auto &[focused, unfocused] : mark)
            weakest = std::min(weakest, Contrast(focused, unfocused));
        EXPECT_GE(weakest, 3.0) << "the focus mark against the thumb under it";
    }
}

// The texts keep their weight: the strokes of the labels and numbers are as wide, in
// client-area pixels, at ratio 1.5 and 2 as at ratio 1 (the median run of ink along a row).
TEST_F(TripickShown, TheTextsKeepTheirWeightAtEveryScale) {
    const Block block("SWIRLMAP");
    double at_one = 0;
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Setting setting{"", scale, {"QT_SCALE_FACTOR=" + std::to_string(scale)}};
        const auto image =
            Shoot(setting, block, "weight-" + std::to_string(scale),
                  [&](const testing_support::RgbaImage &i) {
                      return i.width >= static_cast<int>(392 * scale) &&
                             Pixel(i, static_cast<int>(60 * scale), static_cast<int>(60 * scale)) ==
                                 Pixels{255, 0, 0};
                  });
        ASSERT_GE(image.width, static_cast<int>(392 * scale));
        std::vector<int> runs;
        // The labels (five cells) and numbers (four) of five slots: (x, y, cells).
        for (const auto [x0, y0, cells] :
             {std::array{10, 105, 5}, std::array{10, 140, 5}, std::array{10, 175, 5},
              std::array{120, 105, 5}, std::array{230, 140, 5}, std::array{50, 105, 4},
              std::array{50, 140, 4}, std::array{50, 175, 4}, std::array{180, 105, 4},
              std::array{290, 140, 4}}) {
            for (int y = static_cast<int>(y0 * scale); y < static_cast<int>((y0 + 11) * scale);
                 ++y) {
                int run = 0;
                for (int x = static_cast<int>(x0 * scale);
                     x <= static_cast<int>((x0 + 6 * cells) * scale); ++x) {
                    const Pixels p = Pixel(image, x, y);
                    if (p[0] + p[1] + p[2] < 3 * 128) {
                        ++run;
                    } else if (run > 0) {
                        runs.push_back(run);
                        run = 0;
                    }
                }
            }
        }
        ASSERT_GT(runs.size(), 50u) << "no text where the labels and numbers are";
        std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
        const double stroke = runs[runs.size() / 2] / scale;
        if (scale == 1.0) at_one = stroke;
        EXPECT_NEAR(stroke, at_one, 0.25) << "strokes of " << stroke << " client-area pixels";
    }
}

// ---- The session bus ----

// A program run by a helper process of the test that adopts whatever the program leaves
// (PR_SET_CHILD_SUBREAPER), whether it detached itself or not: End tells what is still alive
// a second after the program ended, and ends it. The program gets `environment` as its whole
// environment; its standard output is read with ReadLine, its errors go to /dev/null if quiet.
class Adopted {
  public:
    Adopted(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
            bool quiet) {
        int out[2], control[2], report[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0 ||
            pipe2(report, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        auto args = Strings(argv), env = Strings(environment);
        helper_ = fork();
        if (helper_ < 0) throw std::runtime_error("fork");
        if (helper_ == 0) {
            prctl(PR_SET_CHILD_SUBREAPER, 1);
            const pid_t program = fork();
            if (program == 0) {
                const int nothing = open("/dev/null", O_RDWR);
                dup2(nothing, 0);
                dup2(out[1], 1);
                if (quiet) dup2(nothing, 2);
                execve(args.second[0], args.second.data(), env.second.data());
                _exit(127);
            }
            close(out[1]);
            Report(report[1], "pid " + std::to_string(program));
            // The signal to end the program with, 0 to let it end; none at all if the test
            // went away.
            int signal_number = SIGKILL;
            (void)!read(control[0], &signal_number, sizeof signal_number);
            if (signal_number != 0) kill(program, signal_number);
            int status = 0;
            waitpid(program, &status, 0);
            Report(report[1], "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status)
                                                                         : 128 + WTERMSIG(status)));
            std::vector<pid_t> left;
            for (int wait = 0; wait < 20; ++wait) {
                while (waitpid(-1, nullptr, WNOHANG) > 0) {
                }
                left = LivingChildren();
                if (left.empty()) break;
                usleep(50000);
            }
            for (const pid_t pid : left) Report(report[1], "left " + Name(pid));
            // Ended, and each one's own children with it as they come to the helper.
            for (left = LivingChildren(); !left.empty(); left = LivingChildren()) {
                for (const pid_t pid : left) kill(pid, SIGKILL);
                for (const pid_t pid : left) waitpid(pid, nullptr, 0);
            }
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            Report(report[1], "done");
            _exit(0);
        }
        close(out[1]);
        close(control[0]);
        close(report[1]);
        out_ = out[0];
        control_ = control[1];
        report_ = report[0];
        const std::string first = ReadFrom(report_);
        pid_ = first.rfind("pid ", 0) == 0 ? std::stoi(first.substr(4)) : -1;
    }
    ~Adopted() {
        if (!ended_) End(SIGKILL);
        close(out_);
        close(control_);
        close(report_);
    }
    Adopted(const Adopted &) = delete;
    Adopted &operator=(const Adopted &) = delete;

    int pid() const { return pid_; }
    std::string ReadLine() { return ReadFrom(out_); }

    struct Ending {
        int exit_code = -1;
        std::vector<std::string> left;  // the names of what was left
    };
    // Waits for the program to end, after sending it `signal_number` unless that is 0.
    Ending End(int signal_number = 0) {
        ended_ = true;
        Ending ending;
        (void)!write(control_, &signal_number, sizeof signal_number);
        for (std::string line = ReadFrom(report_); !line.empty() && line != "done";
             line = ReadFrom(report_)) {
            if (line.rfind("exit ", 0) == 0) ending.exit_code = std::stoi(line.substr(5));
            if (line.rfind("left ", 0) == 0) ending.left.push_back(line.substr(5));
        }
        waitpid(helper_, nullptr, 0);
        return ending;
    }

  private:
    static std::pair<std::vector<std::string>, std::vector<char *>> Strings(
        const std::vector<std::string> &strings) {
        std::pair<std::vector<std::string>, std::vector<char *>> result{strings, {}};
        for (std::string &s : result.first) result.second.push_back(s.data());
        result.second.push_back(nullptr);
        return result;
    }
    static void Report(int fd, const std::string &line) {
        const std::string text = line + "\n";
        (void)!write(fd, text.data(), text.size());
    }
    static std::string ReadFrom(int fd) {
        std::string line;
        char c;
        while (read(fd, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // /proc/<pid>/stat: "pid (name) state ppid ...", the name may hold anything but the last ')'.
    static std::string Stat(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Name(pid_t pid) {
        const std::string stat = Stat(pid);
        const auto open = stat.find('('), close = stat.rfind(')');
        return open < close && close != std::string::npos ? stat.substr(open + 1, close - open - 1)
                                                          : std::to_string(pid);
    }
    static std::vector<pid_t> LivingChildren() {
        std::vector<pid_t> children;
        for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = Stat(std::stoi(name));
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 1));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == getpid() && state != 'Z') children.push_back(std::stoi(name));
        }
        return children;
    }

    pid_t helper_ = -1;
    int pid_ = -1, out_ = -1, control_ = -1, report_ = -1;
    bool ended_ = false;
};

// This process's environment without the variables named, and with `extra` added.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string> &names,
                                            const std::vector<std::string> &extra = {}) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(names.begin(), names.end(), name) == names.end()) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Started without a session bus, an editor used and closed as usual leaves no process behind:
// no D-Bus daemon that libdbus autolaunched, nor the accessibility bus and registry that such a
// daemon starts for the GTK platform theme.
TEST_F(UnderX, WithoutASessionBusTheEditorLeavesNoProcessBehind) {
    if (!std::filesystem::exists("/usr/bin/dbus-launch"))
        GTEST_SKIP() << "no dbus-launch (dbus-x11): nothing could be autolaunched to look for";
    std::vector<std::pair<const char *, std::vector<std::string>>> themes = {{"default theme", {}}};
    if (std::filesystem::exists(QT6_PLUGIN_DIR "/platformthemes/libqgtk3.so"))
        themes.push_back({"gtk3 theme", {"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark"}});
    for (const auto &[theme, environment] : themes) {
        SCOPED_TRACE(theme);
        const Block block("CHEQUER");
        Adopted editor({kDuopick, block.number()},
                       EnvironmentWithout({"DBUS_SESSION_BUS_ADDRESS"}, environment), false);
        const std::string window = FindWindow(editor.pid());
        ASSERT_FALSE(window.empty()) << "no window appeared";
        ClickAt(window, kDrives[1].shaft_x, kDrives[1].shaft_y);
        ASSERT_EQ(RunProcess({DZ_TEST_BIN_DIR "/x11_close_request", window}).exit_code, 0);
        const Adopted::Ending ending = editor.End();
        EXPECT_EQ(ending.exit_code, 0);
        std::string left;
        for (const std::string &name : ending.left) left += " " + name;
        EXPECT_TRUE(ending.left.empty()) << "left behind:" << left;
    }
}

// One call of a D-Bus method with gdbus(1), its reply in GVariant text ("" on failure).
std::string Call(const std::string &address, const std::string &destination,
                 const std::string &path, const std::string &method,
                 const std::vector<std::string> &arguments = {}) {
    std::vector<std::string> argv{"/usr/bin/gdbus", "call",      "--address",     address,
                                  "--dest",         destination, "--object-path", path,
                                  "--method",       method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto r = RunProcess(argv);
    return r.exit_code == 0 ? Trim(r.out) : std::string();
}

// The first string in a reply: "(<'Colour 1 red'>,)" gives Colour 1 red.
std::string FirstString(const std::string &reply) {
    const auto open = reply.find('\'');
    const auto close = reply.find('\'', open + 1);
    return open == std::string::npos || close == std::string::npos
               ? std::string()
               : reply.substr(open + 1, close - open - 1);
}

// What assistive tools find of a running program: (name, role) of every accessible object
// under the application object `path` of bus name `owner`, depth first.
void Walk(const std::string &a11y, const std::string &owner, const std::string &path,
          std::vector<std::pair<std::string, std::string>> &found, int depth = 0) {
    found.emplace_back(
        FirstString(Call(a11y, owner, path, "org.freedesktop.DBus.Properties.Get",
                         {"org.a11y.atspi.Accessible", "Name"})),
        FirstString(Call(a11y, owner, path, "org.a11y.atspi.Accessible.GetRoleName")));
    if (depth > 4) return;
    const std::string children = Call(a11y, owner, path, "org.a11y.atspi.Accessible.GetChildren");
    const std::regex child("'(/org/a11y/atspi/accessible/[0-9]+)'");
    for (auto it = std::sregex_iterator(children.begin(), children.end(), child);
         it != std::sregex_iterator(); ++it)
        Walk(a11y, owner, (*it)[1], found, depth + 1);
}

// With a session bus, assistive tools see the editor as ever: with accessibility switched on
// (as a screen reader does) on a private session bus, the editor registers with the AT-SPI
// registry, and there its window, every bar by its colour and component, and both buttons.
TEST_F(UnderX, WithASessionBusAssistiveToolsFindTheEditorsControls) {
    for (const char *tool :
         {"/usr/bin/dbus-daemon", "/usr/bin/gdbus", "/usr/libexec/at-spi-bus-launcher"})
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << "no " << tool << " (dbus-daemon, libglib2.0-bin, at-spi2-core)";
    char folder[] = "/tmp/dz-session-XXXXXX";  // the bus's runtime folder, mode 0700
    ASSERT_NE(mkdtemp(folder), nullptr);
    const struct Removed {
        const char *path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{folder};
    // The bus and what it starts see no display, so that nothing is published on the X server
    // that later tests share.
    Adopted bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"},
                EnvironmentWithout({"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"},
                                   {std::string("XDG_RUNTIME_DIR=") + folder}),
                true);
    const std::string session = bus.ReadLine();
    ASSERT_FALSE(session.empty()) << "the session bus did not start";
    ASSERT_NE(Call(session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                   {"org.a11y.Status", "IsEnabled", "<true>"}),
              "");
    const std::string a11y =
        FirstString(Call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"));
    ASSERT_FALSE(a11y.empty()) << "no accessibility bus";

    const Block block("SWIRLMAP");
    testing_support::ChildProcess editor(
        {"/usr/bin/env", "DBUS_SESSION_BUS_ADDRESS=" + session, kTripick, block.number()});
    const std::string window = FindWindow(editor.pid());
    std::vector<std::pair<std::string, std::string>> found;
    for (int attempt = 0; attempt < 50 && !window.empty() && found.empty(); ++attempt) {
        const std::string apps =
            Call(a11y, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                 "org.a11y.atspi.Accessible.GetChildren");
        const std::regex app("'(:[0-9.]+)', (objectpath )?'([^']+)'");
        for (auto it = std::sregex_iterator(apps.begin(), apps.end(), app);
             it != std::sregex_iterator(); ++it) {
            std::vector<std::pair<std::string, std::string>> tree;
            Walk(a11y, (*it)[1], (*it)[3], tree);
            if (tree.front().first == "ParamDialog") found = tree;
        }
        if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    editor.Signal(SIGTERM);  // ends it as a close request does
    EXPECT_EQ(editor.Wait(), 0);
    ASSERT_FALSE(window.empty()) << "no window appeared";
    ASSERT_FALSE(found.empty()) << "the editor did not register with the AT-SPI registry";
    const auto has = [&](const std::string &name, const std::string &role) {
        return std::count(found.begin(), found.end(), std::pair{name, role}) == 1;
    };
    EXPECT_TRUE(has("Dozidadad Parameter", "frame"));
    for (int colour = 1; colour <= 3; ++colour)
        for (const char *component : {"red", "green", "blue"})
            EXPECT_TRUE(has("Colour " + std::to_string(colour) + " " + component, "scroll bar"))
                << "Colour " << colour << " " << component;
    EXPECT_TRUE(has("Ok", "push button"));
    EXPECT_TRUE(has("Cancel", "push button"));
    bus.End(SIGTERM);
}

// ---- Under a Wayland compositor: weston's headless backend, which has no input devices ----

class UnderWayland : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/weston") ||
            !std::filesystem::exists(QT6_PLUGIN_DIR "/platforms/libqwayland-generic.so"))
            GTEST_SKIP() << "no weston or no Wayland plugin for Qt (qt6-wayland) to try";
        char folder[] = "/tmp/dz-wayland-XXXXXX";  // made with mode 0700
        ASSERT_NE(mkdtemp(folder), nullptr);
        runtime_ = folder;
        compositor_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
            "/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime_, "/usr/bin/weston",
            "--backend=headless-backend.so", "--use-pixman", "--debug", "--no-config",
            "--idle-time=0", "--width=640", "--height=480", "--socket=" + kSocket,
            "--log=" + runtime_ + "/weston.log"});
        for (int i = 0; i < 100 && !std::filesystem::exists(runtime_ + "/" + kSocket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(std::filesystem::exists(runtime_ + "/" + kSocket)) << "weston did not start";
    }
    void TearDown() override {
        if (editor_) {
            editor_->Signal(SIGKILL);  // when the test ended early; nothing otherwise
            editor_.reset();
        }
        if (compositor_) {
            compositor_->Signal(SIGTERM);
            compositor_->Wait();
        }
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    }

    // Under LeakSanitizer, full stacks: Mesa's EGL set-up, which the Wayland plugin leaves to
    // the end of the process, shows only with them.
    static std::string LeakOptions() {
        const char *set = std::getenv("LSAN_OPTIONS");
        return std::string("LSAN_OPTIONS=") + (set ? set : "") + ":fast_unwind_on_malloc=0";
    }

    // The editor on the compositor, with its standard error kept in a file. It keeps the test's
    // runtime folder, where the blocks are, and reaches the compositor's socket by its path.
    testing_support::ChildProcess &StartEditor(const std::string &program, const Block &block) {
        editor_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
            "/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", runtime_ + "/editor.err", "/usr/bin/env",
            "WAYLAND_DISPLAY=" + runtime_ + "/" + kSocket, "QT_QPA_PLATFORM=wayland", LeakOptions(),
            program, block.number()});
        return *editor_;
    }
    std::string EditorErrors() const {
        std::ifstream in(runtime_ + "/editor.err");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The compositor's output, through its screenshot protocol.
    testing_support::RgbaImage Screenshot() {
        const auto r =
            RunProcess({"/bin/sh", "-c", "cd \"$0\" && exec weston-screenshooter", runtime_},
                       {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + kSocket});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        testing_support::RgbaImage image;
        for (const auto &entry : std::filesystem::directory_iterator(runtime_)) {
            if (entry.path().extension() != ".png") continue;
            image = testing_support::ReadPng(entry.path());
            std::filesystem::remove(entry.path());
        }
        return image;
    }
    // Waits, for at most 10 s, until TRIPICK's three swatches of a default SWIRLMAP block
    // are on the screen: red, then green 110 pixels right of it, then blue.
    bool TripickSwatchesShown() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const auto image = Screenshot();
            const auto is = [&](int x, int y, std::array<int, 3> c) {
                if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
                const std::uint8_t *p = image.at(x, y);
                return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
            };
            for (int y = 0; y < image.height; y += 4)
                for (int x = 0; x < image.width; x += 4)
                    if (is(x, y, {255, 0, 0}) && is(x + 60, y, {255, 0, 0}) &&
                        is(x + 110, y, {0, 255, 0}) && is(x + 220, y, {0, 0, 255}))
                        return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    inline static const std::string kSocket = "dz-test";
    std::string runtime_;
    std::unique_ptr<testing_support::ChildProcess> compositor_, editor_;
};

TEST_F(UnderWayland, TheWindowIsPaintedAndSigtermEndsItWithTheBlockUntouched) {
    const Block block("SWIRLMAP");
    const auto before = block.Words();
    auto &editor = StartEditor(kTripick, block);
    EXPECT_TRUE(TripickSwatchesShown()) << "the window did not appear with its swatches";
    editor.Signal(SIGTERM);
    EXPECT_EQ(editor.Wait(), 0);
    EXPECT_EQ(EditorErrors(), "");
    EXPECT_EQ(block.Words(), before);
}

TEST_F(UnderWayland, WhenTheCompositorGoesTheEditorSaysSoInOneLine) {
    const Block block("SWIRLMAP");
    const auto before = block.Words();
    auto &editor = StartEditor(kTripick, block);
    ASSERT_TRUE(TripickSwatchesShown());
    compositor_->Signal(SIGKILL);
    compositor_->Wait();
    EXPECT_EQ(editor.Wait(), 1);
    const std::string errors = EditorErrors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(block.Words(), before);
}

}  // namespace
