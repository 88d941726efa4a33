// Every binary the pack ships imports only Windows' known DLLs (which the loader always takes
// from the system folder, never from the program's or the plug-in's own folder) and the pack's
// own libraries. A DLL outside that list, bcrypt.dll say, is looked for beside the binary first:
// a file of that name planted there would be loaded in its place.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The DLLs a binary's import table names, in lower case; the image is mapped without its imports
// being loaded or its code run.
std::vector<std::string> ImportedDlls(const fs::path &file) {
    std::vector<std::string> names;
    HMODULE image = LoadLibraryExW(file.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (image == nullptr) return names;
    const auto *base = reinterpret_cast<const unsigned char *>(image);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (const auto *import =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + entry.VirtualAddress);
         import->Name != 0; ++import)
        names.push_back(Lower(reinterpret_cast<const char *>(base + import->Name)));
    FreeLibrary(image);
    return names;
}

// Windows' known DLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs on
// Windows 10 and 11), those a program of this kind could import.
const std::vector<std::string> kKnownDlls = {
    "advapi32.dll", "comdlg32.dll", "gdi32.dll",  "imm32.dll",   "kernel32.dll", "msvcrt.dll",
    "ole32.dll",    "oleaut32.dll", "psapi.dll",  "rpcrt4.dll",  "sechost.dll",  "shell32.dll",
    "shlwapi.dll",  "user32.dll",   "ws2_32.dll", "normaliz.dll"};
// The pack's own libraries, shipped beside the programs that import them.
const std::vector<std::string> kPackDlls = {"dozidadad-blocks.dll"};

bool Contains(const std::vector<std::string> &list, const std::string &name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

struct Shipped {
    const char *file;                  // in the build's bin folder
    std::vector<std::string> allowed;  // what it may import
    std::vector<std::string> needed;   // what it must import
    // API sets (api-ms-win-...) are names the loader resolves itself, never files looked for
    // on a path; only maphost.exe may import them.
    bool api_sets = false;
};

const std::vector<std::string> kLibraryImports = {"kernel32.dll", "advapi32.dll", "msvcrt.dll"};
const std::vector<std::string> kEditorImports = {"kernel32.dll", "advapi32.dll", "msvcrt.dll",
                                                 "user32.dll", "gdi32.dll"};

std::vector<Shipped> ShippedBinaries() {
    std::vector<Shipped> binaries = {
        {"SWIRLMAP.DLL", kLibraryImports, {}},
        {"CHEQUER.DLL", kLibraryImports, {}},
        {"RIDGEMAP.DLL", kLibraryImports, {}},
        {"dozidadad-blocks.dll", kLibraryImports, {}},
    };
#if DZ_HAVE_EDITORS
    binaries.push_back({"TRIPICK.EXE", kEditorImports, {}});
    binaries.push_back({"DUOPICK.EXE", kEditorImports, {}});
#endif
#if DZ_HAVE_MAPHOST
    binaries.push_back({"maphost.exe",
                        {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "shell32.dll",
                         "dozidadad-blocks.dll"},
                        {"dozidadad-blocks.dll"},
                        true});
#endif
    return binaries;
}

TEST(ShippedBinaries, ImportOnlyKnownDllsAndThePacksOwn) {
    for (const Shipped &binary : ShippedBinaries()) {
        SCOPED_TRACE(binary.file);
        for (const std::string &name : binary.allowed)
            ASSERT_TRUE(Contains(kKnownDlls, name) || Contains(kPackDlls, name)) << name;
        const std::vector<std::string> imported = ImportedDlls(fs::path(DZ_BIN_DIR) / binary.file);
        ASSERT_FALSE(imported.empty()) << "no import table read";
        for (const std::string &name : imported) {
            const bool api_set = binary.api_sets && name.rfind("api-ms-win-", 0) == 0;
            EXPECT_TRUE(api_set || Contains(binary.allowed, name)) << name;
        }
        for (const std::string &name : binary.needed) EXPECT_TRUE(Contains(imported, name)) << name;
    }
}

}  // namespace
