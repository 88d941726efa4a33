// Blocks against another local user: an attacker who plants FIFOs, devices, folders, links and
// files at every name the block layer ever used in /dev/shm, fills that old handle space and
// makes 200 000 names there, cannot hang, starve, squat or slow a victim, and nothing the
// attacker made is touched. Without a runtime folder the victim's blocks live in the fallback
// folder on /dev/shm; if the attacker holds that name, the victim is told at once which folder
// is not safe and why. The two users are made by the test and removed after it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "globalmem_folder.h"
#include "support.h"

namespace fs = std::filesystem;
namespace gm = dz::globalmem;
using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::TestUser;

namespace {

// Something the attacker made, and what it looked like then.
struct Plant {
    std::string path;
    struct stat before {};
};

bool Unchanged(const Plant &p) {
    struct stat now {};
    return lstat(p.path.c_str(), &now) == 0 && now.st_ino == p.before.st_ino &&
           now.st_mode == p.before.st_mode && now.st_uid == p.before.st_uid &&
           now.st_size == p.before.st_size && now.st_mtim.tv_sec == p.before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == p.before.st_mtim.tv_nsec;
}

enum class Kind { kFifo, kFile, kFolder, kLink, kDevice };

// Makes `path` as `owner` would: world-open FIFOs, files and folders, links into the victim's
// reach, character devices (made by root for the attacker, who could not make one).
bool PlantAs(const TestUser &owner, const std::string &path, Kind kind, const std::string &target,
             std::vector<Plant> &plants) {
    int made = -1;
    switch (kind) {
        case Kind::kFifo:
            made = mkfifo(path.c_str(), 0666);
            break;
        case Kind::kFile:
            made = mknod(path.c_str(), S_IFREG | 0666, 0);
            break;
        case Kind::kFolder:
            made = mkdir(path.c_str(), 0777);
            break;
        case Kind::kLink:
            made = symlink(target.c_str(), path.c_str());
            break;
        case Kind::kDevice:
            made = mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));
            break;
    }
    if (made != 0) return false;
    // The umask took bits away; the attacker wants them all.
    if (kind != Kind::kLink) chmod(path.c_str(), kind == Kind::kFolder ? 0777 : 0666);
    if (lchown(path.c_str(), owner.uid(), owner.gid()) != 0) return false;
    Plant p{path, {}};
    lstat(path.c_str(), &p.before);
    plants.push_back(p);
    return true;
}

class HostileUsers : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0 || !testing_support::HasPrivateShm())
            GTEST_SKIP() << "needs root: it makes two users and runs on a private /dev/shm";
        victim_ = std::make_unique<TestUser>("victim");
        attacker_ = std::make_unique<TestUser>("attacker");
        if (!victim_->made() || !attacker_->made())
            GTEST_SKIP() << "useradd could not make the test's users";
        // The programs the users run, where either may read them whatever the build folder's
        // modes: a block_writer of their own on the private /dev/shm.
        bin_ = "/dev/shm/dz-users-bin";
        fs::create_directory(bin_);
        chmod(bin_.c_str(), 0755);
        block_writer_ = bin_ + "/block_writer";
        fs::copy_file(DZ_TEST_BIN_DIR "/block_writer", block_writer_,
                      fs::copy_options::overwrite_existing);
        chmod(block_writer_.c_str(), 0755);
        // The victim's own runtime folder, as a desktop session makes one.
        runtime_ = "/dev/shm/dz-victim-runtime";
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
        ASSERT_EQ(chown(runtime_.c_str(), victim_->uid(), victim_->gid()), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        for (const std::string &p : {bin_, runtime_, Fallback()}) {
            if (!p.empty()) fs::remove_all(p, ignored);
        }
        attacker_.reset();
        victim_.reset();
    }

    std::string Fallback() const {
        return victim_ ? gm::FolderPathFor(nullptr, victim_->uid()) : std::string();
    }

    std::unique_ptr<TestUser> victim_, attacker_;
    std::string bin_, block_writer_, runtime_;
};

