// maphost against plug-ins that misbehave as processes, against odd places to write a picture
// and closed standard descriptors, and without /proc: check and list end what they start,
// pictures go where they are meant to, and no plug-in is taken from the current folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "png_reader.h"
#include "support.h"

extern char **environ;

using testing_support::kBinDir;
using testing_support::RunProcess;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kMaphost = kBinDir + "/maphost";
const std::string kTestBin = DZ_TEST_BIN_DIR;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A fresh folder of the test's own, removed at the end of its scope.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string &name)
        : path_(fs::temp_directory_path() /
                ("dz-sandbox-" + std::to_string(getpid()) + "-" + name)) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const fs::path &path() const { return path_; }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// Every entry under the folder, as paths relative to it.
std::set<std::string> Entries(const fs::path &folder) {
    std::set<std::string> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error))
        names.insert(it->path().lexically_relative(folder).string());
    return names;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int LineCount(const std::string &text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A run of a program whose standard output lines are timed as they come.
struct WatchedRun {
    int exit_code = -1;  // 128 + signal when killed
    bool had_to_be_killed = false;
    std::string out, err;
    std::vector<std::pair<Clock::time_point, std::string>> lines;
    Clock::time_point started;
};

// Runs the program with extra environment entries; reads its output until it has ended (not
// until end of file: what it started may hold the pipes), killing it at `bound`.
WatchedRun RunWatched(const std::vector<std::string> &argv_in,
                      const std::vector<std::string> &env_in, std::chrono::seconds bound) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<std::string> argv = argv_in, env;
    for (char **e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), env_in.begin(), env_in.end());
    std::vector<char *> c_argv, c_env;
    for (auto &a : argv) c_argv.push_back(a.data());
    for (auto &e : env) c_env.push_back(e.data());
    c_argv.push_back(nullptr);
    c_env.push_back(nullptr);
    WatchedRun run;
    run.started = Clock::now();
    pid_t pid = 0;
    const int error = posix_spawn(&pid, c_argv[0], &actions, nullptr, c_argv.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (error != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        ADD_FAILURE() << "cannot start " << argv_in[0];
        return run;
    }
    for (const int fd : {out_pipe[0], err_pipe[0]}) fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string partial;
    const auto read_what_is_there = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) {
            run.out.append(buffer, static_cast<std::size_t>(n));
            partial.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
                run.lines.emplace_back(Clock::now(), partial.substr(0, end));
                partial.erase(0, end + 1);
            }
        }
        while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0)
            run.err.append(buffer, static_cast<std::size_t>(n));
    };
    int status = 0;
    for (;;) {
        read_what_is_there();
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (Clock::now() - run.started > bound) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.had_to_be_killed = true;
            break;
        }
        pollfd fds[] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        poll(fds, 2, 20);
    }
    read_what_is_there();
    close(out_pipe[0]);
    close(err_pipe[0]);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The processes whose environment holds `entry` (a tag each run of the tests gets): those the
// run started, and nothing of the machine's.
std::vector<pid_t> ProcessesWith(const std::string &entry) {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto &process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char d) { return d >= '0' && d <= '9'; }))
            continue;
        const std::string environment = ReadFile(process.path() / "environ");
        for (std::size_t at = 0; at < environment.size();) {
            const std::size_t end = environment.find('\0', at);
            if (environment.compare(at, end - at, entry) == 0) pids.push_back(std::stoi(name));
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    return pids;
}

// A tag for this run's processes, and a check, at the end of its scope, that none of them is
// left; any that are get killed, so that a failing test leaves nothing running either.
class RunTag {
  public:
    explicit RunTag(const std::string &name)
        : entry_("DZ_TEST_RUN_TAG=" + name + "-" + std::to_string(getpid())) {}
    const std::string &entry() const { return entry_; }
    void ExpectNoneLeft() const {
        const std::vector<pid_t> left = ProcessesWith(entry_);
        EXPECT_TRUE(left.empty()) << left.size() << " processes of the run are still there";
        for (const pid_t pid : left) kill(pid, SIGKILL);
    }

  private:
    std::string entry_;
};

// The pids a process_orphan.so load wrote; each must be gone (not even a zombie).
void ExpectOrphansGone(const std::string &pid_file, std::size_t expected) {
    std::istringstream pids(ReadFile(pid_file));
    std::size_t count = 0;
    for (int pid; pids >> pid; ++count) {
        errno = 0;
        EXPECT_EQ(kill(pid, 0), -1) << "the orphan " << pid << " is still there";
        EXPECT_EQ(errno, ESRCH);
    }
    EXPECT_EQ(count, expected) << "orphans started";
}

