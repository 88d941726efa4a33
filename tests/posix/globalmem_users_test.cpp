// Blocks against another local user: an attacker who plants FIFOs, devices, folders, links and
// files at every name the block layer ever used in /dev/shm, fills that old handle space and
// makes 200 000 names there, cannot hang, starve, squat or slow a victim, and nothing the
// attacker made is touched. Without a runtime folder the victim's blocks live in the fallback
// folder on /dev/shm; if the attacker holds that name, the victim is told at once which folder
// is not safe and why; a folder below one that another user may write is refused too. Where the
// victim has a system runtime folder of its own (/run/user/<uid>, on a /run/user of the test's
// own), all its processes meet there whatever their XDG_RUNTIME_DIR; where it has none, or one
// not its own, a number that names no block is refused with the folder named. The two users
// are made by the test and removed after it.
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
#include <fstream>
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
        for (const char *program :
             {"maphost", "libdozidadad-host.so.1", "libdozidadad-blocks.so.1", "DUOPICK.EXE"}) {
            const std::string from = testing_support::kBinDir + "/" + program;
            if (!fs::exists(from)) continue;
            fs::copy_file(from, bin_ + "/" + program, fs::copy_options::overwrite_existing);
            chmod((bin_ + "/" + program).c_str(), 0755);
        }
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

// The victim's programs that open a block by its number: block_writer, maphost and DUOPICK
// (when built; it edits the six values block_writer's blocks hold), each as a command line for
// `handle`.
std::vector<std::vector<std::string>> ByNumber(const std::string &bin, const std::string &handle) {
    std::vector<std::vector<std::string>> programs = {{bin + "/block_writer", "read", handle},
                                                      {bin + "/maphost", "block", handle}};
    if (fs::exists(bin + "/DUOPICK.EXE")) programs.push_back({bin + "/DUOPICK.EXE", handle});
    return programs;
}

// Whether /run/user is the tmpfs tests/posix/in_private_shm.sh mounted for this test, never the
// machine's own.
bool PrivateRunUser() {
    const char *flag = std::getenv("DZ_PRIVATE_RUN_USER");
    if (flag == nullptr || std::string(flag) != "1") return false;
    std::ifstream mounts("/proc/self/mounts");
    std::string mounted = "no /proc";
    for (std::string line; std::getline(mounts, line);) {
        if (line.find(" /run/user ") != std::string::npos) mounted = line;  // the last one counts
    }
    return mounted.starts_with("dz-test-run-user /run/user tmpfs ");
}

// With a /run/user of the test's own (tests/posix/in_private_shm.sh), where system runtime folders
// for the test's users can be made.
class SystemRuntimeFolders : public HostileUsers {
  protected:
    void SetUp() override {
        if (!PrivateRunUser())
            GTEST_SKIP() << "needs root and a /run/user: it runs on a private /run/user";
        HostileUsers::SetUp();
        if (IsSkipped()) return;
        system_ = "/run/user/" + std::to_string(victim_->uid());
    }
    void TearDown() override {
        if (!system_.empty()) {
            std::error_code ignored;
            chmod("/run/user", 0755);
            fs::remove_all(system_, ignored);
        }
        HostileUsers::TearDown();
    }

    // The victim's environment for its programs: none of its own but what is given.
    std::vector<std::string> Env(const std::vector<std::string> &more) const {
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "LD_LIBRARY_PATH=" + bin_};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }

    std::string system_;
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

