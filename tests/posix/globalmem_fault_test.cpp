// Global memory under faults and hostile neighbours: names planted by others, segments left by
// dead owners and dead creators, a host killed with its blocks, owners in other PID
// namespaces or without /proc, a full tmpfs, and writers killed in the middle of a write.
// Every test here plants, reclaims or sweeps, so it runs only with a block folder of its own.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <dozidadad/blocks.h>
#include "globalmem.h"
#include "globalmem_folder.h"
#include "globalmem_handles.h"
#include "globalmem_segment.h"
#include "support.h"

namespace gm = dz::globalmem;
using testing_support::Bits;
using testing_support::ChildProcess;
using testing_support::LoadPlugin;
using testing_support::RunProcess;

namespace {

const std::string kBlockWriter = DZ_TEST_BIN_DIR "/block_writer";

std::string PathOf(HGLOBAL h) {
    return testing_support::BlockPath(h);
}

// The names in the block folder that start with `prefix`.
std::vector<std::string> FolderNames(const std::string &folder, const char *prefix) {
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    while (const dirent *e = dir != nullptr ? readdir(dir) : nullptr) {
        if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0) names.push_back(e->d_name);
    }
    if (dir != nullptr) closedir(dir);
    return names;
}

int TokenFiles() {
    return static_cast<int>(FolderNames(gm::FolderPath(), "owner.").size());
}

bool Exists(HGLOBAL h) {
    struct stat st {};
    return lstat(PathOf(h).c_str(), &st) == 0;
}

// A header as some version of the layer writes it, for a block of `data_bytes`.
std::vector<unsigned char> Header(std::uint32_t version, std::uint32_t data_bytes,
                                  std::uint64_t owner_token, std::uint32_t live = 1) {
    std::vector<unsigned char> raw(gm::kHeaderBytes, 0);
    const auto put = [&](std::size_t offset, auto value) {
        std::memcpy(raw.data() + offset, &value, sizeof value);
    };
    put(offsetof(gm::SegmentHeader, marker), gm::kSegmentMarker);
    put(offsetof(gm::SegmentHeader, version), version);
    put(offsetof(gm::SegmentHeader, data_bytes), data_bytes);
    put(offsetof(gm::SegmentHeader, serial), std::uint64_t{12345});
    put(offsetof(gm::SegmentHeader, owner_token), owner_token);
    put(offsetof(gm::SegmentHeader, live), live);
    return raw;
}

// Something planted under a block's name; removed at the end of the test.
class Planted {
  public:
    enum Kind { kOtherOwner, kOtherMode, kSymlink, kFifo, kDirectory, kOtherVersion, kDamaged };

    Planted(HGLOBAL handle, Kind kind) : handle_(handle), path_(PathOf(handle)) {
        static const std::uint64_t live_token = LiveToken();
        switch (kind) {
            case kOtherOwner:
                WriteFile(0600, Header(gm::kSegmentVersion, 24, live_token), gm::SegmentBytes(24));
                EXPECT_EQ(chown(path_.c_str(), 65534, 65534), 0);
                break;
            case kOtherMode:
                WriteFile(0644, Header(gm::kSegmentVersion, 24, live_token), gm::SegmentBytes(24));
                break;
            case kSymlink:
                EXPECT_EQ(symlink("/dev/null", path_.c_str()), 0);
                break;
            case kFifo:
                EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
                break;
            case kDirectory:
                EXPECT_EQ(mkdir(path_.c_str(), 0700), 0);
                break;
            case kOtherVersion:  // as the first version laid it out: one copy after the header
                WriteFile(0600, Header(1, 24, 0), gm::kHeaderBytes + 24);
                break;
            case kDamaged:  // our version, but not the length its header promises
                WriteFile(0600, Header(gm::kSegmentVersion, 24, live_token), gm::SegmentBytes(36));
                break;
        }
        lstat(path_.c_str(), &before_);
    }
    ~Planted() {
        if (rmdir(path_.c_str()) != 0) unlink(path_.c_str());
    }
    Planted(const Planted &) = delete;
    Planted &operator=(const Planted &) = delete;

