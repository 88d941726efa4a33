// Plug-ins on Linux: shared objects loaded with dlopen.
#include "plugin.h"

#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name
#include <sys/auxv.h>

#include <cctype>

namespace maphost {

const char kPathListSeparator = ':';
const char *const kLibrarySuffix = ".so";

std::string LookedUpIn() {
    return " in DOZIDADAD_MAP_PATH, the installed plug-in folder or next to " + ProgramName();
}

std::string ProgramName() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && self.has_filename()) return self.filename().string();
    // Without /proc, the name it was started by.
    const char *started = program_invocation_short_name;
    return started != nullptr && started[0] != '\0' ? started : "the program";
}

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

std::vector<std::filesystem::path> InstalledPluginFolders() {
    // Installed, the plug-ins lie in lib/<triplet>/dozidadad, beside this library's file: the
    // file the loader took this code from, wherever the prefix is.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&InstalledPluginFolders), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] != '/')
        return {};
    return {(std::filesystem::path(info.dli_fname).parent_path() / DZ_PLUGINS_FROM_LIB)
                .lexically_normal()};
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
