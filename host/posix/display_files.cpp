#include "display_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "host_error.h"

namespace maphost {
namespace {

std::string Variable(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool Is(const std::string &path, mode_t type) {
    struct stat st {};
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 &&
           (st.st_mode & S_IFMT) == type;
}

// A path the private root can bind as it stands: absolute, without a link or a "." or ".."
// on the way.
bool Plain(const std::string &path) {
    std::error_code error;
    return !path.empty() && path[0] == '/' &&
           std::filesystem::canonical(path, error).string() == path && !error;
}

// The X server's socket of a local display (":N", ":N.S", "unix:N"); "" for a display over
// the network, which the sandbox's network namespace cuts off.
std::string XSocket(const std::string &display) {
    std::string rest = display;
    if (rest.rfind("unix:", 0) == 0) rest.erase(0, 4);
    if (rest.empty() || rest[0] != ':') return "";
    const std::string number = rest.substr(1, rest.find('.') - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return "";
    return "/tmp/.X11-unix/X" + number;
}

}  // namespace

DisplayFiles DisplayFilesHere() {
    DisplayFiles files;
    const std::string x = Variable("DISPLAY"), wayland = Variable("WAYLAND_DISPLAY");
    std::string why;
    if (!x.empty()) {
        const std::string socket = XSocket(x);
        if (socket.empty())
            why = "the display " + Shown(x) + " is not a local one, and the sandbox has no network";
        else if (!Is(socket, S_IFSOCK))
            why = "no X server for DISPLAY " + Shown(x) + " (no socket " + socket + ")";
        else
            files.sockets.push_back(socket);
        std::string authority = Variable("XAUTHORITY");
        if (authority.empty() && !Variable("HOME").empty())
            authority = Variable("HOME") + "/.Xauthority";
        if (Is(authority, S_IFREG) && Plain(authority)) files.others.push_back(authority);
    }
    if (!wayland.empty()) {
        const std::string runtime = Variable("XDG_RUNTIME_DIR");
        const std::string socket = wayland[0] == '/' ? wayland
                                   : runtime.empty() ? ""
                                                     : runtime + "/" + wayland;
        if (Is(socket, S_IFSOCK) && Plain(socket))
            files.sockets.push_back(socket);
        else if (why.empty())
            why = "no Wayland compositor for WAYLAND_DISPLAY " + Shown(wayland);
    }
    if (x.empty() && wayland.empty()) why = "no display: DISPLAY and WAYLAND_DISPLAY are not set";
    if (files.sockets.empty()) {
        files.none = why;
        files.others.clear();
        return files;
    }
    // Fontconfig's configuration and the system's font caches, without which it scans every
    // font and finds nowhere to keep what it found; the fonts themselves are below /usr.
    for (const char *folder : {"/etc/fonts", "/var/cache/fontconfig"})
        if (Is(folder, S_IFDIR) && Plain(folder)) files.others.emplace_back(folder);
    return files;
}

}  // namespace maphost