    // Still there, the same file, unchanged.
    bool LeftAlone() const {
        struct stat now {};
        return lstat(path_.c_str(), &now) == 0 && now.st_ino == before_.st_ino &&
               now.st_size == before_.st_size && now.st_mode == before_.st_mode &&
               now.st_mtim.tv_nsec == before_.st_mtim.tv_nsec;
    }
    HGLOBAL handle() const { return handle_; }

    // The token of a process that is alive for the whole test: the block of a real owner.
    static std::uint64_t LiveToken();

  private:
    void WriteFile(mode_t mode, const std::vector<unsigned char> &header, std::size_t bytes) {
        const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(fchmod(fd, mode), 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
        ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
        close(fd);
    }

    HGLOBAL handle_;
    std::string path_;
    struct stat before_ {};
};

std::uint64_t Planted::LiveToken() {
    // This process's own token, as the layer recorded it in a block of ours.
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::uint64_t token = 0;
    const int fd = open(PathOf(h).c_str(), O_RDONLY);
    if (fd >= 0) {
        if (pread(fd, &token, sizeof token, offsetof(gm::SegmentHeader, owner_token)) !=
            static_cast<ssize_t>(sizeof token))
            token = 0;
        close(fd);
    }
    GlobalFree(h);
    return token;
}

// A number whose name is free right now.
HGLOBAL FreeNumber() {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_NE(h, 0);
    EXPECT_EQ(GlobalFree(h), 0);
    return h;
}

class GlobalMemoryFaults : public ::testing::Test {
  protected:
    void SetUp() override { DZ_REQUIRE_PRIVATE_SHM(); }
};

TEST_F(GlobalMemoryFaults, PlantedNamesAreRefusedWithTheirReasonSkippedAndLeftAlone) {
    struct Case {
        const char *what;
        Planted::Kind kind;
        int error;
        dz_block_status status;  // what the block library makes of it
    };
    const Case cases[] = {
        {"another owner", Planted::kOtherOwner, EACCES, DZ_BLOCK_NOT_FOUND},
        {"readable by others", Planted::kOtherMode, EACCES, DZ_BLOCK_NOT_FOUND},
        {"a symlink", Planted::kSymlink, EACCES, DZ_BLOCK_NOT_FOUND},
        {"a FIFO", Planted::kFifo, EACCES, DZ_BLOCK_NOT_FOUND},
        {"a directory", Planted::kDirectory, EACCES, DZ_BLOCK_NOT_FOUND},
        {"another version's block", Planted::kOtherVersion, EPROTONOSUPPORT,
         DZ_BLOCK_OTHER_VERSION},
        {"a damaged block", Planted::kDamaged, EBADMSG, DZ_BLOCK_DAMAGED},
    };
    const maphost::Plugin &chequer = LoadPlugin("CHEQUER");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Planted planted(FreeNumber(), c.kind);
        errno = 0;
        EXPECT_EQ(GlobalSize(planted.handle()), 0u);
        EXPECT_EQ(errno, c.error);
        errno = 0;
        EXPECT_EQ(GlobalLock(planted.handle()), nullptr);
        EXPECT_EQ(errno, c.error);
        float rgb[3];
        chequer.getmapcolor(planted.handle(), 1, 0, 0, &rgb[0], &rgb[1], &rgb[2]);
        for (const float v : rgb) EXPECT_EQ(Bits(v), Bits(0.5f));
        float values[6] = {};
        int reason = 0;
        EXPECT_EQ(dz_block_read(planted.handle(), values, sizeof values, &reason), c.status);
        EXPECT_EQ(reason, c.error);
        EXPECT_EQ(dz_block_write(planted.handle(), values, sizeof values, &reason), c.status);
        EXPECT_EQ(reason, c.error);

        gm::SetNextHandle(planted.handle());
        const HGLOBAL fresh = GlobalAlloc(GMEM_MOVEABLE, 24);
        EXPECT_NE(fresh, 0);
        EXPECT_NE(fresh, planted.handle());
        EXPECT_EQ(GlobalFree(fresh), 0);
        // A process's first allocation sweeps; that must leave it alone too.
        EXPECT_EQ(RunProcess({kBlockWriter, "claim", std::to_string(planted.handle())}).exit_code,
                  0);
        EXPECT_TRUE(planted.LeftAlone());
    }
}