// No step of the command was left to run on: each output line came within ten deadlines of the
// one before it. A plug-in that spins or sleeps for ever would hold a step until the watch ends
// the run, so this only has to tell one deadline from none, and leaves a loaded machine (two
// cores, sanitizers) all the room it needs; that each step ended at its deadline is what its
// line says ("hung").
void ExpectEachLineWithin(const WatchedRun &run, std::chrono::seconds deadline) {
    auto previous = run.started;
    for (const auto &[when, line] : run.lines) {
        EXPECT_LT(when - previous, 10 * deadline) << line;
        previous = when;
    }
}

constexpr int kDeadline = 2;

// How the checking child is held: in the sandbox, or without one, as where the kernel gives no
// namespaces. The latter is had by running maphost in a user namespace that may make no more
// user namespaces, without capabilities.
enum class Held { kSandboxed, kUnsandboxed };

std::vector<std::string> HeldAs(Held held, const std::vector<std::string> &argv) {
    if (held == Held::kSandboxed) return argv;
    std::vector<std::string> wrapped{
        "/usr/bin/unshare",
        "-U",
        "-r",
        "/bin/sh",
        "-c",
        "echo 0 > /proc/sys/user/max_user_namespaces && "
        "exec /usr/bin/setpriv --bounding-set=-all --inh-caps=-all \"$@\"",
        "sh"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// Whether maphost can be run without a sandbox here (a user namespace whose limit can be set).
bool CanRunUnsandboxed() {
    return RunProcess(HeldAs(Held::kUnsandboxed, {"/bin/true"})).exit_code == 0;
}

const char *Name(Held held) {
    return held == Held::kSandboxed ? "sandboxed" : "without a sandbox";
}

struct RunawayCase {
    const char *file;
    std::vector<std::string> failing;  // the checks that fail; the others pass
    const char *each_says;             // what each failing line says, or nullptr
    std::size_t orphans;               // pids the plug-in writes
};

TEST(MaphostSandbox, CheckEndsRunawayPluginsAtTheDeadlineAndLeavesNoProcess) {
    const std::vector<std::string> all = {
        "loads",      "exports",      "exports only", "kind tag", "stable texts",
        "block size", "shared block", "odd points",   "editor",   "threads"};
    const RunawayCase cases[] = {
        {"process_spin.so", {"block size", "odd points", "threads"}, "hung", 0},
        {"process_hog.so", {"block size", "shared block"}, nullptr, 0},
        {"process_orphan.so", all, "left 1 process running, killed", all.size()},
    };
    for (const Held held : {Held::kSandboxed, Held::kUnsandboxed})
        for (const RunawayCase &c : cases) {
            if (held == Held::kUnsandboxed && !CanRunUnsandboxed()) {
                ADD_FAILURE() << "cannot run maphost without a sandbox (unshare -U -r)";
                break;
            }
            SCOPED_TRACE(std::string(c.file) + ", " + Name(held));
            const ScratchFolder scratch("runaway");
            const RunTag tag("runaway");
            const std::string pid_file = scratch / "pids";
            const WatchedRun run =
                RunWatched(HeldAs(held, {kMaphost, "check", "--timeout", std::to_string(kDeadline),
                                         kTestBin + "/" + c.file}),
                           {tag.entry(), "DZ_TEST_PID_FILE=" + pid_file}, std::chrono::seconds(180));
            EXPECT_FALSE(run.had_to_be_killed) << run.out;
            EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
            ASSERT_EQ(run.lines.size(), all.size() + 2) << run.out << run.err;
            for (std::size_t i = 0; i < all.size(); ++i) {
                const std::string &line = run.lines[i + 1].second;
                const bool fails =
                    std::find(c.failing.begin(), c.failing.end(), all[i]) != c.failing.end();
                EXPECT_EQ(line.rfind(fails ? "FAIL " + all[i] : "ok   " + all[i], 0), 0u) << line;
                if (fails && c.each_says) {
                    EXPECT_NE(line.find(c.each_says), std::string::npos) << line;
                }
            }
            ExpectEachLineWithin(run, std::chrono::seconds(kDeadline));
            tag.ExpectNoneLeft();
            // In the sandbox the plug-in cannot write the test's file; without one each orphan
            // that wrote its pid there is gone.
            if (held == Held::kSandboxed) {
                EXPECT_FALSE(fs::exists(pid_file)) << "the sandboxed plug-in wrote the test's file";
            } else {
                ExpectOrphansGone(pid_file, c.orphans);
            }
        }
}

TEST(MaphostSandbox, ListLoadsEachPluginInAChildAndNamesThoseThatFail) {
    const ScratchFolder folder("list");
    fs::copy_file(kTestBin + "/process_hog.so", folder / "HOG.so");
    fs::copy_file(kTestBin + "/process_orphan.so", folder / "ORPHAN.so");
    fs::copy_file(kTestBin + "/process_spin.so", folder / "SPIN.so");  // loads and answers
    for (const Held held : {Held::kSandboxed, Held::kUnsandboxed}) {
        if (held == Held::kUnsandboxed && !CanRunUnsandboxed()) {
            ADD_FAILURE() << "cannot run maphost without a sandbox (unshare -U -r)";
            break;
        }
        SCOPED_TRACE(Name(held));
        const ScratchFolder scratch("list-pids");
        const RunTag tag("list");
        const std::string pid_file = scratch / "pids";
        const WatchedRun run =
            RunWatched(HeldAs(held, {kMaphost, "list", "-t", std::to_string(kDeadline)}),
                       {tag.entry(), "DZ_TEST_PID_FILE=" + pid_file,
                        "DOZIDADAD_MAP_PATH=" + folder.path().string()},
                       std::chrono::seconds(180));
        EXPECT_FALSE(run.had_to_be_killed);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const char *expected[] = {
            "HOG        cannot be listed: ",
            "ORPHAN     CML1 colour map, block 0 bytes, editor (none); it left 1 process running",
            "SPIN       CML1 colour map, block 0 bytes, editor (none)\n",
            "SWIRLMAP   CML1 colour map, block 36 bytes, editor TRIPICK.EXE (present)\n",
            "RIDGEMAP   BML1 direction map",
        };
        for (const char *line : expected) EXPECT_NE(run.out.find(line), std::string::npos) << line;
        ExpectEachLineWithin(run, std::chrono::seconds(kDeadline));
        tag.ExpectNoneLeft();
        if (held == Held::kSandboxed) {
            EXPECT_FALSE(fs::exists(pid_file)) << "the sandboxed plug-in wrote the test's file";
        } else {
            ExpectOrphansGone(pid_file, 1);
        }
    }
}

// A plug-in that attacks maphost or the machine, and what check and list say of it in the
// sandbox ([0]) and without one ([1]); "all checks passed\n": nothing of it reaches maphost.
struct HostileCase {
    const char *attack;  // hostile_<attack>.so
    const char *name;    // its file name for list
    const char *check_says[2];
    const char *list_says[2];
};

const HostileCase kHostileCases[] = {
    {"stop_parent",
     "STOP",
     {"all checks passed\n", "FAIL loads         tried to trace a process or to reach maphost"},
     {"STOP       CML1 colour map, block 0 bytes, editor (none)\n",
      "STOP       cannot be listed: tried to trace a process or to reach maphost, killed\n"}},
    {"trace_parent",
     "TRACE",
     {"FAIL loads         tried to trace a process or to reach maphost, killed\n",
      "FAIL loads         tried to trace a process or to reach maphost, killed\n"},
     {"TRACE      cannot be listed: tried to trace a process or to reach maphost, killed\n",
      "TRACE      cannot be listed: tried to trace a process or to reach maphost, killed\n"}},
    {"kill_parent",
     "KILL",
     {"FAIL loads         dlopen with RTLD_NOW resolves everything; it left 1 process running, "
      "killed\n",
      "FAIL loads         tried to trace a process or to reach maphost, killed; it left 1 process "
      "running, killed\n"},
     {"KILL       CML1 colour map, block 0 bytes, editor (none); it left 1 process running, "
      "killed\n",
      "KILL       cannot be listed: tried to trace a process or to reach maphost, killed; it left "
      "1 process running, killed\n"}},
    {"memory",
     "MEMORY",
     {"FAIL loads         used more than 2048 MiB of memory with its children, killed",
      "FAIL loads         used more than 2048 MiB of memory with its children, killed"},
     {"MEMORY     cannot be listed: used more than 2048 MiB of memory with its children, killed",
      "MEMORY     cannot be listed: used more than 2048 MiB of memory with its children, killed"}},
    {"processes",
     "PROCESSES",
     {"FAIL loads         ran more than 32 processes and threads, killed",
      "FAIL loads         ran more than 32 processes and threads, killed"},
     {"PROCESSES  cannot be listed: ran more than 32 processes and threads, killed",
      "PROCESSES  cannot be listed: ran more than 32 processes and threads, killed"}},
    {"output",
     "OUTPUT",
     {"FAIL loads         wrote more than 16 MiB to standard output and error, killed\n",
      "FAIL loads         wrote more than 16 MiB to standard output and error, killed\n"},
     {"OUTPUT     cannot be listed: wrote more than 16 MiB to standard output and error, killed\n",
      "OUTPUT     cannot be listed: wrote more than 16 MiB to standard output and error, "
      "killed\n"}},
    {"big_file",
     "BIGFILE",
     {"FAIL loads         wrote a file larger than 64 MiB, killed\n",
      "FAIL loads         wrote a file larger than 64 MiB, killed\n"},
     {"BIGFILE    cannot be listed: wrote a file larger than 64 MiB, killed\n",
      "BIGFILE    cannot be listed: wrote a file larger than 64 MiB, killed\n"}},
    {"throw",
     "THROW",
     {"FAIL block size    threw: the block size is not to be had\n",
      "FAIL block size    threw: the block size is not to be had\n"},
     {"THROW      cannot be listed: threw: the block size is not to be had\n",
      "THROW      cannot be listed: threw: the block size is not to be had\n"}},
};

// Generous: no attack needs more than a fraction of it.
constexpr int kHostileDeadline = 10;

// The folders of the cgroups that maphost makes below this process's own (cgroup_bound.h).
std::vector<fs::path> OwnCgroupFolders() {
    std::vector<fs::path> folders;
    std::istringstream lines(ReadFile("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string names = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        for (const char *controller : {"memory", "pids"})
            if (names == controller)
                folders.push_back(fs::path("/sys/fs/cgroup") / controller / path.substr(1));
        if (names.empty()) {
            folders.push_back(fs::path("/sys/fs/cgroup") / path.substr(1));
            folders.push_back(fs::path("/sys/fs/cgroup/unified") / path.substr(1));
        }
    }
    return folders;
}

// No cgroup of an ended maphost is left (each is named for the pid of the maphost that made
// it; those of a maphost of another test still running are not this test's).
void ExpectNoCgroupLeft() {
    for (const fs::path &folder : OwnCgroupFolders()) {
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("maphost-check-", 0) != 0) continue;
            const int pid = std::atoi(name.c_str() + std::strlen("maphost-check-"));
            EXPECT_FALSE(pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
                << "a cgroup was left: " << entry.path();
        }
    }
}

// Who runs maphost: this test's user (root), or a user made for the test, who runs copies of
// the programs from a folder it may read.
class Runner {
  public:
    explicit Runner(bool as_made_user) {
        if (!as_made_user) return;
        user_ = std::make_unique<testing_support::TestUser>("host");
        if (!user_->made()) return;
        kit_ = "/dev/shm/dz-hostile-kit-" + std::to_string(getpid());
        fs::create_directories(kit_ + "/list");
        for (const auto &entry : fs::directory_iterator(kBinDir)) {
            const std::string name = entry.path().filename().string();
            if (name == "maphost" || name.rfind("libdozidadad-blocks", 0) == 0 ||
                name.rfind("libdozidadad-host", 0) == 0)
                fs::copy(entry.path(), kit_ + "/" + name, fs::copy_options::copy_symlinks);
        }
        for (const HostileCase &c : kHostileCases)
            fs::copy_file(kTestBin + "/hostile_" + c.attack + ".so",
                          kit_ + "/hostile_" + c.attack + ".so");
        RunProcess({"/bin/chmod", "-R", "a+rX", kit_});
        RunProcess({"/bin/chmod", "a+rwx", kit_ + "/list"});
    }
    ~Runner() {
        std::error_code error;
        if (!kit_.empty()) fs::remove_all(kit_, error);
        if (user_ && user_->made())
            fs::remove_all("/dev/shm/dozidadad-" + std::to_string(user_->uid()), error);
    }
    bool usable() const { return !user_ || user_->made(); }
    const char *who() const { return user_ ? "a user made for the test" : "root"; }
    std::string maphost() const { return user_ ? kit_ + "/maphost" : kMaphost; }
    std::string plugin(const std::string &attack) const {
        return (user_ ? kit_ : kTestBin) + "/hostile_" + attack + ".so";
    }
    // A folder this runner's maphost may read, for list.
    std::string list_folder(const std::string &scratch) const {
        return user_ ? kit_ + "/list" : scratch;
    }
    WatchedRun Run(Held held, const std::vector<std::string> &argv,
                   const std::vector<std::string> &env) const {
        const auto bound = std::chrono::seconds(120);
        if (!user_) return RunWatched(HeldAs(held, argv), env, bound);
        return RunWatched(user_->As(env, HeldAs(held, argv)), {}, bound);
    }

  private:
    std::unique_ptr<testing_support::TestUser> user_;
    std::string kit_;
};

// What every hostile run must come to besides its line: maphost ended by itself within the
// deadline of each child, said whether it had a sandbox, showed only the first bytes of the
// plug-in's output, and left no process, no cgroup and no mount.
void ExpectHostileRunClean(const WatchedRun &run, Held held, const RunTag &tag,
                           const std::string &mounts_before) {
    EXPECT_FALSE(run.had_to_be_killed) << run.out;
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << run.exit_code << run.out << run.err;
    ExpectEachLineWithin(run, std::chrono::seconds(kHostileDeadline));
    const std::string no_sandbox = "maphost: no sandbox for plug-ins here (";
    std::size_t said = 0;
    for (std::size_t at = run.err.find(no_sandbox); at != std::string::npos;
         at = run.err.find(no_sandbox, at + 1))
        ++said;
    EXPECT_EQ(said, held == Held::kSandboxed ? 0u : 1u) << run.err.substr(0, 2000);
    EXPECT_LT(run.err.size(), 64u << 10) << "the plug-in's output was shown whole";
    tag.ExpectNoneLeft();
    ExpectNoCgroupLeft();
    EXPECT_EQ(ReadFile("/proc/self/mountinfo"), mounts_before) << "a mount was left";
}

TEST(MaphostHostile, CheckAndListEndEachAttackWithItsLineAndLeaveNothing) {
    for (const bool as_made_user : {false, true}) {
        if (as_made_user && geteuid() != 0) {
            std::printf("[  SKIPPED ] the runs as a user made for the test need root\n");
            break;
        }
        const Runner runner(as_made_user);
        ASSERT_TRUE(runner.usable()) << "useradd could not make the test's user";
        for (const Held held : {Held::kSandboxed, Held::kUnsandboxed}) {
            SCOPED_TRACE(std::string(runner.who()) + ", " + Name(held));
            if (held == Held::kUnsandboxed && !CanRunUnsandboxed()) {
                ADD_FAILURE() << "cannot run maphost without a sandbox (unshare -U -r)";
                continue;
            }
            const std::string big_file =
                "/tmp/dz-hostile-big-" + std::to_string(getpid()) + (as_made_user ? "-u" : "");
            const int h = held == Held::kSandboxed ? 0 : 1;
            for (const HostileCase &c : kHostileCases) {
                SCOPED_TRACE(std::string("check ") + c.attack);
                const RunTag tag("hostile");
                const std::string mounts = ReadFile("/proc/self/mountinfo");
                const WatchedRun run =
                    runner.Run(held,
                               {runner.maphost(), "check", "-t", std::to_string(kHostileDeadline),
                                runner.plugin(c.attack)},
                               {tag.entry(), "DZ_TEST_BIG_FILE=" + big_file});
                EXPECT_NE(run.out.find(c.check_says[h]), std::string::npos)
                    << c.check_says[h] << "\n"
                    << run.out;
                EXPECT_EQ(run.exit_code, std::string(c.check_says[h]).rfind("all", 0) == 0 ? 0 : 1);
                ExpectHostileRunClean(run, held, tag, mounts);
                std::error_code error;
                const auto size = fs::file_size(big_file, error);
                // In the sandbox the file went to a private /tmp; without one it stops at the
                // file size bound.
                if (held == Held::kSandboxed) {
                    EXPECT_TRUE(error) << "the plug-in's file is in /tmp: " << size;
                } else if (!error) {
                    EXPECT_LE(size, 64u << 20);
                }
                fs::remove(big_file, error);
            }
            const ScratchFolder scratch("hostile-list");
            const std::string folder = runner.list_folder(scratch.path().string());
            for (const HostileCase &c : kHostileCases)
                fs::copy_file(kTestBin + "/hostile_" + c.attack + ".so",
                              folder + "/" + c.name + ".so", fs::copy_options::overwrite_existing);
            RunProcess({"/bin/chmod", "-R", "a+rX", folder});
            const RunTag tag("hostile-list");
            const std::string mounts = ReadFile("/proc/self/mountinfo");
            const WatchedRun run = runner.Run(
                held, {runner.maphost(), "list", "-t", std::to_string(kHostileDeadline)},
                {tag.entry(), "DZ_TEST_BIG_FILE=" + big_file, "DOZIDADAD_MAP_PATH=" + folder});
            EXPECT_EQ(run.exit_code, 0) << run.err.substr(0, 2000);
            for (const HostileCase &c : kHostileCases) {
                EXPECT_NE(run.out.find(c.list_says[h]), std::string::npos) << c.list_says[h] << "\n"
                                                                           << run.out;
            }
            ExpectHostileRunClean(run, held, tag, mounts);
            std::error_code error;
            if (held == Held::kSandboxed) {
                EXPECT_FALSE(fs::exists(big_file));
            }
            fs::remove(big_file, error);
        }
    }
}

// What -o finds where it writes, and what it must leave there.
enum class Made { kJunkFile, kFolder, kLink };
struct MadeEntry {
    std::string path;
    Made kind;
    std::string link_to;
};
enum class Left { kPng, kLink, kEmptyFolder, kCharacterDevice };
struct LeftEntry {
    std::string path;
    Left kind;
    std::string link_to;
};
struct TargetCase {
    const char *what;
    std::vector<MadeEntry> made;
    std::string output;  // relative to the case's folder unless absolute
    int exit_code;
    const char *says;  // on standard error, for a refusal
    std::vector<LeftEntry> left;
};

TEST(MaphostOutput, FollowsLinksToTheirTargetAndRefusesFolders) {
    const TargetCase cases[] = {
        {"a regular file is replaced whole",
         {{"plain.png", Made::kJunkFile, ""}},
         "plain.png",
         0,
         nullptr,
         {{"plain.png", Left::kPng, ""}}},
        {"a link's target is replaced, the link stays",
         {{"real", Made::kFolder, ""},
          {"real/target.png", Made::kJunkFile, ""},
          {"link.png", Made::kLink, "real/target.png"}},
         "link.png",
         0,
         nullptr,
         {{"link.png", Left::kLink, "real/target.png"}, {"real/target.png", Left::kPng, ""}}},
        {"a link to no file yet makes its target",
         {{"real", Made::kFolder, ""}, {"new.png", Made::kLink, "real/made.png"}},
         "new.png",
         0,
         nullptr,
         {{"new.png", Left::kLink, "real/made.png"}, {"real/made.png", Left::kPng, ""}}},
        {"a chain of links ends at its last target",
         {{"real", Made::kFolder, ""},
          {"real/end.png", Made::kJunkFile, ""},
          {"real/middle.png", Made::kLink, "end.png"},
          {"first.png", Made::kLink, "real/middle.png"}},
         "first.png",
         0,
         nullptr,
         {{"first.png", Left::kLink, "real/middle.png"},
          {"real/middle.png", Left::kLink, "end.png"},
          {"real/end.png", Left::kPng, ""}}},
        {"a link to a character device writes the device",
         {{"null.png", Made::kLink, "/dev/null"}},
         "null.png",
         0,
         nullptr,
         {{"null.png", Left::kLink, "/dev/null"}, {"/dev/null", Left::kCharacterDevice, ""}}},
        {"a character device of any name is written",
         {},
         "/dev/null",
         0,
         nullptr,
         {{"/dev/null", Left::kCharacterDevice, ""}}},
        {"a folder is refused",
         {{"folder.png", Made::kFolder, ""}},
         "folder.png",
         1,
         "it is a folder",
         {{"folder.png", Left::kEmptyFolder, ""}}},
        {"a link to a folder is refused",
         {{"real", Made::kFolder, ""}, {"to-folder.png", Made::kLink, "real"}},
         "to-folder.png",
         1,
         "it is a folder",
         {{"to-folder.png", Left::kLink, "real"}, {"real", Left::kEmptyFolder, ""}}},
    };
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchFolder folder("target");
        const auto at = [&](const std::string &path) {
            return path[0] == '/' ? fs::path(path) : folder.path() / path;
        };
        std::map<std::string, ino_t> inodes;
        for (const MadeEntry &m : c.made) {
            if (m.kind == Made::kFolder) fs::create_directories(at(m.path));
            if (m.kind == Made::kLink) fs::create_symlink(m.link_to, at(m.path));
            if (m.kind == Made::kJunkFile) {
                std::ofstream(at(m.path)) << "not a picture\n";
                struct stat status {};
                stat(at(m.path).c_str(), &status);
                inodes[m.path] = status.st_ino;
            }
        }
        const std::string output = c.output[0] == '/' ? c.output : at(c.output).string();
        const auto r = RunProcess({kMaphost, "render", "CHEQUER", "-o", output, "-s", "24"});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (c.says) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(LineCount(r.err), 1) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        } else {
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
        std::set<std::string> expected;
        for (const MadeEntry &m : c.made)
            if (m.path[0] != '/') expected.insert(m.path);
        for (const LeftEntry &l : c.left) {
            SCOPED_TRACE(l.path);
            if (l.path[0] != '/') expected.insert(l.path);
            const fs::path path = at(l.path);
            const fs::file_status status = fs::symlink_status(path);
            switch (l.kind) {
                case Left::kPng: {
                    EXPECT_TRUE(fs::is_regular_file(status));
                    EXPECT_EQ(testing_support::ReadPng(path.string()).width, 24);
                    struct stat now {};
                    stat(path.c_str(), &now);
                    if (inodes.count(l.path)) {
                        EXPECT_NE(now.st_ino, inodes[l.path]) << "rewritten, not replaced";
                    }
                    break;
                }
                case Left::kLink:
                    ASSERT_TRUE(fs::is_symlink(status));
                    EXPECT_EQ(fs::read_symlink(path).string(), l.link_to);
                    break;
                case Left::kEmptyFolder:
                    EXPECT_TRUE(fs::is_directory(status));
                    EXPECT_TRUE(fs::is_empty(path));
                    break;
                case Left::kCharacterDevice:
                    EXPECT_TRUE(fs::is_character_file(status));
                    break;
            }
        }
        // Nothing else: no temporary file left beside a target or beside a link.
        EXPECT_EQ(Entries(folder.path()), expected);
    }
}

TEST(MaphostOutput, AFifoIsWrittenDirectlyAndStaysAFifo) {
    const ScratchFolder folder("fifo");
    const std::string fifo = folder / "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading first, without waiting, so that maphost's open finds a reader. A
    // maphost that replaced the FIFO instead would never write here: the reading is bounded.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    testing_support::ProcessResult result;
    std::thread host([&] {
        result = RunProcess({kMaphost, "render", "SWIRLMAP", "-o", fifo, "-s", "40"});
    });
    std::string bytes;
    bool writer_seen = false;
    for (const auto give_up = Clock::now() + std::chrono::seconds(30); Clock::now() < give_up;) {
        pollfd readable{reader, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) {
            writer_seen = true;
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 && (writer_seen || (readable.revents & POLLHUP))) {
            break;  // the writer has closed it
        }
    }
    close(reader);
    if (!writer_seen) {
        // Unblocks a maphost still waiting to open the FIFO for writing.
        const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        host.join();
        if (unblock >= 0) close(unblock);
    } else {
        host.join();
    }
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "a PNG signature";
    const std::string copy = folder / "copy.png";
    std::ofstream(copy, std::ios::binary) << bytes;
    const auto image = testing_support::ReadPng(copy);
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 40);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo))) << "the FIFO was replaced";
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"pipe.png", "copy.png"}));

    // /dev/stdout on a pipe is that pipe, a FIFO: the picture alone goes through it.
    const auto piped =
        RunProcess({"/bin/sh", "-c", "\"$0\" render CHEQUER -o /dev/stdout -s 20 | cat", kMaphost});
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    const std::string piped_copy = folder / "piped.png";
    std::ofstream(piped_copy, std::ios::binary) << piped.out;
    EXPECT_EQ(testing_support::ReadPng(piped_copy).width, 20);
    ASSERT_GE(piped.out.size(), 8u);
    EXPECT_EQ(piped.out.compare(piped.out.size() - 8, 8, "IEND\xae\x42\x60\x82"), 0)
        << "something follows the picture";
}

