// maphost.exe's entry point: the command line in UTF-16, as Windows keeps it, taken as UTF-8.
#include <windows.h>

#include <string>
#include <vector>

#include "commands.h"
#include "sandbox.h"
#include "text.h"

int wmain(int argc, wchar_t **argv) {
    // No DLL is ever taken from the current folder, for the plug-ins' own imports either.
    SetDllDirectoryW(L"");
    // A missing DLL or drive is said in one line, not in a message box; the children inherit it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.push_back(maphost::Narrow(argv[i]));
    if (!words.empty() && words[0] == maphost::kChildWord) return maphost::ChildMain(words);
    return maphost::Main(words);
}
