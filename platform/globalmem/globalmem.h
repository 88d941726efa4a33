// Global memory blocks shared between processes, named by a 16-bit handle.
//
// A block lives in a shared-memory segment private to its user. Any process of that user that
// knows the handle number can lock it and sees the same bytes; what GlobalLock returns is the
// block's data from offset 0, with the layer's own bookkeeping kept outside it.
//
// Where blocks live. A segment is a file on a tmpfs, mapped MAP_SHARED, in a folder that only
// its user can write: $XDG_RUNTIME_DIR/dozidadad when XDG_RUNTIME_DIR is set (to an absolute
// path, as the process had it when the layer was loaded), otherwise /dev/shm/dozidadad-<uid>;
// either is made with mode 0700 when missing. The
// handle space is the folder's, so another user can neither plant, squat, exhaust nor slow it.
// The folder is trusted only if it is a real directory, owned by the user and writable by
// nobody else; otherwise every call fails (EPERM: another owner or writable by others, ELOOP: a
// link, ENOTDIR: not a folder) and GlobalFolderProblem() says which folder and why. Each copy
// of the layer opens the folder once and reaches every name relative to it, without following
// links and without waiting on whatever is planted (O_NONBLOCK). Its descriptors are never 0, 1
// or 2. A host and the editor it starts meet because the editor inherits the host's
// environment; two processes of one user meet only if both have XDG_RUNTIME_DIR set to the
// same folder or both have it unset.
//
// What the layer guarantees, and how:
// - Publication. A segment holds two copies of the block and a 64-bit generation count; copy
//   (generation & 1) is the published one. A writer (GlobalLock) takes the segment's flock,
//   copies the published copy into the other one and hands that out; GlobalUnlock publishes it
//   by storing generation + 1 (release). Nobody ever writes the published copy.
// - What a reader sees. GlobalRead loads the generation (acquire), copies from its copy and
//   keeps the copy only if the generation has not moved: one whole state, old or new. Readers
//   take no lock, write no shared memory and make no system call.
// - What a dead writer leaves. A writer killed inside its write leaves only the unpublished
//   copy half written; the kernel drops its flock, the next writer starts from the published
//   copy again. Readers never notice.
// - Owners. The process that allocated a block owns it and alone frees it. Each copy of the
//   layer holds one liveness token for the life of its process: a file in the block folder
//   kept flock'ed shared. An owner is dead exactly when its token can be locked exclusively (or is
//   gone); neither PIDs nor /proc are consulted, so PID namespaces cannot fool it.
// - Reclaiming. A dead owner's block, and a segment whose creator died before marking it live,
//   is unlinked by whoever meets it: GlobalAlloc at that number, and a sweep of this user's
//   segments at each process's first allocation. A reclaimer holds the segment's flock (so no
//   creator or writer is inside) and re-checks that the name still names the same file.
// - Who may unmap. A process maps each block once and keeps the mapping in a table. Only the
//   table's mutex holder retires a mapping, and a retired mapping is unmapped only when no
//   reader thread of this process has it protected and no GlobalLock of it is open. A reader
//   thread keeps its protection of a block it reads from one read to the next (at most four
//   blocks a thread), so the mappings kept for safety never outnumber four per thread.
// - Not covered: another process of the same user that truncates a live segment makes readers
//   fault (SIGBUS). A user's own processes are trusted not to sabotage each other.
//
// Errors: every call that fails sets errno. ENOENT: no live block under the number. EACCES:
// the name is there but is not a block of this user (another owner, mode, file type, a link).
// EPROTONOSUPPORT: a block made by another version of this layer. EBADMSG: a damaged segment.
// EBUSY: other writers kept the block busy past a bounded wait (one second of waiting for the
// write lock). ENOSPC: no memory for a block. EPERM, ELOOP, ENOTDIR and the errors of making
// or opening a folder: the block folder cannot be used (GlobalFolderProblem()).
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_H

#include <cstdint>
#include <string>

namespace dz::globalmem {

using HGLOBAL = std::uint16_t;

inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;
inline constexpr unsigned GMEM_DDESHARE = 0x2000;

// Creates a block of `bytes` bytes (at most GlobalMaxBytes) and returns its handle, 1 to 65535;
// 0 with errno when none can be had. The contents start as zero bytes.
HGLOBAL GlobalAlloc(unsigned flags, std::uint32_t bytes);

// Takes the block for writing and returns its first byte, holding the block's current bytes;
// readers see none of the changes until GlobalUnlock. nullptr with errno when the handle names
// no block that this user may open, or other writers keep it busy. Not recursive.
void *GlobalLock(HGLOBAL handle);

// Publishes what was written since GlobalLock, as one whole update. False if this process
// holds no lock on the handle.
bool GlobalUnlock(HGLOBAL handle);

// Copies `bytes` bytes from `offset` as one consistent snapshot, old or new but never a mix of
// a concurrent write. Lock-free. False with errno when the block cannot be opened, the range
// lies outside it (EINVAL), or writers kept publishing past a bounded number of retries; `out`
// may then hold anything.
bool GlobalRead(HGLOBAL handle, std::uint32_t offset, void *out, std::uint32_t bytes);

// GlobalRead's first try, for a caller that reads the same few blocks again and again (a map, at
// every point): true with the snapshot in `out` when this thread has read the block before and
// nothing stands in the way; false otherwise, with errno untouched and `out` holding anything,
// and then GlobalRead decides. Stores nothing shared, calls nothing.
bool GlobalReadAtOnce(HGLOBAL handle, std::uint32_t offset, void *out, std::uint32_t bytes);

// Frees a block that this process allocated: 0 on success, otherwise the handle unchanged.
HGLOBAL GlobalFree(HGLOBAL handle);

// The block's size in bytes; 0 with errno when the handle names no block that can be opened.
std::uint32_t GlobalSize(HGLOBAL handle);

// A number that identifies this one block for its whole life and is never given to another:
// a handle freed and allocated again has a new serial. 0 with errno when there is no block.
std::uint64_t GlobalSerial(HGLOBAL handle);

// Empty while this user's block folder can be used; otherwise one line that names the folder
// and says what is wrong with it ("/dev/shm/dozidadad-1001 belongs to another user; set
// XDG_RUNTIME_DIR").
std::string GlobalFolderProblem();

inline constexpr std::uint32_t GlobalMaxBytes = 1u << 20;

}  // namespace dz::globalmem

// The calls under their own names, for the code that uses the layer. A file that also includes
// <windows.h>, which declares the system's calls of the same names, defines
// DZ_GLOBALMEM_QUALIFIED_NAMES, names the layer's as dz::globalmem::..., and includes
// <windows.h> after this header (its GMEM_ macros would otherwise replace the names above).
#ifndef DZ_GLOBALMEM_QUALIFIED_NAMES
using dz::globalmem::GlobalAlloc;
using dz::globalmem::GlobalFolderProblem;
using dz::globalmem::GlobalFree;
using dz::globalmem::GlobalLock;
using dz::globalmem::GlobalMaxBytes;
using dz::globalmem::GlobalRead;
using dz::globalmem::GlobalReadAtOnce;
using dz::globalmem::GlobalSerial;
using dz::globalmem::GlobalSize;
using dz::globalmem::GlobalUnlock;
using dz::globalmem::GMEM_DDESHARE;
using dz::globalmem::GMEM_MOVEABLE;
using dz::globalmem::GMEM_ZEROINIT;
using dz::globalmem::HGLOBAL;
#endif

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_H
