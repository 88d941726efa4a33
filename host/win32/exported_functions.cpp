// Reads the names of the loaded DLL's export directory: the names GetProcAddress answers to,
// decorated ones (GETMAPCOLOR@28) as they stand.
#include "exported_functions.h"

#include <windows.h>

namespace maphost {

// Walks the headers of the module as it is mapped in memory: `library` is its base address, and
// the offsets found on the way are counted from there, so the file's path is not needed.
ExportedFunctions ReadExportedFunctions(void *library, const std::filesystem::path &) {
    const auto *base = static_cast<const unsigned char *>(library);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return {{}, "the module has no DOS header"};
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return {{}, "the module has no PE header"};
    const IMAGE_DATA_DIRECTORY &entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ExportedFunctions out;
    // A module without exports is no failure: the list is empty and no reason is given.
    if (entry.VirtualAddress == 0 || entry.Size == 0) return out;
    const auto *directory =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);
    const auto *names = reinterpret_cast<const DWORD *>(base + directory->AddressOfNames);
    // Functions exported by ordinal alone have no entry here, so they are not listed.
    for (DWORD i = 0; i < directory->NumberOfNames; ++i)
        out.names.emplace_back(reinterpret_cast<const char *>(base + names[i]));
    return out;
}

}  // namespace maphost