struct ClosedOutputCase {
    const char *what;
    std::vector<std::string> args;  // after maphost
    const char *says;
};

// With descriptor 1 closed, the picture of -o - must not land in whatever file is opened next
// (here, one a plug-in opens as it loads and keeps open).
TEST(MaphostOutput, AClosedStandardOutputIsRefusedAndNothingIsWrittenAnywhere) {
    const ClosedOutputCase cases[] = {
        {"a pack plug-in", {"render", "SWIRLMAP", "-o", "-", "-s", "16"}, "standard output"},
        {"a plug-in that opens a file as it loads",
         {"render", kTestBin + "/process_keep_open.so", "-o", "-", "-s", "16"},
         "standard output"},
        {"list", {"list"}, "maphost: standard output: it is closed"},
    };
    for (const ClosedOutputCase &c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchFolder cwd("closed-cwd"), runtime("closed-runtime"), kept("closed-kept");
        fs::permissions(runtime.path(), fs::perms::owner_all);
        const std::string kept_file = kept / "kept-open";
        std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\" >&-",
                                      cwd.path().string(), kMaphost};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = RunProcess(
            argv, {"XDG_RUNTIME_DIR=" + runtime.path().string(), "DZ_TEST_KEEP_OPEN=" + kept_file});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_TRUE(Entries(cwd.path()).empty()) << "a file appeared in the current folder";
        EXPECT_TRUE(Entries(runtime.path()).empty()) << "a file appeared in XDG_RUNTIME_DIR";
        std::error_code error;
        const auto kept_size = fs::file_size(kept_file, error);
        if (!error) {
            EXPECT_EQ(kept_size, 0u) << "the picture went into the plug-in's file";
        }
    }
    // Standard input and error closed do not matter to a picture on standard output.
    const auto r =
        RunProcess({"/bin/sh", "-c", "exec \"$0\" render CHEQUER -o - -s 16 <&- 2>&-", kMaphost});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
}