TEST_F(HostileUsers, PlantedNamesInSharedMemoryNeitherHangNorStarveNorTouchTheVictim) {
    const std::string old_prefix = "/dev/shm/dozidadad-gm." + std::to_string(victim_->uid()) + ".";
    const std::string fallback = Fallback();
    std::vector<Plant> plants;
    plants.reserve(200'100);
    const Kind kinds[] = {Kind::kFifo, Kind::kFile, Kind::kFolder, Kind::kLink, Kind::kDevice};
    // Every number of the old handle space, and the token names, FIFOs first among them.
    for (unsigned h = 1; h <= 65535; ++h) {
        ASSERT_TRUE(
            PlantAs(*attacker_, old_prefix + std::to_string(h), kinds[h % 5], runtime_, plants))
            << h;
    }
    for (std::uint64_t token = 1; plants.size() < 200'000; ++token) {
        char name[64];
        std::snprintf(name, sizeof name, "owner.%016" PRIx64, token);
        ASSERT_TRUE(PlantAs(*attacker_, old_prefix + name,
                            token % 7 == 1 ? Kind::kFifo : Kind::kFile, "", plants));
    }
    // The fallback folder's neighbours.
    const std::string neighbours[] = {fallback + "0", fallback + ".new", fallback + "-",
                                      gm::FolderPathFor(nullptr, victim_->uid() + 1)};
    for (const std::string &n : neighbours)
        ASSERT_TRUE(PlantAs(*attacker_, n, Kind::kFifo, "", plants)) << n;

    ChildProcess host(victim_->As({"XDG_RUNTIME_DIR=" + runtime_}, {block_writer_, "hold", "100"}));
    std::vector<std::string> handles;
    for (std::string line = host.ReadLine(); line != "ready" && !line.empty();
         line = host.ReadLine())
        handles.push_back(line);
    ASSERT_EQ(handles.size(), 100u);
    // An editor-like second process of the victim opens each block by its number.
    for (const std::string &h : handles) {
        const auto r =
            RunProcess(victim_->As({"XDG_RUNTIME_DIR=" + runtime_}, {block_writer_, "read", h}));
        ASSERT_EQ(r.exit_code, 0) << h << ": " << r.err;
        const long base = 8 * std::stol(h);
        std::string expected;
        for (long v = 0; v < 6; ++v) expected += " " + std::to_string(base + v);
        EXPECT_EQ(r.out, expected + "\n") << h;
    }
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0);

    struct stat st {};
    ASSERT_EQ(lstat((runtime_ + "/dozidadad").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, victim_->uid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_NE(lstat(fallback.c_str(), &st), 0) << "the fallback was made though a folder was set";
    const auto changed =
        std::count_if(plants.begin(), plants.end(), [](const Plant &p) { return !Unchanged(p); });
    EXPECT_EQ(changed, 0) << "of " << plants.size() << " planted names";
    for (const Plant &p : plants) {
        if (S_ISDIR(p.before.st_mode))
            rmdir(p.path.c_str());
        else
            unlink(p.path.c_str());
    }
}

TEST_F(HostileUsers, TheFallbackFolderWorksAndATakenOneIsRefusedAtOnce) {
    const std::string fallback = Fallback();
    ChildProcess host(victim_->As({}, {block_writer_, "hold", "3"}));
    std::vector<std::string> handles;
    for (std::string line = host.ReadLine(); line != "ready" && !line.empty();
         line = host.ReadLine())
        handles.push_back(line);
    ASSERT_EQ(handles.size(), 3u);
    for (const std::string &h : handles) {
        const auto r = RunProcess(victim_->As({}, {block_writer_, "read", h}));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, 1 + std::to_string(8 * std::stol(h)).size()),
                  " " + std::to_string(8 * std::stol(h)));
    }
    // Without the same setting, a process of the victim does not meet those blocks.
    const auto elsewhere = RunProcess(
        victim_->As({"XDG_RUNTIME_DIR=" + runtime_}, {block_writer_, "read", handles[0]}));
    EXPECT_EQ(elsewhere.exit_code, 3);
    host.CloseInput();
    ASSERT_EQ(host.Wait(), 0);
    struct stat st {};
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, victim_->uid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    fs::remove_all(fallback);
    // The victim's folder behind its runtime folder, as the link below would lead into it.
    const std::string linked = runtime_ + "/dozidadad";
    struct stat linked_before {};
    ASSERT_EQ(lstat(linked.c_str(), &linked_before), 0);

    struct Case {
        Kind kind;
        const char *says;
    };
    const Case cases[] = {
        {Kind::kFolder, " belongs to another user; set XDG_RUNTIME_DIR"},
        {Kind::kFifo, " is not a folder; set XDG_RUNTIME_DIR"},
        {Kind::kDevice, " is not a folder; set XDG_RUNTIME_DIR"},
        {Kind::kFile, " is not a folder; set XDG_RUNTIME_DIR"},
        {Kind::kLink, " is a symbolic link; set XDG_RUNTIME_DIR"},
    };
    for (const Case &c : cases) {
        std::vector<Plant> plants;
        // The link leads into the victim's own block folder, which would pass every check.
        ASSERT_TRUE(PlantAs(*attacker_, fallback, c.kind, linked, plants));
        SCOPED_TRACE(c.says);
        const auto r = RunProcess(victim_->As({}, {block_writer_, "claim", "0"}));
        EXPECT_EQ(r.exit_code, 2) << "124 is a hang: " << r.err;
        EXPECT_EQ(r.err, "block_writer: " + fallback + c.says + "\n");
        EXPECT_TRUE(Unchanged(plants.front()));
        if (c.kind == Kind::kFolder)
            rmdir(fallback.c_str());
        else
            unlink(fallback.c_str());
    }
    struct stat linked_after {};
    ASSERT_EQ(lstat(linked.c_str(), &linked_after), 0);
    EXPECT_EQ(linked_after.st_mtim.tv_nsec, linked_before.st_mtim.tv_nsec)
        << "the link was followed";
}

// The editors and maphost, started on a folder that is not safe, say which and why in one line.
TEST_F(HostileUsers, TheEditorsAndMaphostNameAFolderThatIsNotSafe) {
    const std::string folder = runtime_ + "/dozidadad";
    ASSERT_EQ(chown(runtime_.c_str(), 0, 0), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), attacker_->uid(), attacker_->gid()), 0);
    const std::string says = folder + " belongs to another user";
    std::vector<std::vector<std::string>> programs = {
        {testing_support::kBinDir + "/maphost", "render", "SWIRLMAP", "-o", runtime_ + "/x.png"},
        {testing_support::kBinDir + "/maphost", "block", "7"},
    };
    for (const char *editor : {"TRIPICK.EXE", "DUOPICK.EXE"}) {
        const std::string path = testing_support::kBinDir + "/" + editor;
        if (fs::exists(path)) programs.push_back({path, "7"});
    }
    for (const auto &argv : programs) {
        SCOPED_TRACE(argv[0] + " " + argv[1]);
        const auto r =
            RunProcess(argv, {"XDG_RUNTIME_DIR=" + runtime_, "QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
