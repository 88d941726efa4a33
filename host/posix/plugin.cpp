// Plug-ins on Linux: shared objects loaded with dlopen.
#include "plugin.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <cctype>

#include "commands.h"

namespace maphost {

const char kPathListSeparator = ':';
const char *const kLibrarySuffix = ".so";
const char *const kLookedUpIn =
    " in DOZIDADAD_MAP_PATH, the installed plug-in folder or next to maphost";
const char *const kLookupHelp =
    "DOZIDADAD_MAP_PATH, then in the installed plug-in folder, then next to maphost;\n"
    "never in the current folder: empty entries and entries that are not absolute\n"
    "paths are skipped (the latter with a warning). A path holds a /. check and list\n"
    "load plug-ins only in child processes; they catch faulty plug-ins, not hostile\n"
    "ones.\n";

std::optional<std::filesystem::path> ProgramFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && self.is_absolute()) return self.parent_path();
    // Without /proc, the path execve was given, if it is absolute. A relative one would be
    // taken from the current folder, and so is not used.
    const auto *started = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    if (started == nullptr || started[0] != '/') return std::nullopt;
    const auto file = std::filesystem::canonical(started, error);
    if (error) return std::nullopt;
    return file.parent_path();
}

std::vector<std::filesystem::path> FoldersOfProgram(const std::filesystem::path &program_folder) {
    // Installed, the plug-ins lie in lib/.../dozidadad; in the build tree, beside maphost.
    return {(program_folder / DZ_PLUGINS_FROM_BIN).lexically_normal(), program_folder};
}

bool IsPathName(const std::string &name) {
    return name.find('/') != std::string::npos;
}

std::string FileNameKey(const std::string &name) {
    return name;
}

std::size_t SharedLibrarySuffix(const std::string &name) {
    // ".so" and then nothing but version numbers: "libc.so.6", "MYMAP.so.1.2".
    for (std::size_t at = name.find(".so"); at != std::string::npos;
         at = name.find(".so", at + 1)) {
        std::size_t k = at + 3;
        while (k + 1 < name.size() && name[k] == '.' &&
               std::isdigit(static_cast<unsigned char>(name[k + 1]))) {
            for (++k; k < name.size() && std::isdigit(static_cast<unsigned char>(name[k]));) ++k;
        }
        if (k == name.size() && at > 0) return at;
    }
    return std::string::npos;
}

namespace library {

const char *const kLoadedDetail = "dlopen with RTLD_NOW resolves everything";

void *Open(const std::filesystem::path &file, std::string &why) {
    // RTLD_LOCAL keeps the plug-ins' equal export names apart when a host loads several.
    void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *error = dlerror();
        why = error ? error : "unknown reason";
    }
    return library;
}

void *Find(void *library, const char *name) {
    return dlsym(library, name);
}

void Close(void *library) {
    dlclose(library);
}

std::filesystem::path FolderOf(void *, const std::filesystem::path &opened_as) {
    // dlopen was given a path, never a bare name: the file is the one named.
    return opened_as.parent_path();
}

}  // namespace library

}  // namespace maphost
