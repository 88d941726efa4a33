// The child opens the block by number (dz_block_size), checks its size and writes the bytes;
// what failed comes back through a pipe as one line.
#include "block_elsewhere.h"

#include <dozidadad/blocks.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace maphost {
namespace {

// Runs in the forked child and returns "" for success or the line for the parent. The size is
// checked before the write, and a block larger than the bytes passes: 100 bytes fit a block of
// 112, while one of 96 is refused with both numbers.
std::string InChild(std::uint16_t handle, const std::vector<unsigned char> &bytes) {
    std::uint32_t size = 0;
    int reason = 0;
    dz_block_status status = dz_block_size(handle, &size, &reason);
    if (status != DZ_BLOCK_OK) return dz_block_status_text(status);
    if (size < bytes.size())
        return "it holds " + std::to_string(size) + " bytes, not GETSIZE's " +
               std::to_string(bytes.size());
    status =
        dz_block_write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &reason);
    if (status != DZ_BLOCK_OK) return std::string("writing: ") + dz_block_status_text(status);
    return "";
}

}  // namespace

BlockWrite WriteBlockElsewhere(std::uint16_t handle, const std::vector<unsigned char> &bytes) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {std::string("no pipe: ") + std::strerror(errno), false};
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]), close(pipe_ends[1]);
        return {std::string("could not fork: ") + std::strerror(errno), false};
    }
    // The child leaves by _exit, so the exit handlers and unflushed stdio buffers it copied from
    // the parent do not run a second time. Success writes nothing, 0 == 0, and exits with 0.
    if (child == 0) {
        close(pipe_ends[0]);
        const std::string why = InChild(handle, bytes);
        const ssize_t written = write(pipe_ends[1], why.data(), why.size());
        _exit(written == static_cast<ssize_t>(why.size()) ? 0 : 1);
    }
    // The parent's copy of the writing end has to go first, or read would never come to the end of
    // the pipe.
    close(pipe_ends[1]);
    std::string why;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        why.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Silence means success only together with exit code 0; a child that crashed is silent too.
    if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        why = "the second process ended without an answer";
    return {why, true};
}

}  // namespace maphost
