// Global memory blocks shared between processes, named by a 16-bit handle.
//
// A block lives in a POSIX shared-memory segment private to its user. Any process of that user
// that knows the handle number can lock it and sees the same bytes; what GlobalLock returns is
// the block's data from offset 0, with the layer's own bookkeeping kept outside it.
//
// Writers and readers never mix: GlobalLock takes a block for writing (one writer at a time,
// across processes), and GlobalRead copies a consistent snapshot without blocking other readers.
// All functions are thread-safe.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_H

#include <cstdint>

using HGLOBAL = std::uint16_t;

inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;
inline constexpr unsigned GMEM_DDESHARE = 0x2000;

// Creates a block of `bytes` bytes (at most GlobalMaxBytes) and returns its handle, 1 to 65535;
// 0 when none can be had. The contents start as zero bytes.
HGLOBAL GlobalAlloc(unsigned flags, std::uint32_t bytes);

// Takes the block for writing and returns its first byte, or nullptr when the handle names no
// block that this user may open (or the block stays locked by another writer). Not recursive:
// unlock before locking the same block again.
void *GlobalLock(HGLOBAL handle);

// Ends the write that GlobalLock began. False if this process holds no lock on the handle.
bool GlobalUnlock(HGLOBAL handle);

// Copies `bytes` bytes from `offset` as one consistent snapshot, old or new but never a mix of
// a concurrent write. Lock-free for readers. False (nothing copied) when the block cannot be
// opened, the range lies outside it, or writers keep it busy past a bounded number of retries.
bool GlobalRead(HGLOBAL handle, std::uint32_t offset, void *out, std::uint32_t bytes);

// Frees a block that this process allocated: 0 on success, otherwise the handle unchanged.
// The handle must not be in use by other threads of this process while it is freed.
HGLOBAL GlobalFree(HGLOBAL handle);

// The block's size in bytes, 0 when the handle names no block that can be opened.
std::uint32_t GlobalSize(HGLOBAL handle);

// A number that identifies this one block for its whole life and is never given to another:
// a handle freed and allocated again has a new serial. 0 when there is no block.
std::uint64_t GlobalSerial(HGLOBAL handle);

inline constexpr std::uint32_t GlobalMaxBytes = 1u << 20;

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_H
