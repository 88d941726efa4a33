// The host library's editor start: the editor beside the plug-in, waited for or left to run
// (then nothing of it is this process's to wait for), its exit code, and what cannot be started.
// The editors' windows under a real X server (Xvfb), with real clicks on Ok.
#include <dozidadad/host.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;
using testing_support::kBinDir;
using testing_support::RunProcess;

namespace {

using Map = std::unique_ptr<dz_host_map, void (*)(dz_host_map *)>;
Map Open(const std::string &name) {
    return Map(dz_host_open(name.c_str()), dz_host_close);
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// An environment variable set for one scope.
class Setting {
  public:
    Setting(const char *name, const char *value) : name_(name) {
        if (const char *old = getenv(name)) old_ = old, had_ = true;
        setenv(name, value, 1);
    }
    ~Setting() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};

// True if this process has no child at all, running or ended.
bool HasNoChild() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

TEST(HostEditor, SaysWhatItCannotStart) {
    const fs::path folder =
        fs::temp_directory_path() / ("dz-host-editor-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(kBinDir + "/CHEQUER.so", folder / "MYMAP.so");
    const Map mymap = Open((folder / "MYMAP.so").string());
    ASSERT_NE(mymap.get(), nullptr) << dz_host_error();
    std::uint16_t handle = 0;
    ASSERT_EQ(dz_host_block_new(mymap.get(), &handle), DZ_HOST_OK);
    // No editor beside the plug-in.
    EXPECT_EQ(dz_host_edit(mymap.get(), handle, DZ_HOST_EDIT_CHECK, nullptr), DZ_HOST_NO_EDITOR);
    EXPECT_STREQ(dz_host_error(),
                 "MYMAP's editor DUOPICK.EXE is not installed; install the "
                 "package dozidadad-maps-editors");
    // A file of that name that is no program: neither road starts it, and both say so.
    std::ofstream(folder / "DUOPICK.EXE") << "not a program\n";
    EXPECT_EQ(dz_host_edit(mymap.get(), handle, DZ_HOST_EDIT_CHECK, nullptr), DZ_HOST_OK);
    for (const int flags : {0, int{DZ_HOST_EDIT_WAIT}}) {
        int code = 12345;
        EXPECT_EQ(dz_host_edit(mymap.get(), handle, flags, &code), DZ_HOST_FAILED);
        const std::string line = dz_host_error();
        EXPECT_EQ(line, "cannot start " + (folder / "DUOPICK.EXE").string() + ": Permission denied")
            << flags;
        EXPECT_TRUE(HasNoChild());
    }
    const Map ridge = Open("RIDGEMAP");
    EXPECT_EQ(dz_host_edit(ridge.get(), 0, DZ_HOST_EDIT_WAIT, nullptr), DZ_HOST_NO_EDITOR);
    EXPECT_STREQ(dz_host_error(), "RIDGEMAP has no editor");
    EXPECT_EQ(dz_host_block_free(mymap.get(), handle), DZ_HOST_OK);
    fs::remove_all(folder);
}

// The editor refuses a block too small for it: exit code 1, and the block as it was.
TEST(HostEditor, GivesTheEditorsExitCodeWhenItRefusesTheBlock) {
    const Setting offscreen("QT_QPA_PLATFORM", "offscreen");
    const Map swirl = Open("SWIRLMAP"), chequer = Open("CHEQUER");
    std::uint16_t small = 0;
    ASSERT_EQ(dz_host_block_new(chequer.get(), &small), DZ_HOST_OK);
    int code = -7;
    ASSERT_EQ(dz_host_edit(swirl.get(), small, DZ_HOST_EDIT_WAIT, &code), DZ_HOST_OK)
        << dz_host_error();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(HasNoChild());
}

class HostEditorUnderX : public ::testing::Test {
  protected:
    void SetUp() override {
        if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (DISPLAY is not set)";
    }
    // The editor's window once it is mapped, and the process it belongs to.
    static std::string FindWindow() {
        const auto r = RunProcess({"/usr/bin/timeout", "20", "/usr/bin/xdotool", "search", "--sync",
                                   "--onlyvisible", "--name", "Dozidadad Parameter"});
        return Trim(r.out.substr(0, r.out.find('\n')));
    }
    static void ClickOk(const std::string &window) {
        // DUOPICK's Ok button.
        ASSERT_EQ(RunProcess({"/usr/bin/xdotool", "mousemove", "--sync", "--window", window, "70",
                              "270", "click", "1"})
                      .exit_code,
                  0);
    }
    // The colours, which DUOPICK shows in steps of 1/255: Ok writes 0.2 as 51 / 255.
    static constexpr float kBefore[6] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.0f};
    static std::vector<float> AfterOk() {
        std::vector<float> after;
        for (const float v : kBefore)
            after.push_back(static_cast<float>(std::lround(v * 255.0)) / 255.0f);
        return after;
    }
    static std::vector<float> Colours(std::uint16_t handle) {
        std::vector<float> rgb(6);
        EXPECT_EQ(dz_host_block_get(handle, rgb.data(), 2), DZ_HOST_OK);
        return rgb;
    }
};

TEST_F(HostEditorUnderX, WaitsForOkAndTheBlockHoldsTheEditedColours) {
    const Map chequer = Open("CHEQUER");
    std::uint16_t handle = 0;
    ASSERT_EQ(dz_host_block_new(chequer.get(), &handle), DZ_HOST_OK);
    ASSERT_EQ(dz_host_block_set(handle, kBefore, 2), DZ_HOST_OK);
    dz_host_status status = DZ_HOST_FAILED;
    int code = -7;
    std::thread host(
        [&] { status = dz_host_edit(chequer.get(), handle, DZ_HOST_EDIT_WAIT, &code); });
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ClickOk(window);
    host.join();
    EXPECT_EQ(status, DZ_HOST_OK) << dz_host_error();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Colours(handle), AfterOk());
    EXPECT_TRUE(HasNoChild());
}

TEST_F(HostEditorUnderX, StartsWithoutWaitingAndLeavesNoChild) {
    const Map chequer = Open("CHEQUER");
    std::uint16_t handle = 0;
    ASSERT_EQ(dz_host_block_new(chequer.get(), &handle), DZ_HOST_OK);
    ASSERT_EQ(dz_host_block_set(handle, kBefore, 2), DZ_HOST_OK);
    int code = -7;
    ASSERT_EQ(dz_host_edit(chequer.get(), handle, 0, &code), DZ_HOST_OK) << dz_host_error();
    EXPECT_EQ(code, -7);  // nothing to say yet
    // Running, but no child of this process: the editor is another's to wait for.
    EXPECT_TRUE(HasNoChild());
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    const auto pid = RunProcess({"/usr/bin/xdotool", "getwindowpid", window});
    std::ifstream stat("/proc/" + Trim(pid.out) + "/stat");
    std::string field, parent;
    for (int i = 0; i < 4 && stat >> field; ++i) parent = field;
    EXPECT_NE(parent, std::to_string(getpid()));
    ClickOk(window);
    // Ok writes, then the editor ends: the block is watched until it holds the colours.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Colours(handle) != AfterOk() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Colours(handle), AfterOk());
    EXPECT_TRUE(HasNoChild());
}

}  // namespace
