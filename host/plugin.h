// A map plug-in loaded the way any host loads one: dlopen, then dlsym for each export.
#ifndef DOZIDADAD_HOST_PLUGIN_H
#define DOZIDADAD_HOST_PLUGIN_H

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mapplugin.h"

namespace maphost {

// Every failure a host meets, with one line that says what went wrong.
class HostError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A library's exports as dlsym finds them, each null where the name is missing.
struct PluginExports {
    LIBVERSION_fn libversion = nullptr;
    INITPARAMETER_fn initparameter = nullptr;
    GETSIZE_fn getsize = nullptr;
    SETSIZE_fn setsize = nullptr;
    DONELIBRARY_fn donelibrary = nullptr;
    GETDIALOGNAME_fn getdialogname = nullptr;
    WEP_fn wep = nullptr;
    GETMAPCOLOR_fn getmapcolor = nullptr;
    GETMAPDIRECTION_fn getmapdirection = nullptr;
};
PluginExports FindExports(void *library);
// The seven exports every plug-in has, those of them missing, in the header's order.
std::vector<std::string> MissingCommonExports(const PluginExports &exports);

class Plugin : public PluginExports {
  public:
    // `name_or_path` as FindPlugin takes it. Throws HostError if the file is missing, not
    // loadable, or not a plug-in.
    explicit Plugin(const std::string &name_or_path);
    ~Plugin();
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;

    bool is_colour_map() const { return getmapcolor != nullptr; }
    const std::filesystem::path &path() const { return path_; }
    // The file's name without its suffix: "SWIRLMAP" for SWIRLMAP.so, "MYMAP" for MYMAP.so.1.
    std::string module_name() const;
    // Of getmapcolor and getmapdirection exactly one is set, as the kind tag says.

  private:
    // Closes the library and throws HostError: the file is not a map plug-in.
    [[noreturn]] void Refuse(const std::string &why);

    std::filesystem::path path_;
    void *library_ = nullptr;
};

// The folder this program's file is in: from /proc/self/exe, or without /proc from the
// absolute path it was started by. Nothing when neither tells; never the current folder.
std::optional<std::filesystem::path> ProgramFolder();
// What is said where that is so.
inline constexpr const char *kProgramFolderUnknown =
    "maphost cannot tell its own folder: the installed plug-in folder and maphost's own are not "
    "searched";

// Where bare plug-in names are looked up, in order: each entry of DOZIDADAD_MAP_PATH
// (colon-separated; an empty entry is skipped, never taken as the current folder), the
// installed plug-in folder relative to this program, and this program's own folder. The last
// two are left out when ProgramFolder() cannot tell.
std::vector<std::filesystem::path> PluginFolders();

// Where a shared library's suffix begins in a file name: ".so", or ".so" and version numbers
// ("libc.so.6"); npos for a name that has none.
std::size_t SharedLibrarySuffix(const std::string &name);

// A name with a '/' is a path; a bare name is the first such file in PluginFolders(), ".so"
// added unless it has a SharedLibrarySuffix. Throws HostError when there is none.
std::filesystem::path FindPlugin(const std::string &name_or_path);

// A plug-in's block, given back with DONELIBRARY when the owner goes.
class MapInstance {
  public:
    explicit MapInstance(const Plugin &plugin);
    ~MapInstance();
    MapInstance(const MapInstance &) = delete;
    MapInstance &operator=(const MapInstance &) = delete;
    std::uint16_t handle() const { return handle_; }

  private:
    const Plugin &plugin_;
    std::uint16_t handle_;
};

}  // namespace maphost

#endif  // DOZIDADAD_HOST_PLUGIN_H