// FIFOs and devices where the layer opens names of its own folder: under a liveness token's
// name, named by a block as its owner's, and under a block's name. Opening any of them must
// not wait for a writer; a sweep, a reclaim and every call answer at once and leave them be.
TEST_F(GlobalMemoryFaults, FifosAndDevicesUnderItsNamesNeverMakeACallWait) {
    const std::string folder = gm::FolderPath();
    const auto token_path = [&](std::uint64_t token) {
        return folder + "/" + gm::TokenName(token);
    };
    ASSERT_EQ(mkfifo(token_path(1).c_str(), 0600), 0);
    ASSERT_EQ(mknod(token_path(2).c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    std::vector<HGLOBAL> owned_by_nobody;
    for (const std::uint64_t token : {1, 2}) {
        const HGLOBAL h = FreeNumber();
        const int fd = open(PathOf(h).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        const auto header = Header(gm::kSegmentVersion, 24, token);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(gm::SegmentBytes(24))), 0);
        ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
        close(fd);
        owned_by_nobody.push_back(h);
    }
    const Planted fifo_block(FreeNumber(), Planted::kFifo);

    // A new process sweeps at its first allocation and reclaims at the number it tries.
    const auto r = RunProcess({"/usr/bin/timeout", "-s", "KILL", "20", kBlockWriter, "claim",
                               std::to_string(owned_by_nobody[0])});
    EXPECT_EQ(r.exit_code, 0) << "137 is a hang: " << r.err;
    EXPECT_EQ(r.out, std::to_string(owned_by_nobody[0]) + "\n");
    EXPECT_FALSE(Exists(owned_by_nobody[1])) << "the sweep kept a block of a device token";
    errno = 0;
    EXPECT_EQ(GlobalSize(fifo_block.handle()), 0u);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(GlobalLock(fifo_block.handle()), nullptr);
    EXPECT_TRUE(fifo_block.LeftAlone());
    struct stat st {};
    EXPECT_TRUE(lstat(token_path(1).c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(lstat(token_path(2).c_str(), &st) == 0 && S_ISCHR(st.st_mode));
    unlink(token_path(1).c_str());
    unlink(token_path(2).c_str());
}

// With descriptors 0, 1 and 2 closed, the layer takes none of them: a plug-in inside a host
// whose standard output is closed must not become that output.
TEST_F(GlobalMemoryFaults, TheLayerNeverTakesTheStandardDescriptors) {
    EXPECT_EQ(RunProcess({kBlockWriter, "closed-stdio"}).exit_code, 0);
}

// Every number but one is taken by planted names of every kind: INITPARAMETER still finds it.
TEST_F(GlobalMemoryFaults, InitParameterSucceedsWhileAnyNumberIsFree) {
    const HGLOBAL left_free = 4321;
    std::vector<std::unique_ptr<Planted>> planted;
    const Planted::Kind kinds[] = {Planted::kSymlink, Planted::kFifo, Planted::kDirectory,
                                   Planted::kOtherMode, Planted::kOtherOwner};
    for (unsigned h = 1; h <= 65535; ++h) {
        if (h == left_free) continue;
        planted.push_back(std::make_unique<Planted>(static_cast<HGLOBAL>(h), kinds[h % 5]));
    }
    const maphost::Plugin &chequer = LoadPlugin("CHEQUER");
    errno = 0;
    const std::uint16_t handle = chequer.initparameter();
    EXPECT_EQ(handle, left_free) << std::strerror(errno);
    errno = 0;
    EXPECT_EQ(chequer.initparameter(), 0) << "while the one free number was taken";
    EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
    chequer.donelibrary(handle);
    for (const auto &p : planted) {
        if (!p->LeftAlone()) ADD_FAILURE() << "planted name " << p->handle() << " was touched";
    }
}

TEST_F(GlobalMemoryFaults, AHalfMadeSegmentIsReclaimedUnlessItsCreatorRuns) {
    struct Case {
        const char *what;
        std::vector<unsigned char> header;
        std::size_t bytes;
        bool creator_runs;
        bool reclaimed;
    };
    const Case cases[] = {
        {"empty, creator gone", {}, 0, false, true},
        {"memory reserved, no header yet", {}, gm::SegmentBytes(24), false, true},
        {"header written, not yet live", Header(gm::kSegmentVersion, 24, 99, 0),
         gm::SegmentBytes(24), false, true},
        {"empty, creator still at work", {}, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HGLOBAL h = FreeNumber();
        const int fd = open(PathOf(h).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(c.bytes)), 0);
        if (!c.header.empty()) {
            ASSERT_EQ(pwrite(fd, c.header.data(), c.header.size(), 0),
                      static_cast<ssize_t>(c.header.size()));
        }
        if (c.creator_runs) {
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
        }
        gm::SetNextHandle(h);
        const HGLOBAL got = GlobalAlloc(GMEM_MOVEABLE, 24);
        EXPECT_EQ(got == h, c.reclaimed);
        EXPECT_EQ(GlobalFree(got), 0);
        EXPECT_EQ(Exists(h), !c.reclaimed);
        close(fd);
        unlink(PathOf(h).c_str());
    }
}

TEST_F(GlobalMemoryFaults, ADeadOwnersBlockIsReclaimedALiveOnesNever) {
    ChildProcess orphan({kBlockWriter, "orphan"});
    const auto dead = static_cast<HGLOBAL>(std::stoi(orphan.ReadLine()));
    ASSERT_NE(dead, 0);
    ASSERT_EQ(orphan.Wait(), 0);
    EXPECT_EQ(GlobalSize(dead), 24u) << "a dead owner's block stays readable until reclaimed";
    gm::SetNextHandle(dead);
    const HGLOBAL reclaimed = GlobalAlloc(GMEM_MOVEABLE, 36);
    EXPECT_EQ(reclaimed, dead);
    EXPECT_EQ(GlobalSize(reclaimed), 36u);
    EXPECT_EQ(GlobalFree(reclaimed), 0);

    ChildProcess holder({kBlockWriter, "hold"});
    const auto held = static_cast<HGLOBAL>(std::stoi(holder.ReadLine()));
    ASSERT_EQ(holder.ReadLine(), "ready");
    gm::SetNextHandle(held);
    const HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 24);
    EXPECT_NE(other, held);
    EXPECT_EQ(GlobalSize(held), 24u);
    EXPECT_EQ(GlobalFree(other), 0);
    EXPECT_NE(GlobalFree(held), 0) << "only the owner frees a block";
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(GlobalSize(held), 0u);
}

// A host holding 1000 blocks is killed; the next process's first allocation removes them all,
// and the dead host's token with them.
TEST_F(GlobalMemoryFaults, AKilledHostsBlocksGoAtTheNextFirstAllocation) {
    const int tokens_before = TokenFiles();
    ChildProcess host({kBlockWriter, "hold", "1000"});
    std::vector<HGLOBAL> held;
    for (std::string line = host.ReadLine(); line != "ready" && !line.empty();
         line = host.ReadLine())
        held.push_back(static_cast<HGLOBAL>(std::stoi(line)));
    ASSERT_EQ(held.size(), 1000u);
    kill(host.pid(), SIGKILL);
    EXPECT_EQ(host.Wait(), 128 + SIGKILL);
    for (const HGLOBAL h : held) ASSERT_TRUE(Exists(h));

    EXPECT_EQ(RunProcess({kBlockWriter, "claim", "0"}).exit_code, 0);
    int left = 0;
    for (const HGLOBAL h : held) left += Exists(h);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(TokenFiles(), tokens_before);
}

// Hosts in other PID namespaces, or with /proc hidden, share this /dev/shm: neither may take a
// live host's block for a dead one.
TEST_F(GlobalMemoryFaults, ALiveBlockSurvivesOtherPidNamespacesAndAHiddenProc) {
    ChildProcess host({"/usr/bin/unshare", "-p", "-f", "--mount-proc", kBlockWriter, "hold"});
    const auto held = static_cast<HGLOBAL>(std::stoi(host.ReadLine()));
    ASSERT_EQ(host.ReadLine(), "ready");
    auto *values = static_cast<float *>(GlobalLock(held));
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 6; ++i) values[i] = static_cast<float>(i + 1);
    ASSERT_TRUE(GlobalUnlock(held));

    const std::string number = std::to_string(held);
    const std::vector<std::vector<std::string>> neighbours = {
        {"/usr/bin/unshare", "-p", "-f", "--mount-proc", kBlockWriter, "claim", number},
        {"/usr/bin/unshare", "-m", "--propagation", "private", "sh", "-c",
         "mount -t tmpfs none /proc && exec \"$0\" claim " + number, kBlockWriter},
    };
    for (const auto &argv : neighbours) {
        SCOPED_TRACE(argv[1] + " " + argv[2]);
        const auto r = RunProcess(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out, number + "\n") << "took the live block's number";
    }
    gm::SetNextHandle(held);
    const HGLOBAL here = GlobalAlloc(GMEM_MOVEABLE, 24);
    EXPECT_NE(here, held);
    EXPECT_EQ(GlobalFree(here), 0);

    float after[6];
    ASSERT_TRUE(GlobalRead(held, 0, after, sizeof after));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i], static_cast<float>(i + 1));
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0) << "the owner could not free its own block";
}

