// SIGTERM, SIGINT and SIGHUP end an editor as a close request does, with nothing written: the
// Qt backend runs on POSIX systems, where a desktop's logout or a terminal's ^C sends them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "application.h"
#include "window_backend.h"

namespace dz::win::backend {
namespace {

// The handler only wakes the message loop through this pipe.
int g_termination_pipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!write(g_termination_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void CloseOnTerminationSignals(MainWindow &window) {
    if (g_termination_pipe[0] < 0 && pipe2(g_termination_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // the signals keep their default action
    WatchDescriptor(g_termination_pipe[0], [&window] {
        char bytes[16];
        while (read(g_termination_pipe[0], bytes, sizeof bytes) > 0) {
        }
        window.Destroy();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal_number, &action, nullptr);
}

}  // namespace dz::win::backend
