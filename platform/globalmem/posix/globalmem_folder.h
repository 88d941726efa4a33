// The folder that holds this user's blocks and liveness tokens, and the only ways the layer
// reaches a name in it. Internal to the global memory layer; tests use it to find the folder.
//
// The folder is chosen from the user, so that all the user's processes meet whatever their
// environment: /run/user/<uid>/dozidadad when the system's runtime folder /run/user/<uid> is
// the user's own (a directory of the user that nobody else may write, below folders nobody
// else may change). Without one it is $XDG_RUNTIME_DIR/dozidadad when XDG_RUNTIME_DIR was set
// to an absolute path when the layer was loaded, otherwise /dev/shm/dozidadad-<uid>. It is made
// with mode 0700 when missing. It is trusted only if it is a real directory (not a link), owned
// by this user and writable by nobody else, and if no folder above it lets another user move it
// aside (each belongs to root or the user and is not writable by others unless sticky). It is
// opened once per copy of the layer, and every name inside is reached relative to that
// descriptor without following links and without waiting on whatever is planted, so no name
// outside it is ever touched. The handle space is the folder's, so another user can neither
// plant, squat, exhaust nor slow it. Where the system has no runtime folder for the user, a host
// and the editor it starts meet because the editor inherits the host's environment, and two
// processes of one user meet only if both have XDG_RUNTIME_DIR set to the same folder or both
// have it unset; GlobalFolder() names the folder for the messages that make this visible.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_FOLDER_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_FOLDER_H

#include <sys/types.h>

#include <string>

namespace dz::globalmem {

// The folder a process of `uid` with this XDG_RUNTIME_DIR would choose now, whether or not it
// exists.
std::string FolderPathFor(const char *xdg_runtime_dir, uid_t uid);

// This copy of the layer's folder descriptor, opened and checked on first use, or -1 with
// errno (EPERM: another owner, writable by others or movable by others; ELOOP: a link; ENOTDIR: not
// a folder; otherwise why it could not be made or opened). A failure is tried again at the next
// call.
int FolderFd();

// The folder's path as FolderFd() opened or tried it; for messages and tests.
std::string FolderPath();

// Empty while the folder is fine; otherwise one line naming it and saying what is wrong.
std::string FolderProblem();

// Never descriptors 0, 1 or 2: a layer inside a host whose standard output is closed must not
// become that output. Moves `fd` to 3 or above (close-on-exec) and returns it, or -1 with errno.
int AboveStandardStreams(int fd);

// openat() in the folder, never following a link and never waiting (a FIFO or a device
// planted under the name opens at once or not at all); -1 with errno.
int OpenInFolder(const std::string &name, int flags, mode_t mode = 0);
bool UnlinkInFolder(const std::string &name);
// True if `name` still names the file open as `fd`.
bool NameNamesFile(const std::string &name, int fd);

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_FOLDER_H
