// Plug-ins on Windows: DLLs loaded with LoadLibraryExW, their exports found with GetProcAddress.
#include "plugin.h"

#include <windows.h>

#include "module_file.h"
#include "paths.h"
#include "text.h"

namespace maphost {

std::filesystem::path ModuleFile(HMODULE module) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

const char kPathListSeparator = ';';
const char *const kLibrarySuffix = ".DLL";

namespace {

// This library's own DLL (or the program it is linked into).
HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// The bin folder of the installation the installer registered, for the current user first,
// then for the machine; nothing without one.
std::optional<std::filesystem::path> RegisteredPluginFolder() {
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DozidadadMaps";
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        wchar_t folder[32768];
        DWORD size = sizeof folder;
        if (RegGetValueW(root, key, L"InstallLocation", RRF_RT_REG_SZ, nullptr, folder, &size) !=
            ERROR_SUCCESS)
            continue;
        const std::filesystem::path path(folder);
        if (path.is_absolute()) return path / L"bin";
    }
    return std::nullopt;
}

// The library's own folder, where the installation keeps the plug-ins beside it.
std::optional<std::filesystem::path> LibraryFolder() {
    const std::filesystem::path file = ModuleFile(ThisModule());
    if (file.empty() || !file.is_absolute()) return std::nullopt;
    return file.parent_path();
}

}  // namespace

std::string LookedUpIn() {
    // The library's folder is named only where it is not the program's, as it is for maphost.
    std::string places = " in DOZIDADAD_MAP_PATH";
    const auto library = LibraryFolder();
    if (library && library != ProgramFolder()) places += ", the host library's folder";
    if (RegisteredPluginFolder()) places += ", the installed plug-in folder";
    return places + " or next to " + ProgramName();
}

std::string ProgramName() {
    const std::filesystem::path self = ModuleFile(nullptr);
    return self.has_filename() ? Utf8(self.filename()) : "the program";
}

std::vector<std::filesystem::path> InstalledPluginFolders() {
    std::vector<std::filesystem::path> folders;
    if (const auto library = LibraryFolder()) folders.push_back(*library);
    if (const auto registered = RegisteredPluginFolder()) folders.push_back(*registered);
    return folders;
}

std::optional<std::filesystem::path> ProgramFolder() {
    const std::filesystem::path self = ModuleFile(nullptr);
    if (self.empty() || !self.is_absolute()) return std::nullopt;
    return self.parent_path();
}

bool IsPathName(const std::string &name) {
    return name.find_first_of("/\\:") != std::string::npos;
}

std::string FileNameKey(const std::string &name) {
    std::wstring wide = Wide(name);
    CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Narrow(wide);
}

std::size_t SharedLibrarySuffix(const std::string &name) {
    if (name.size() <= 4) return std::string::npos;
    const std::size_t at = name.size() - 4;
    return CompareStringOrdinal(Wide(name.substr(at)).c_str(), -1, L".dll", -1, TRUE) == CSTR_EQUAL
               ? at
               : std::string::npos;
}

namespace library {

const char *const kLoadedDetail = "LoadLibraryExW resolves every import";

void *Open(const std::filesystem::path &file, std::string &why) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    // With a full path, the DLLs the plug-in needs are looked for in its own folder first, and
    // never in the current folder (main takes that out of the search). No message box when
    // something is missing: the reason is said in the line.
    DWORD previous = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE module = LoadLibraryExW(error ? file.c_str() : absolute.c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD failure = GetLastError();
    SetThreadErrorMode(previous, nullptr);
    if (module == nullptr) why = ErrorText(failure);
    return module;
}

void *Find(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void Close(void *library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

std::filesystem::path FolderOf(void *library, const std::filesystem::path &opened_as) {
    const std::filesystem::path file = ModuleFile(static_cast<HMODULE>(library));
    return file.empty() ? opened_as.parent_path() : file.parent_path();
}

}  // namespace library

}  // namespace maphost
