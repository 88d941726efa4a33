// maphost's entry point on Linux.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "standard_output.h"

namespace {

// Descriptors 0, 1 and 2 that are closed at start are opened on /dev/null, before anything
// else opens a file: otherwise the first file opened (a plug-in's, the block layer's) would
// take the number, and what maphost writes to standard output, the picture of -o - above all,
// would land in that file. Read-only, so that writing there fails, and is said, instead of
// vanishing.
bool OpenClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number: this one, as those below it are open by now.
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0) return false;
        if (null != fd) {
            dup2(null, fd);
            close(null);
        }
        if (fd == STDOUT_FILENO) maphost::NoteStandardOutputClosedAtStart();
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (!OpenClosedStandardDescriptors()) {
        std::fprintf(stderr,
                     "maphost: a standard descriptor is closed and /dev/null cannot be "
                     "opened in its place\n");
        return 1;
    }
    return maphost::Main(std::vector<std::string>(argv + 1, argv + argc));
}
