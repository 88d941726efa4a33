// How PLUGIN names are looked up on Linux, the end of --help.
#include "commands.h"

namespace maphost {

const char *const kLookupHelp =
    "DOZIDADAD_MAP_PATH, then in the installed plug-in folder, then next to maphost;\n"
    "never in the current folder. A path holds a /. check and list load plug-ins only in\n"
    "child processes; they catch faulty plug-ins, not hostile ones.\n";

}  // namespace maphost
