// The editor programs as the host starts them, in their own processes: the refusals, on Qt's
// offscreen platform, and Ok, Cancel and close under a real X server (Xvfb) with real X input
// events, screenshots, and the host's next GETMAPCOLOR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "globalmem.h"
#include "globalmem_segment.h"
#include "png_reader.h"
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
            "WAYLAND_DISPLAY=" + runtime_ + "/" + kSocket, "QT_QPA_PLATFORM=wayland",
            LeakOptions(), program, block.number()});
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