// A full tmpfs under the block folder: allocation answers 0 with ENOSPC and leaves no segment;
// no SIGBUS. The small tmpfs is mounted over this user's runtime folder; this process keeps the
// folder it opened before, so a new process allocates on the full one.
TEST_F(GlobalMemoryFaults, AFullFolderGivesEnospcAndLeavesNothing) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr) << "the tests run with a runtime folder";
    ASSERT_EQ(mount("dz-full-runtime", runtime, "tmpfs", 0, "size=64k,mode=0700"), 0)
        << std::strerror(errno);
    const std::string folder = gm::FolderPathFor(runtime, geteuid());
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string filler = std::string(runtime) + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<char> chunk(4096, 'x');
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    close(fd);

    const auto r = RunProcess({kBlockWriter, "claim", "0"});
    const auto segments = FolderNames(folder, "block.");
    umount2(runtime, MNT_DETACH);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "0\n");
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
    EXPECT_TRUE(segments.empty()) << segments.size() << " segments left, " << segments.front();
}

// A writer that borrows the block is killed at random moments, 300 times, while readers read
// it: they get whole colours all along, and after each kill the next writer gets in at once.
TEST_F(GlobalMemoryFaults, KilledWritersNeverWedgeTheBlock) {
    const maphost::Plugin &chequer = LoadPlugin("CHEQUER");
    const std::uint16_t handle = chequer.initparameter();
    ASSERT_NE(handle, 0);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            const float x = t % 2 ? 1.0f : 0.0f, z = t % 2 ? 0.0f : 1.0f;
            while (!stop.load(std::memory_order_relaxed)) {
                float rgb[3];
                chequer.getmapcolor(handle, x, 0, z, &rgb[0], &rgb[1], &rgb[2]);
                reads.fetch_add(1, std::memory_order_relaxed);
                const bool grey = Bits(rgb[0]) == Bits(0.5f);
                if (grey || Bits(rgb[0]) != Bits(rgb[1]) || Bits(rgb[1]) != Bits(rgb[2]))
                    bad.fetch_add(1);
            }
        });
    }
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    int next_writer_failed = 0;
    const std::string number = std::to_string(handle);
    for (int kill_round = 0; kill_round < 300; ++kill_round) {
        ChildProcess writer({kBlockWriter, "flip", number, "60000"});
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(writer.pid(), SIGKILL);
        writer.Wait();
        auto *values = static_cast<float *>(GlobalLock(handle));
        if (values == nullptr) {
            ++next_writer_failed;
            continue;
        }
        for (int i = 0; i < 6; ++i) values[i] = 1e6f + static_cast<float>(kill_round);
        GlobalUnlock(handle);
    }
    stop = true;
    for (auto &r : readers) r.join();
    EXPECT_EQ(next_writer_failed, 0);
    EXPECT_GT(reads.load(), 1000);
    EXPECT_EQ(bad.load(), 0) << "grey or mixed answers of " << reads.load();
    float last[3];
    chequer.getmapcolor(handle, 1, 0, 0, &last[0], &last[1], &last[2]);
    EXPECT_EQ(last[0], 1e6f + 299);
    chequer.donelibrary(handle);
}

}  // namespace
