/*
 * Resolves a plug-in name to a library file, loads it, checks its exports and creates the
 * parameter block a map works on. The Plugin constructor drives the first part: FindPlugin picks
 * the file, FindExports fills the function pointers, and the kind tag decides which map function
 * stays set. MapInstance then calls through those pointers and keeps a reference to its Plugin, so
 * it must be destroyed first. Failures leave as HostError, except skipped search entries, which
 * only cause a warning.
 */
#include "plugin.h"

#include <dozidadad/blocks.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "system.h"

namespace maphost {

namespace {

// Once per run, on standard error: the entries of DOZIDADAD_MAP_PATH that were skipped.
void WarnOfRelativeEntries(const std::vector<std::string> &entries) {
    static std::atomic<bool> warned{false};
    // The empty test comes first, so a call with nothing to report does not use up the single
    // warning.
    if (entries.empty() || warned.exchange(true)) return;
    std::string names;
    for (const std::string &entry : entries)
        names += (names.empty() ? "" : ", ") + dz::Quoted(entry);
    WriteToStandardError(
        "maphost: skipping DOZIDADAD_MAP_PATH entries that are not absolute paths: " + names +
        "\n");
}

}  // namespace

std::vector<std::filesystem::path> PluginFolders() {
    std::vector<std::filesystem::path> folders;
    std::vector<std::string> relative;
    const std::optional<std::string> path = EnvironmentVariable("DOZIDADAD_MAP_PATH");
    // With ':' as separator, "/a::/b" yields "/a", an empty entry and "/b". After the last entry
    // find gives npos, rest becomes empty and the loop ends; an unset variable never enters it.
    for (std::string rest = path.value_or(""); !rest.empty();) {
        const std::size_t end = rest.find(kPathListSeparator);
        const std::string entry = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        if (entry.empty()) continue;  // an empty entry is not "."
        // A relative entry ("sub", ".", and on Windows "C:sub" or "\\sub" too) names a folder
        // by where the user stands: it is skipped, as the current folder is.
        const std::filesystem::path folder = PathFromUtf8(entry);
        if (folder.is_absolute())
            folders.push_back(folder);
        else
            relative.push_back(entry);
    }
    WarnOfRelativeEntries(relative);
    // These come after the variable's entries, and FindPlugin takes the first match, so a user's
    // folder wins over them.
    if (const auto program = ProgramFolder()) {
        for (const std::filesystem::path &folder : FoldersOfProgram(*program))
            folders.push_back(folder);
    }
    return folders;
}

bool IsPlainLibraryFileName(const std::string &name) {
    const std::size_t suffix = SharedLibrarySuffix(name);
    // With ".so" as the suffix, "A.so" has three characters from there to the end and passes,
    // while "A.so.1" has five and does not.
    return suffix != std::string::npos &&
           name.size() - suffix == std::char_traits<char>::length(kLibrarySuffix);
}

std::filesystem::path FindPlugin(const std::string &name_or_path) {
    std::error_code error;
    if (IsPathName(name_or_path)) {
        const std::filesystem::path path = PathFromUtf8(name_or_path);
        if (!std::filesystem::is_regular_file(path, error))
            throw HostError("no plug-in file " + Shown(name_or_path));
        return path;
    }
    std::string file = name_or_path;
    if (SharedLibrarySuffix(file) == std::string::npos) file += kLibrarySuffix;
    for (const std::filesystem::path &folder : PluginFolders()) {
        const std::filesystem::path candidate = folder / PathFromUtf8(file);
        // The error_code overload does not throw, so a folder that is missing or cannot be
        // examined counts as no match and the search goes on.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    if (!ProgramFolder())
        throw HostError("no plug-in file " + Shown(file) + " in DOZIDADAD_MAP_PATH (" +
                        kProgramFolderUnknown + ")");
    throw HostError("no plug-in file " + Shown(file) + kLookedUpIn);
}

PluginExports FindExports(void *library) {
    const auto find = [library](const char *name) { return library::Find(library, name); };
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

// The two map functions are left out because which one is required depends on the kind tag, known
// only after libversion can be called.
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
    std::string why;
    library_ = library::Open(path_, why);
    if (library_ == nullptr)
        throw HostError(Shown(Utf8(path_)) + " cannot be loaded: " + Shown(why));
    // Assigns the base part alone; path_ and library_ keep their values.
    static_cast<PluginExports &>(*this) = FindExports(library_);
    const std::vector<std::string> missing = MissingCommonExports(*this);
    // This must precede the libversion call below, which would otherwise go through a null
    // pointer.
    if (!missing.empty()) Refuse("it has no " + missing.front());
    const char *tag = libversion();
    if (tag != nullptr && std::strcmp(tag, "CML1") == 0) {
        if (getmapcolor == nullptr) Refuse("it has no GETMAPCOLOR");
        // A library may export both map functions; clearing the other one keeps is_colour_map in
        // step with the tag.
        getmapdirection = nullptr;
    } else if (tag != nullptr && std::strcmp(tag, "BML1") == 0) {
        if (getmapdirection == nullptr) Refuse("it has no GETMAPDIRECTION");
        getmapcolor = nullptr;
    } else {
        Refuse("unknown kind tag");
    }
}

std::string Plugin::module_name() const {
    const std::string file = Utf8(path_.filename());
    const std::size_t suffix = SharedLibrarySuffix(file);
    // For "MYMAP.so.1" the suffix starts at 5, giving "MYMAP"; stem alone would leave "MYMAP.so".
    return suffix == std::string::npos ? Utf8(path_.stem()) : file.substr(0, suffix);
}

std::filesystem::path Plugin::folder() const {
    return library::FolderOf(library_, path_);
}

Plugin::~Plugin() {
    // Must run before Close, which may unmap the code that wep points to.
    wep(0);
    library::Close(library_);
}

void Plugin::Refuse(const std::string &why) {
    // Only the constructor calls this, and a throwing constructor runs no destructor, so the
    // library is closed here, without wep, which may be null.
    library::Close(library_);
    throw HostError(Shown(Utf8(path_)) + " is not a map plug-in: " + why);
}

MapInstance::MapInstance(const Plugin &plugin) : plugin_(plugin), handle_(plugin.initparameter()) {
    // Handle 0 is a failure only if the plug-in reports a nonzero block size; with size 0 there is
    // no block to create.
    if (handle_ == 0 && plugin.getsize() != 0) {
        // Saved before the calls below can change errno.
        const int error = errno;
        // The plug-in's copy of the block layer and the block library's see the same folder.
        const char *folder = dz_block_folder_problem();
        throw HostError(Shown(plugin.module_name()) + " could not create a parameter block: " +
                        (folder != nullptr ? folder : std::strerror(error)));
    }
}

MapInstance::~MapInstance() {
    plugin_.donelibrary(handle_);
}

}  // namespace maphost
