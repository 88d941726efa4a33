#include "plugin.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "blocks.h"

namespace maphost {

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

std::vector<std::filesystem::path> PluginFolders() {
    std::vector<std::filesystem::path> folders;
    const char *path = std::getenv("DOZIDADAD_MAP_PATH");
    for (std::string rest = path ? path : ""; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string entry = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        if (!entry.empty()) folders.emplace_back(entry);  // an empty entry is not "."
    }
    if (const auto program = ProgramFolder()) {
        folders.push_back((*program / DZ_PLUGINS_FROM_BIN).lexically_normal());
        folders.push_back(*program);
    }
    return folders;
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

std::filesystem::path FindPlugin(const std::string &name_or_path) {
    std::error_code error;
    if (name_or_path.find('/') != std::string::npos) {
        if (!std::filesystem::is_regular_file(name_or_path, error))
            throw HostError("no plug-in file " + name_or_path);
        return name_or_path;
    }
    std::string file = name_or_path;
    if (SharedLibrarySuffix(file) == std::string::npos) file += ".so";
    for (const std::filesystem::path &folder : PluginFolders()) {
        const std::filesystem::path candidate = folder / file;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    if (!ProgramFolder())
        throw HostError("no plug-in file " + file + " in DOZIDADAD_MAP_PATH (" +
                        kProgramFolderUnknown + ")");
    throw HostError("no plug-in file " + file +
                    " in DOZIDADAD_MAP_PATH, the installed plug-in folder or next to maphost");
}

PluginExports FindExports(void *library) {
    const auto find = [library](const char *name) { return dlsym(library, name); };
    PluginExports e;
    e.libversion = reinterpret_cast<LIBVERSION_fn>(find("LIBVERSION"));
    e.initparameter = reinterpret_cast<INITPARAMETER_fn>(find("INITPARAMETER"));
    e.getsize = reinterpret_cast<GETSIZE_fn>(find("GETSIZE"));
    e.setsize = reinterpret_cast<SETSIZE_fn>(find("SETSIZE"));
    e.donelibrary = reinterpret_cast<DONELIBRARY_fn>(find("DONELIBRARY"));
    e.getdialogname = reinterpret_cast<GETDIALOGNAME_fn>(find("GETDIALOGNAME"));
    e.wep = reinterpret_cast<WEP_fn>(find("WEP"));
    e.getmapcolor = reinterpret_cast<GETMAPCOLOR_fn>(find("GETMAPCOLOR"));
    e.getmapdirection = reinterpret_cast<GETMAPDIRECTION_fn>(find("GETMAPDIRECTION"));
    return e;
}

std::vector<std::string> MissingCommonExports(const PluginExports &e) {
    const std::pair<const char *, bool> common[] = {
        {"LIBVERSION", e.libversion != nullptr},
        {"INITPARAMETER", e.initparameter != nullptr},
        {"GETSIZE", e.getsize != nullptr},
        {"SETSIZE", e.setsize != nullptr},
        {"DONELIBRARY", e.donelibrary != nullptr},
        {"GETDIALOGNAME", e.getdialogname != nullptr},
        {"WEP", e.wep != nullptr},
    };
    std::vector<std::string> missing;
    for (const auto &[name, present] : common)
        if (!present) missing.emplace_back(name);
    return missing;
}

Plugin::Plugin(const std::string &name_or_path) : path_(FindPlugin(name_or_path)) {
    // RTLD_LOCAL keeps the plug-ins' equal export names apart when a host loads several.
    library_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char *why = dlerror();
        throw HostError(path_.string() + " cannot be loaded: " + (why ? why : "unknown reason"));
    }
    static_cast<PluginExports &>(*this) = FindExports(library_);
    const std::vector<std::string> missing = MissingCommonExports(*this);
    if (!missing.empty()) Refuse("it has no " + missing.front());
    const char *tag = libversion();
    if (tag != nullptr && std::strcmp(tag, "CML1") == 0) {
        if (getmapcolor == nullptr) Refuse("it has no GETMAPCOLOR");
        getmapdirection = nullptr;
    } else if (tag != nullptr && std::strcmp(tag, "BML1") == 0) {
        if (getmapdirection == nullptr) Refuse("it has no GETMAPDIRECTION");
        getmapcolor = nullptr;
    } else {
        Refuse("unknown kind tag");
    }
}

std::string Plugin::module_name() const {
    const std::string file = path_.filename().string();
    const std::size_t suffix = SharedLibrarySuffix(file);
    return suffix == std::string::npos ? path_.stem().string() : file.substr(0, suffix);
}

Plugin::~Plugin() {
    wep(0);
    dlclose(library_);
}

void Plugin::Refuse(const std::string &why) {
    dlclose(library_);
    throw HostError(path_.string() + " is not a map plug-in: " + why);
}

MapInstance::MapInstance(const Plugin &plugin) : plugin_(plugin), handle_(plugin.initparameter()) {
    if (handle_ == 0 && plugin.getsize() != 0) {
        const int error = errno;
        // The plug-in's copy of the block layer and the block library's see the same folder.
        const char *folder = dz_block_folder_problem();
        throw HostError(plugin.module_name() + " could not create a parameter block: " +
                        (folder != nullptr ? folder : std::strerror(error)));
    }
}

MapInstance::~MapInstance() {
    plugin_.donelibrary(handle_);
}

}  // namespace maphost
