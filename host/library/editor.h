// A map's editor, a program beside the plug-in's file started with a block's handle as its one
// argument (editor.cpp; its start on each system in posix/editor.cpp, win32/editor.cpp).
#ifndef DOZIDADAD_HOST_LIBRARY_EDITOR_H
#define DOZIDADAD_HOST_LIBRARY_EDITOR_H

#include <filesystem>
#include <string>

#include "plugin.h"

namespace maphost {

// The editor's file beside the plug-in. Throws NoEditor when the map names none, names a path
// rather than a file name, or the file is not there.
std::filesystem::path EditorFile(const Plugin &plugin);

// How an editor that was waited for ended: its exit code, or (exited false) what ended it
// instead ("was killed by signal 9", "crashed with exception 0xC0000005").
struct EditorEnd {
    bool exited = false;
    int exit_code = 0;
    std::string how;
};

// Starts `program` with `argument` and waits for it. Throws HostError when it cannot be started.
EditorEnd RunEditor(const std::filesystem::path &program, const std::string &argument);
// Starts `program` with `argument` and returns once it runs, leaving nothing to wait for: no
// child of this process stays behind when it ends. Throws HostError when it cannot be started.
void StartEditor(const std::filesystem::path &program, const std::string &argument);

// The line for an editor that is not beside its plug-in.
std::string EditorMissing(const std::string &module, const std::string &editor);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_LIBRARY_EDITOR_H
