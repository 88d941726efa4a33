// How PLUGIN names are looked up on Windows, the end of --help.
#include "commands.h"

namespace maphost {

const char *const kLookupHelp =
    "DOZIDADAD_MAP_PATH (;-separated), then next to maphost.exe; never in the current\n"
    "folder. A path holds a / or a \\. check and list load plug-ins only in child\n"
    "processes; they catch faulty plug-ins, not hostile ones.\n";

}  // namespace maphost