// Where the victim has a system runtime folder of its own, every process of the victim keeps its
// blocks there, whatever XDG_RUNTIME_DIR says: a host with it set and programs with it unset or
// set elsewhere meet.
TEST_F(SystemRuntimeFolders, ProcessesOfTheUserMeetInItWhateverTheirEnvironment) {
    ASSERT_EQ(mkdir(system_.c_str(), 0700), 0);
    ASSERT_EQ(chown(system_.c_str(), victim_->uid(), victim_->gid()), 0);
    ChildProcess host(victim_->As(Env({"XDG_RUNTIME_DIR=" + runtime_}), {block_writer_, "hold"}));
    const std::string held = host.ReadLine();
    ASSERT_EQ(host.ReadLine(), "ready");
    std::string values;
    for (long v = 0; v < 6; ++v) values += " " + std::to_string(8 * std::stol(held) + v);

    const std::vector<std::vector<std::string>> environments = {
        {}, {"XDG_RUNTIME_DIR=" + runtime_}, {"XDG_RUNTIME_DIR=/dev/shm/dz-elsewhere"}};
    for (const auto &env : environments) {
        for (auto argv : ByNumber(bin_, held)) {
            const bool editor = argv[0].ends_with("DUOPICK.EXE");
            SCOPED_TRACE(argv[0] + (env.empty() ? " without XDG_RUNTIME_DIR" : " with " + env[0]));
            if (editor) argv.insert(argv.begin(), {"/usr/bin/timeout", "-s", "TERM", "1.5"});
            const auto r = RunProcess(victim_->As(Env(env), argv));
            if (editor) {
                // It found the block and stays up, showing it.
                EXPECT_EQ(r.exit_code, 124) << r.err;
            } else {
                EXPECT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(r.out.substr(r.out.starts_with(' ') ? 1 : 0), values.substr(1) + "\n");
            }
        }
    }
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0);
    struct stat st {};
    ASSERT_EQ(lstat((system_ + "/dozidadad").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, victim_->uid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_NE(lstat((runtime_ + "/dozidadad").c_str(), &st), 0) << "XDG_RUNTIME_DIR was used";
    const std::string fallback = "/dev/shm/dozidadad-" + std::to_string(victim_->uid());
    EXPECT_NE(lstat(fallback.c_str(), &st), 0) << "the fallback was made";
}

// A system runtime folder that is not the victim's own is not used: the host with
// XDG_RUNTIME_DIR and programs without it then keep their blocks in different folders, and the
// line that says a number names no block names the folder it looked in.
TEST_F(SystemRuntimeFolders, OneNotTheUsersOwnIsPassedByAndTheNoBlockLineNamesTheFolder) {
    enum class Stands { kNothing, kFolder, kLink };  // at /run/user/<uid>
    struct Case {
        const char *what;
        Stands stands;
        bool victims;     // the folder's owner is the victim (else the attacker)
        mode_t mode;      // the folder's mode
        mode_t run_user;  // the mode of /run/user
    };
    const Case cases[] = {
        {"absent", Stands::kNothing, true, 0, 0755},
        {"another user's", Stands::kFolder, false, 0700, 0755},
        {"writable by others", Stands::kFolder, true, 0777, 0755},
        {"a link to the victim's folder", Stands::kLink, true, 0, 0755},
        {"in a /run/user that others may write", Stands::kFolder, true, 0700, 0777},
    };
    const std::string fallback = Fallback();
    ASSERT_EQ(fallback, "/dev/shm/dozidadad-" + std::to_string(victim_->uid()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stands == Stands::kFolder) {
            ASSERT_EQ(mkdir(system_.c_str(), 0700), 0);
            ASSERT_EQ(chmod(system_.c_str(), c.mode), 0);
            const uid_t owner = c.victims ? victim_->uid() : attacker_->uid();
            ASSERT_EQ(chown(system_.c_str(), owner, victim_->gid()), 0);
        } else if (c.stands == Stands::kLink) {
            ASSERT_EQ(symlink(runtime_.c_str(), system_.c_str()), 0);
        }
        ASSERT_EQ(chmod("/run/user", c.run_user), 0);

        ChildProcess host(
            victim_->As(Env({"XDG_RUNTIME_DIR=" + runtime_}), {block_writer_, "hold"}));
        const std::string held = host.ReadLine();
        ASSERT_EQ(host.ReadLine(), "ready");
        for (const auto &argv : ByNumber(bin_, held)) {
            SCOPED_TRACE(argv[0]);
            const auto r = RunProcess(victim_->As(Env({}), argv));
            const std::string where = " (blocks of this user are in " + fallback + ")\n";
            if (argv[0].ends_with("block_writer")) {
                EXPECT_EQ(r.exit_code, 3) << "met the host's block: " << r.out;
            } else if (argv[0].ends_with("maphost")) {
                EXPECT_EQ(r.exit_code, 1);
                EXPECT_EQ(r.err, "maphost: no block " + held + " that this user can open" + where);
            } else {
                EXPECT_EQ(r.exit_code, 1);
                const std::string says =
                    "there is no parameter block " + held + " that this user may open" + where;
                EXPECT_TRUE(r.err.ends_with(says)) << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            }
        }
        host.CloseInput();
        EXPECT_EQ(host.Wait(), 0);
        struct stat st {};
        EXPECT_EQ(lstat((runtime_ + "/dozidadad").c_str(), &st), 0) << "the host's folder";
        std::error_code ignored;
        fs::remove(system_, ignored);
        fs::remove_all(fallback, ignored);
        fs::remove_all(runtime_ + "/dozidadad", ignored);
    }
}

// A block folder below a folder that another user may write, and so could rename it aside
// while the victim's processes look it up by its path, is refused: block_writer, maphost and
// the editor say which folder and why in one line. A sticky folder (like /tmp) lets nobody
// rename what is not theirs, and is fine.
TEST_F(HostileUsers, AFolderAnotherUserCouldMoveAsideIsRefusedWithItsLine) {
    const std::string open = "/dev/shm/dz-open-parent";
    const std::string runtime = open + "/runtime";
    const std::string folder = runtime + "/dozidadad";
    struct Case {
        const char *what;
        uid_t parent_owner;
        gid_t parent_group;
        mode_t parent_mode, runtime_mode;
        std::string says;  // empty: the folder is used
    };
    const std::string moved = folder + " can be moved aside by another user: ";
    const Case cases[] = {
        {"a parent writable by all", 0, 0, 0777, 0700,
         moved + open + " is writable by other users"},
        {"a parent of another user", attacker_->uid(), attacker_->gid(), 0755, 0700,
         moved + open + " belongs to another user"},
        {"a parent writable by another user's group", 0, attacker_->gid(), 0775, 0700,
         moved + open + " is writable by other users"},
        {"a runtime folder writable by all", 0, 0, 0755, 0777,
         moved + runtime + " is writable by other users"},
        {"a sticky parent writable by all", 0, 0, 01777, 0700, ""},
        {"a sticky runtime folder writable by all", 0, 0, 0755, 01777, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        ASSERT_EQ(chown(runtime.c_str(), victim_->uid(), victim_->gid()), 0);
        ASSERT_EQ(chmod(runtime.c_str(), c.runtime_mode), 0);
        ASSERT_EQ(chown(open.c_str(), c.parent_owner, c.parent_group), 0);
        ASSERT_EQ(chmod(open.c_str(), c.parent_mode), 0);
        const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime,
                                           "QT_QPA_PLATFORM=offscreen", "LD_LIBRARY_PATH=" + bin_};

        const auto claimed = RunProcess(victim_->As(env, {block_writer_, "claim", "0"}));
        if (c.says.empty()) {
            EXPECT_EQ(claimed.exit_code, 0) << claimed.err;
            struct stat st {};
            EXPECT_EQ(lstat(folder.c_str(), &st), 0);
        } else {
            EXPECT_EQ(claimed.exit_code, 2);
            EXPECT_EQ(claimed.err, "block_writer: " + c.says + "\n");
            std::vector<std::vector<std::string>> programs = {{bin_ + "/maphost", "block", "7"}};
            if (fs::exists(bin_ + "/DUOPICK.EXE")) programs.push_back({bin_ + "/DUOPICK.EXE", "7"});
            for (const auto &argv : programs) {
                SCOPED_TRACE(argv[0]);
                const auto r = RunProcess(victim_->As(env, argv));
                EXPECT_EQ(r.exit_code, 1);
                EXPECT_TRUE(r.err.ends_with(c.says + "\n")) << r.err;
                // Qt warns of its own about a runtime folder others may write.
                std::string ours = r.err;
                if (ours.starts_with("QStandardPaths: ")) ours.erase(0, ours.find('\n') + 1);
                EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 1) << r.err;
            }
            struct stat st {};
            EXPECT_NE(lstat(folder.c_str(), &st), 0) << "the refused folder was made";
        }
        fs::remove_all(open);
    }
}

}  // namespace
