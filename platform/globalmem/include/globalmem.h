// Global memory blocks shared between processes, named by a 16-bit handle.
//
// A block belongs to its user: any process of that user that knows the handle number can lock
// it and sees the same bytes; what GlobalLock returns is the block's data from offset 0, with
// the layer's own bookkeeping kept outside it. Each system keeps a user's blocks where only that
// user can reach them, and the layer trusts nothing it finds under a number that is not a block
// of this user and of this layer's version. Where that is, how two processes of the user come
// to meet there and how the system's locks and owners work is each backend's, written in its
// headers: posix/globalmem_folder.h, globalmem_segment.h and globalmem_owner.h, and
// win32/globalmem_segment.h.
//
// What the layer guarantees on every system:
// - Publication. A block holds two copies of its bytes and a 64-bit generation count; copy
//   (generation & 1) is the published one. A writer (GlobalLock) takes the block's write lock,
//   copies the published copy into the other one and hands that out; GlobalUnlock publishes it
//   by storing generation + 1 (release). Nobody ever writes the published copy.
// - What a reader sees. GlobalRead loads the generation (acquire), copies from its copy and
//   keeps the copy only if the generation has not moved: one whole state, old or new. Readers
//   take no lock, write no shared memory and make no system call.
// - What a dead writer leaves. A writer killed inside its write leaves only the unpublished
//   copy half written; the system gives its write lock to the next writer, which starts from
//   the published copy again. Readers never notice.
// - Owners. The process that allocated a block owns it and alone frees it. Once it is freed,
//   the number names no block for any process (ENOENT), also while another still maps it. A
//   block whose owner ended without freeing it does not keep its number for ever: the backend
//   gives the number back.
// - Who may unmap. A process maps each block once and keeps the mapping in a table. Only the
//   table's mutex holder retires a mapping, and a retired mapping is unmapped only when no
//   reader thread of this process has it protected and no GlobalLock of it is open. A reader
//   thread keeps its protection of a block it reads from one read to the next (at most four
//   blocks a thread), so the mappings kept for safety never outnumber four per thread.
// - Not covered: a user's own processes are trusted not to sabotage each other's blocks.
//
// Errors: every call that fails sets errno. ENOENT: no live block under the number. EACCES:
// the name is there but is not a block of this user (another owner, its access rights, its
// kind). EPROTONOSUPPORT: a block made by another version of this layer. EBADMSG: a damaged
// block. EBUSY: other writers kept the block busy past a bounded wait (one second of waiting for
// the write lock). ENOSPC: no memory for a block. EINVAL: a size beyond GlobalMaxBytes, or a
// range outside the block. Where the place that keeps this user's blocks cannot be used, every
// call fails with the backend's errno for it, and GlobalFolderProblem() says why.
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

// Empty while the place that keeps this user's blocks can be used; otherwise one line that
// names it and says what is wrong with it.
std::string GlobalFolderProblem();

// The folder that holds this user's blocks, for a message about a block not found; empty where
// blocks are not kept in a folder.
std::string GlobalFolder();

inline constexpr std::uint32_t GlobalMaxBytes = 1u << 20;

}  // namespace dz::globalmem

// The calls under their own names, for the code that uses the layer. A file that also includes
// <windows.h>, which declares the system's calls of the same names, defines
// DZ_GLOBALMEM_QUALIFIED_NAMES, names the layer's as dz::globalmem::..., and includes
// <windows.h> after this header (its GMEM_ macros would otherwise replace the names above).
#ifndef DZ_GLOBALMEM_QUALIFIED_NAMES
using dz::globalmem::GlobalAlloc;
using dz::globalmem::GlobalFolder;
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
