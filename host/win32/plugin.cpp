// Plug-ins on Windows: DLLs loaded with LoadLibraryExW, their exports found with GetProcAddress.
#include "plugin.h"

#include <windows.h>

#include "commands.h"
#include "module_file.h"
#include "system.h"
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
const char *const kLookedUpIn = " in DOZIDADAD_MAP_PATH or next to maphost.exe";
const char *const kLookupHelp =
    "DOZIDADAD_MAP_PATH (;-separated), then next to maphost.exe; never in the current\n"
    "folder: empty entries and entries that are not absolute paths (C:sub, \\sub) are\n"
    "skipped (the latter with a warning). A path holds a / or a \\. check and list\n"
    "load plug-ins only in child processes; they catch faulty plug-ins, not hostile\n"
    "ones.\n";

std::optional<std::filesystem::path> ProgramFolder() {
    const std::filesystem::path self = ModuleFile(nullptr);
    if (self.empty() || !self.is_absolute()) return std::nullopt;
    return self.parent_path();
}

std::vector<std::filesystem::path> FoldersOfProgram(const std::filesystem::path &program_folder) {
    // Installed or built, the plug-ins lie beside maphost.exe.
    return {program_folder};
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
