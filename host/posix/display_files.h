// The files an editor started from a checking child needs to open the user's display: the
// sockets of the display DISPLAY and WAYLAND_DISPLAY name (as the editors' Qt decides, either
// one is a display), the X authority file and fontconfig's configuration. The sandbox's private
// root shows these, and nothing else of them, to the editor check's child alone
// (posix/sandbox.cpp); the check starts the editor only where a socket is there.
#ifndef DOZIDADAD_HOST_POSIX_DISPLAY_FILES_H
#define DOZIDADAD_HOST_POSIX_DISPLAY_FILES_H

#include <string>
#include <vector>

namespace maphost {

struct DisplayFiles {
    std::vector<std::string> sockets;  // the display's sockets that are there
    std::vector<std::string> others;   // what a program on the display reads besides
    std::string none;                  // with no socket: why ("no display: ...")
};

// What this process's environment names, as it is now.
DisplayFiles DisplayFilesHere();

}  // namespace maphost

#endif  // DOZIDADAD_HOST_POSIX_DISPLAY_FILES_H
