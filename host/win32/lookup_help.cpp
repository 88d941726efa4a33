// How PLUGIN names are looked up on Windows, the end of --help.
#include "commands.h"

namespace maphost {

const char *const kLookupHelp =
    "DOZIDADAD_MAP_PATH (;-separated), then next to maphost.exe; never in the current\n"
    "folder: empty entries and entries that are not absolute paths (C:sub, \\sub) are\n"
    "skipped (the latter with a warning). A path holds a / or a \\. check and list\n"
    "load plug-ins only in child processes, in a job object that cannot end maphost.exe.\n";

}  // namespace maphost
