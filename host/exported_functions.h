// The functions a plug-in file exports, as its system's loader sees them: on Linux the defined
// global and weak functions of the ELF dynamic symbol table (posix/exported_functions.cpp), on
// Windows the names of the PE export directory (win32/exported_functions.cpp).
#ifndef DOZIDADAD_HOST_EXPORTED_FUNCTIONS_H
#define DOZIDADAD_HOST_EXPORTED_FUNCTIONS_H

#include <filesystem>
#include <string>
#include <vector>

namespace maphost {

struct ExportedFunctions {
    std::vector<std::string> names;
    std::string why;  // not empty when the table could not be read
};
// `library` is the loaded library (library::Open), `file` the file it was loaded from.
ExportedFunctions ReadExportedFunctions(void *library, const std::filesystem::path &file);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_EXPORTED_FUNCTIONS_H
