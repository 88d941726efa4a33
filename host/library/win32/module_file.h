// The file a loaded module was loaded from, for the Windows files (defined in win32/plugin.cpp,
// beside the other calls of the loader).
#ifndef DOZIDADAD_HOST_WIN32_MODULE_FILE_H
#define DOZIDADAD_HOST_WIN32_MODULE_FILE_H

#include <windows.h>

#include <filesystem>

namespace maphost {

// The file of a loaded module (nullptr: this program), however long its path; empty when the
// system cannot tell.
std::filesystem::path ModuleFile(HMODULE module);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_WIN32_MODULE_FILE_H
