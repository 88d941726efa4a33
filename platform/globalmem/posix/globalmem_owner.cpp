// Liveness tokens, reclaiming and the sweep.
#include "globalmem_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "globalmem_folder.h"
#include "globalmem_segment.h"
#include "globalmem_system.h"

namespace dz::globalmem {
namespace {

// This process's token: the descriptor stays open, and with it the shared flock, until the
// process ends. The file is removed when the layer is unloaded or the process exits normally;
// a killed owner's file is removed by the next sweep.
struct Token {
    Token() = default;
    Token(const Token &) = delete;
    Token &operator=(const Token &) = delete;
    std::uint64_t value = 0;
    int fd = -1;
    pid_t creator = 0;  // a forked child shares the flock, but must not remove the file
    ~Token() {
        if (value != 0 && getpid() == creator) UnlinkInFolder(TokenName(value));
    }
};
Token g_token;

using LivenessCache = std::unordered_map<std::uint64_t, bool>;

bool TokenAliveCached(std::uint64_t token, LivenessCache *cache) {
    if (token == g_token.value && token != 0) return true;
    if (cache != nullptr) {
        if (const auto known = cache->find(token); known != cache->end()) return known->second;
    }
    bool alive = true;
    const int fd = OpenInFolder(TokenName(token), O_RDONLY);
    if (fd < 0) {
        // Missing, a link, or a file we may not open: not the owner's token.
        alive = !(errno == ENOENT || errno == ELOOP || errno == EACCES);
    } else {
        // The owner holds it shared; if we get it exclusively, nobody does. Closing drops ours.
        alive = IsPrivateFile(fd) && flock(fd, LOCK_EX | LOCK_NB) != 0;
        close(fd);
    }
    if (cache != nullptr) cache->emplace(token, alive);
    return alive;
}

// The fields of a header as they lie in the file.
template <class T>
T FieldAt(const unsigned char *raw, std::size_t offset) {
    T value;
    std::memcpy(&value, raw + offset, sizeof value);
    return value;
}

// Under the segment's flock (so no creator and no writer is inside): whether the file is a
// dead owner's block or one whose creator died before finishing it. A dead block is marked
// not live first, for the processes that still map it.
bool HoldsDeadSegment(int fd, LivenessCache *cache) {
    struct stat st {};
    unsigned char raw[kHeaderBytes] = {};
    const ssize_t n = pread(fd, raw, sizeof raw, 0);
    if (n < 0 || fstat(fd, &st) != 0) return false;
    const auto marker = FieldAt<std::uint32_t>(raw, offsetof(SegmentHeader, marker));
    const auto version = FieldAt<std::uint32_t>(raw, offsetof(SegmentHeader, version));
    // A creator writes the header only after reserving the memory, and holds the flock until
    // it is done: a header still zero behind a free flock is an unfinished segment.
    if (marker == 0 && version == 0) return true;
    // Another version's block, or something that only looks like one: not ours to judge.
    if (marker != kSegmentMarker || version != kSegmentVersion || n != sizeof raw) return false;
    const auto bytes = FieldAt<std::uint32_t>(raw, offsetof(SegmentHeader, data_bytes));
    if (bytes > GlobalMaxBytes || st.st_size != static_cast<off_t>(SegmentBytes(bytes)))
        return false;
    const auto live = FieldAt<std::uint32_t>(raw, offsetof(SegmentHeader, live));
    const auto token = FieldAt<std::uint64_t>(raw, offsetof(SegmentHeader, owner_token));
    if (live == 1 && TokenAliveCached(token, cache)) return false;
    if (live != 0) {
        const std::uint32_t not_live = 0;
        if (pwrite(fd, &not_live, sizeof not_live, offsetof(SegmentHeader, live)) !=
            sizeof not_live)
            return false;
    }
    return true;
}

bool TryReclaimCached(HGLOBAL handle, LivenessCache *cache) {
    const std::string name = SegmentName(handle);
    const int fd = OpenInFolder(name, O_RDWR);
    if (fd < 0) return false;
    bool freed = false;
    // Whoever comes second finds the flock taken, or the name naming another file.
    if (IsPrivateFile(fd) && flock(fd, LOCK_EX | LOCK_NB) == 0 && HoldsDeadSegment(fd, cache) &&
        NameNamesFile(name, fd)) {
        freed = UnlinkInFolder(name);
    }
    close(fd);
    return freed;
}

void RemoveDeadToken(std::uint64_t token) {
    if (token == g_token.value) return;
    const std::string name = TokenName(token);
    const int fd = OpenInFolder(name, O_RDONLY);
    if (fd < 0) return;
    if (IsPrivateFile(fd) && flock(fd, LOCK_EX | LOCK_NB) == 0 && NameNamesFile(name, fd))
        UnlinkInFolder(name);
    close(fd);
}

// What a name in the block folder is: a segment's handle, a token, or neither.
struct NameKind {
    HGLOBAL handle = 0;
    std::uint64_t token = 0;
};

NameKind ParseName(const char *entry) {
    NameKind kind;
    if (std::strncmp(entry, "owner.", 6) == 0) {
        char *end = nullptr;
        const unsigned long long token = std::strtoull(entry + 6, &end, 16);
        if (std::strlen(entry + 6) == 16 && *end == '\0') kind.token = token;
        return kind;
    }
    if (std::strncmp(entry, "block.", 6) != 0) return kind;
    const char *number_text = entry + 6;
    char *end = nullptr;
    const unsigned long number = std::strtoul(number_text, &end, 10);
    // Only the name SegmentName would give: no sign, no leading zero, 1 .. 65535.
    if (*end == '\0' && number >= 1 && number <= 65535 && std::to_string(number) == number_text)
        kind.handle = static_cast<HGLOBAL>(number);
    return kind;
}

template <class Visit>
void ForEachName(Visit visit) {
    const int folder = FolderFd();
    if (folder < 0) return;
    // A descriptor of its own for the listing: closedir closes it, and reads from the start.
    DIR *dir =
        fdopendir(AboveStandardStreams(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (dir == nullptr) return;
    std::vector<NameKind> names;
    while (const dirent *entry = readdir(dir)) {
        const NameKind kind = ParseName(entry->d_name);
        if (kind.handle != 0 || kind.token != 0) names.push_back(kind);
    }
    closedir(dir);
    for (const NameKind &kind : names) visit(kind);
}

template <class Keep>
std::vector<HGLOBAL> LiveBlocks(Keep keep) {
    std::vector<HGLOBAL> found;
    ForEachName([&](const NameKind &kind) {
        if (kind.handle == 0) return;
        const MappedSegment segment = OpenSegment(SegmentName(kind.handle));
        if (segment.error == 0 && segment.header->live.load(std::memory_order_acquire) == 1 &&
            keep(*segment.header))
            found.push_back(kind.handle);
        UnmapSegment(segment);
    });
    return found;
}

}  // namespace

std::uint64_t OwnToken() {
    if (g_token.value != 0) return g_token.value;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::uint64_t token = RandomNonZero();
        const std::string name = TokenName(token);
        const int fd = OpenInFolder(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return 0;
        }
        // A sweeper that locked the new file first takes it for a dead token and unlinks it.
        if (fchmod(fd, 0600) != 0 || flock(fd, LOCK_SH | LOCK_NB) != 0 ||
            !NameNamesFile(name, fd)) {
            close(fd);
            continue;
        }
        g_token.value = token;
        g_token.fd = fd;
        g_token.creator = getpid();
        return token;
    }
    errno = EEXIST;
    return 0;
}

bool TokenAlive(std::uint64_t token) {
    return TokenAliveCached(token, nullptr);
}

bool TryReclaim(HGLOBAL handle) {
    return TryReclaimCached(handle, nullptr);
}

void SweepDeadSegments() {
    LivenessCache cache;
    std::vector<std::uint64_t> tokens;
    ForEachName([&](const NameKind &kind) {
        if (kind.handle != 0) TryReclaimCached(kind.handle, &cache);
        if (kind.token != 0) tokens.push_back(kind.token);
    });
    // A segment left behind (busy just now) whose token is gone is still seen as dead later.
    for (const std::uint64_t token : tokens) RemoveDeadToken(token);
}

std::vector<HGLOBAL> BlocksOwnedBy(pid_t pid) {
    return LiveBlocks([pid](const SegmentHeader &h) { return h.owner_pid == pid; });
}

std::vector<HGLOBAL> OrphanedBlocks() {
    return LiveBlocks([](const SegmentHeader &h) { return !TokenAlive(h.owner_token); });
}

}  // namespace dz::globalmem
