/*
 * Finds map plug-ins by name or path, loads them and checks that they can serve as one.
 * PluginFolders sets the search order that both the listing and the lookup of a bare name follow.
 * Constructing a Plugin finds the file, opens it, fetches its exports and then validates them, and
 * each step relies on the one before. A constructed Plugin therefore has its seven common exports
 * and exactly one of the two map functions, which other code calls without testing for null.
 */
#include "plugin.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "paths.h"

namespace maphost {

std::vector<std::filesystem::path> PluginFolders() {
    std::vector<std::filesystem::path> folders;
    const auto add = [&folders](const std::filesystem::path &folder) {
        // A folder named twice keeps its first, higher place.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    const std::optional<std::string> path = EnvironmentVariable("DOZIDADAD_MAP_PATH");
    // With ':' as separator, "/a::b:/c" splits into "/a", "", "b" and "/c", of which only "/a" and
    // "/c" are added. Without a further separator the whole rest is the last entry, and an empty
    // rest ends the loop.
    for (std::string rest = path.value_or(""); !rest.empty();) {
        const std::size_t end = rest.find(kPathListSeparator);
        const std::string entry = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        // Neither an empty entry nor a relative one is taken from the current folder.
        if (!entry.empty() && PathFromUtf8(entry).is_absolute()) add(PathFromUtf8(entry));
    }
    for (const std::filesystem::path &folder : InstalledPluginFolders()) add(folder);
    if (const auto program = ProgramFolder()) add(*program);
    return folders;
}

std::vector<std::filesystem::path> PluginFiles() {
    std::vector<std::filesystem::path> found;
    std::set<std::string> seen;
    for (const std::filesystem::path &folder : PluginFolders()) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        // A folder that cannot be opened sets the error code and yields no entries, so it is
        // passed over.
        for (const auto &entry : std::filesystem::directory_iterator(folder, error))
            if (IsPlainLibraryFileName(Utf8(entry.path().filename())) &&
                entry.is_regular_file(error))
                files.push_back(entry.path());
        // Directory iteration has no set order; sorting makes the result repeatable.
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path &file : files)
            if (seen.insert(FileNameKey(Utf8(file.filename()))).second) found.push_back(file);
    }
    return found;
}

std::string ProgramFolderUnknown() {
    const std::string program = ProgramName();
    return program + " cannot tell its own folder, which is not searched";
}

bool IsPlainLibraryFileName(const std::string &name) {
    const std::size_t suffix = SharedLibrarySuffix(name);
    // "X.so" has its suffix at 1, leaving 3 characters, the length of ".so"; "X.so.1" leaves 5 and
    // is refused.
    return suffix != std::string::npos &&
           name.size() - suffix == std::char_traits<char>::length(kLibrarySuffix);
}

std::filesystem::path FindPlugin(const std::string &name_or_path) {
    std::error_code error;
    if (IsPathName(name_or_path)) {
        const std::filesystem::path path = PathFromUtf8(name_or_path);
        if (!std::filesystem::is_regular_file(path, error))
            throw PluginNotFound("no plug-in file " + name_or_path);
        return path;
    }
    std::string file = name_or_path;
    // On Linux "MYMAP" becomes "MYMAP.so", while "MYMAP.so.1" is searched for as it stands.
    if (SharedLibrarySuffix(file) == std::string::npos) file += kLibrarySuffix;
    for (const std::filesystem::path &folder : PluginFolders()) {
        const std::filesystem::path candidate = folder / PathFromUtf8(file);
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    // When the program's folder is unknown it was not searched, so the line says that instead of
    // listing it.
    if (!ProgramFolder())
        throw PluginNotFound("no plug-in file " + file + " in DOZIDADAD_MAP_PATH (" +
                             ProgramFolderUnknown() + ")");
    throw PluginNotFound("no plug-in file " + file + LookedUpIn());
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

// The two map functions are left out because the kind tag decides which of them is needed.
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
    if (library_ == nullptr) throw HostError(Utf8(path_) + " cannot be loaded: " + why);
    static_cast<PluginExports &>(*this) = FindExports(library_);
    const std::vector<std::string> missing = MissingCommonExports(*this);
    // This must come before libversion is called, since that pointer may be null until the check
    // has passed.
    if (!missing.empty()) Refuse("it has no " + missing.front());
    const char *tag = libversion();
    if (tag != nullptr && std::strcmp(tag, "CML1") == 0) {
        if (getmapcolor == nullptr) Refuse("it has no GETMAPCOLOR");
        // A library may export both functions. Clearing the one its tag does not call for keeps
        // is_colour_map, which tests getmapcolor, in step with the tag.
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
    // "MYMAP.so.1" is cut at 5 to give "MYMAP". A file opened by path may have no library suffix;
    // then only its last extension goes.
    return suffix == std::string::npos ? Utf8(path_.stem()) : file.substr(0, suffix);
}

std::filesystem::path Plugin::folder() const {
    return library::FolderOf(library_, path_);
}

Plugin::~Plugin() {
    // wep is code inside the library, so it has to run before Close. The constructor has already
    // refused a library without it.
    wep(0);
    library::Close(library_);
}

void Plugin::Refuse(const std::string &why) {
    // The destructor does not run for an object whose constructor throws, so the library is closed
    // here, without a call to wep.
    library::Close(library_);
    throw NotAMap(Utf8(path_) + " is not a map plug-in: " + why);
}

}  // namespace maphost
