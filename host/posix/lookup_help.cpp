// How PLUGIN names are looked up on Linux, the end of --help.
#include "commands.h"

namespace maphost {

const char *const kLookupHelp =
    "DOZIDADAD_MAP_PATH, then in the installed plug-in folder, then next to maphost;\n"
    "never in the current folder: empty entries and entries that are not absolute\n"
    "paths are skipped (the latter with a warning). A path holds a /. check and list\n"
    "load plug-ins only in child processes, sandboxed where the system allows it.\n";

}  // namespace maphost