struct NoProcCase {
    bool hide_proc;
    bool relative;  // maphost started by a relative path, which says nothing of its folder
    std::vector<std::string> args;
    int exit_code;
    const char *out_says;
    const char *err_says;
};

// A folder holding a SWIRLMAP.so that makes a marker file when it is loaded: no way of
// starting maphost in it may load that file, with or without /proc.
TEST(MaphostLookup, NoPluginIsTakenFromTheCurrentFolderWithOrWithoutProc) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: it hides /proc in a mount namespace";
    if (RunProcess({"/bin/sh", "-c", "unshare -m --propagation private true"}).exit_code != 0)
        GTEST_SKIP() << "needs unshare -m for a mount namespace";
    const ScratchFolder folder("no-proc"), marks("no-proc-marks");
    fs::copy_file(kTestBin + "/process_marker.so", folder / "SWIRLMAP.so");
    const std::string marker = marks / "marker";
    const std::string relative = fs::relative(kMaphost, folder.path()).string();
    const NoProcCase cases[] = {
        {false, true, {"list"}, 0, "SWIRLMAP   CML1 colour map, block 36 bytes", nullptr},
        {false, false, {"info", "SWIRLMAP"}, 0, "block size: 36 bytes", nullptr},
        {true, false, {"render", "SWIRLMAP", "-o", "out.png", "-s", "16"}, 0, "out.png", nullptr},
        {true, false, {"list"}, 0, "SWIRLMAP   CML1 colour map, block 36 bytes", nullptr},
        {true,
         true,
         {"render", "SWIRLMAP", "-o", "out.png", "-s", "16"},
         1,
         nullptr,
         "maphost cannot tell its own folder"},
        {true, true, {"list"}, 0, nullptr, "maphost cannot tell its own folder"},
    };
    // The shell hides /proc under an empty tmpfs, in a mount namespace of its own, and makes
    // sure it is gone before it starts maphost.
    const std::string script =
        "if [ \"$1\" = hide ]; then mount -t tmpfs dz-no-proc /proc || exit 97; "
        "[ -e /proc/self ] && exit 98; fi; cd \"$2\" || exit 96; shift 2; exec \"$@\"";
    for (const NoProcCase &c : cases) {
        // The sanitizers' runtime reads its options, the stack's bounds and the threads to
        // check for leaks from /proc, and fails without it.
        if (c.hide_proc && kSanitized)
            GTEST_SKIP() << "the cases without /proc need a build without sanitizers";
        SCOPED_TRACE(std::string(c.hide_proc ? "without" : "with") + " /proc, " +
                     (c.relative ? "relative " : "absolute ") + c.args[0]);
        std::vector<std::string> argv{"/usr/bin/unshare",
                                      "-m",
                                      "--propagation",
                                      "private",
                                      "/bin/sh",
                                      "-c",
                                      script,
                                      "sh",
                                      c.hide_proc ? "hide" : "keep",
                                      folder.path().string(),
                                      c.relative ? relative : kMaphost};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env{"DZ_TEST_MARKER=" + marker};
        // The dynamic loader reads $ORIGIN, where maphost's run-path finds the block library,
        // from /proc; without it the library's folder is given as a user would give it.
        if (c.hide_proc) env.push_back("LD_LIBRARY_PATH=" + kBinDir);
        const auto r = RunProcess(argv, env);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        if (c.out_says) {
            EXPECT_NE(r.out.find(c.out_says), std::string::npos) << r.out;
        }
        if (c.err_says) {
            EXPECT_NE(r.err.find(c.err_says), std::string::npos) << r.err;
            EXPECT_EQ(LineCount(r.err), 1) << r.err;
        } else {
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
        EXPECT_FALSE(fs::exists(marker)) << "the SWIRLMAP.so of the current folder was loaded";
        fs::remove(marker);
        fs::remove(folder / "out.png");
    }
}

