// A map plug-in loaded the way any host loads one: dlopen and dlsym for each export, or on
// Windows LoadLibraryExW and GetProcAddress, and where bare plug-in names are looked up. The
// host library's own code, which maphost's checks and the tests also link. Names and paths are
// UTF-8 text here, whatever the system's own encoding.
#ifndef DOZIDADAD_HOST_LIBRARY_PLUGIN_H
#define DOZIDADAD_HOST_LIBRARY_PLUGIN_H

#include <dozidadad/mapplugin.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host_error.h"

namespace maphost {

// A library's exports as dlsym (GetProcAddress) finds them, each null where the name is missing.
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
    // `name_or_path` as FindPlugin takes it. Throws PluginNotFound if the file is missing,
    // HostError if it does not load, NotAMap if it is not a map plug-in.
    explicit Plugin(const std::string &name_or_path);
    ~Plugin();
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;

    bool is_colour_map() const { return getmapcolor != nullptr; }
    const std::filesystem::path &path() const { return path_; }
    // The folder the loader took the library from, where its editor lies.
    std::filesystem::path folder() const;
    // The file's name without its suffix: "SWIRLMAP" for SWIRLMAP.so, "MYMAP" for MYMAP.so.1.
    std::string module_name() const;
    // Of getmapcolor and getmapdirection exactly one is set, as the kind tag says.

  private:
    // Closes the library and throws NotAMap: the file is not a map plug-in.
    [[noreturn]] void Refuse(const std::string &why);

    std::filesystem::path path_;
    void *library_ = nullptr;
};

// The folder this program's file is in: on Linux from /proc/self/exe, or without /proc from the
// absolute path it was started by; on Windows from GetModuleFileNameW. Nothing when neither
// tells; never the current folder.
std::optional<std::filesystem::path> ProgramFolder();
// This program's file name, as the lines name it: "maphost", "maphost.exe"; "the program" when
// the system cannot tell.
std::string ProgramName();
// What is said where the program's folder is unknown ("maphost cannot tell its own folder...").
std::string ProgramFolderUnknown();

// Where bare plug-in names are looked up, in order: each entry of DOZIDADAD_MAP_PATH (separated
// by kPathListSeparator; an empty or relative entry is skipped, never taken from the current
// folder), then
// InstalledPluginFolders(), then the program's own folder, each folder once. The program's
// folder is left out when ProgramFolder() cannot tell.
std::vector<std::filesystem::path> PluginFolders();
// The plug-in files in PluginFolders(), in its order and by name within a folder, the first of
// each file name only (FileNameKey), with IsPlainLibraryFileName names. Nothing is loaded.
std::vector<std::filesystem::path> PluginFiles();

// What differs between systems in naming plug-ins (posix/plugin.cpp, win32/plugin.cpp).
// ':' on Linux, ';' on Windows, as PATH has it.
extern const char kPathListSeparator;
// What a bare name without a suffix gets: ".so", ".DLL".
extern const char *const kLibrarySuffix;
// Where the bare names were looked for, for the line that says a name was not found:
// " in DOZIDADAD_MAP_PATH, the installed plug-in folder or next to maphost".
std::string LookedUpIn();
// The installed plug-in folders, found from the host library's own file: on Linux the
// plug-in folder beside the library (lib/<triplet>/dozidadad), on Windows the library's own
// folder and the folder the installer registered. Only absolute folders; none the system
// cannot tell.
std::vector<std::filesystem::path> InstalledPluginFolders();
// True if the name is a path rather than a bare name: it holds a '/' (Windows: also '\' or ':').
bool IsPathName(const std::string &name);
// Where a shared library's suffix begins in a file name: on Linux ".so", or ".so" and version
// numbers ("libc.so.6"); on Windows ".dll" in any case. npos for a name that has none.
std::size_t SharedLibrarySuffix(const std::string &name);
// True for the files list looks at: a suffix and nothing after it ("X.so", "X.DLL").
bool IsPlainLibraryFileName(const std::string &name);
// A file name as the file system compares it: as it is on Linux, in capitals on Windows.
std::string FileNameKey(const std::string &name);

// A path is used as it is; a bare name is the first such file in PluginFolders(), kLibrarySuffix
// added unless it has a SharedLibrarySuffix. Throws PluginNotFound when there is none.
std::filesystem::path FindPlugin(const std::string &name_or_path);

// Libraries loaded and read by the system's loader, the one place that names it.
namespace library {
// The library loaded from `file` with all its imports resolved now, kept apart from other
// libraries' equal names; null, with the loader's reason in `why`, when it cannot be.
void *Open(const std::filesystem::path &file, std::string &why);
void *Find(void *library, const char *name);
void Close(void *library);
// The folder of the loaded library's file, as the loader has it; `opened_as` is what Open was
// given.
std::filesystem::path FolderOf(void *library, const std::filesystem::path &opened_as);
// What the check of a library that loads says.
extern const char *const kLoadedDetail;
}  // namespace library

}  // namespace maphost

#endif  // DOZIDADAD_HOST_LIBRARY_PLUGIN_H
