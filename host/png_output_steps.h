// What the shared half of PngOutput (png_output.cpp) and each system's half
// (posix/png_output.cpp, win32/png_output.cpp) both use.
#ifndef DOZIDADAD_HOST_PNG_OUTPUT_STEPS_H
#define DOZIDADAD_HOST_PNG_OUTPUT_STEPS_H

#include <filesystem>
#include <string>

namespace maphost {

// Throws HostError "cannot write <target>: <why>".
[[noreturn]] void CannotWrite(const std::string &target, const std::string &why);

// The picture is binary: a terminal would show it as noise and might take some of it for
// commands, as gzip knows.
inline constexpr const char *kTerminal =
    "it is a terminal; redirect standard output to a file or a pipe";

// The target with the symbolic links of its last component followed, as opening it follows
// them; a relative link is taken from the link's folder. The file need not exist. Throws
// HostError when the links cannot be read or go round.
std::filesystem::path FollowLinks(const std::string &target);
// The system's words for links that go round (each system's png_output.cpp).
std::string TooManyLinks();

}  // namespace maphost

#endif  // DOZIDADAD_HOST_PNG_OUTPUT_STEPS_H