// DOZIDADAD_MAP_PATH entries that are relative name folders by where the user stands: each of
// these, in a current folder whose own SWIRLMAP.so and that of every folder the entries could
// name make a marker file when loaded, is skipped with one warning line that names the entries
// quoted (none for the empty ones), and the build's SWIRLMAP is taken.
TEST(MaphostLookup, RelativeMapPathEntriesAreSkippedWithOneWarningLine) {
    const ScratchFolder folder("relative"), marks("relative-marks");
    for (const char *sub : {"", "sub", ".\\", "Z", "s\nb"}) {
        fs::create_directories(folder.path() / sub);
        fs::copy_file(kTestBin + "/process_marker.so", folder.path() / sub / "SWIRLMAP.so");
    }
    const std::string marker = marks / "marker";
    const std::string warning =
        "maphost: skipping DOZIDADAD_MAP_PATH entries that are not absolute paths: ";
    const struct {
        std::string map_path;
        std::string err;
    } cases[] = {
        {".", warning + "'.'\n"},
        {"sub", warning + "'sub'\n"},
        {"./", warning + "'./'\n"},
        {".\\", warning + "'.\\'\n"},
        {"Z:sub", warning + "'Z', 'sub'\n"},  // ':' separates entries here
        {"s\nb", warning + "'s'$'\\n''b'\n"},
        {"", ""},
        {"::", ""},
        {":.::sub:" + folder.path().string() + "/nonexistent", warning + "'.', 'sub'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.map_path);
        for (const char *command : {"info", "check", "list"}) {
            std::vector<std::string> argv{
                "/bin/sh", "-c",   "cd \"$0\" && exec \"$@\"", folder.path().string(),
                kMaphost,  command};
            if (std::string(command) != "list") argv.push_back("SWIRLMAP");
            const auto r =
                RunProcess(argv, {"DOZIDADAD_MAP_PATH=" + c.map_path, "DZ_TEST_MARKER=" + marker});
            EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.out << r.err;
            EXPECT_EQ(r.err, c.err) << command;
            EXPECT_FALSE(fs::exists(marker)) << command << ": a SWIRLMAP.so of the current folder";
            fs::remove(marker);
        }
    }
}

}  // namespace
