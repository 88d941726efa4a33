// The segment behind a block on Windows: a named file mapping backed by the paging file, in the
// session's Local\ namespace, named from the user's SID and the handle, with a DACL that grants
// only that SID; and a named mutex beside it for writers. Internal to the global memory layer.
//
// A mapping lives while any process holds a handle to it, and its name with it: the owner's
// death frees nothing an editor still uses, and a number is free again once nobody holds it.
// There is nothing to reclaim. A freed block is marked not live first, so that whoever opens
// the number while an editor still holds it sees it as gone. The block's write lock is the
// mutex: a writer that dies leaves it abandoned, and the next one takes it over.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_SEGMENT_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_SEGMENT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "globalmem.h"
#include "globalmem_header.h"

namespace dz::globalmem {

// A segment mapped into this process, with the handles that keep it and its writers' mutex
// open, or the reason why not (errno values as in globalmem.h). Handles are kept as void *,
// so that <windows.h> stays out of the layer's headers.
struct MappedSegment {
    SegmentHeader *header = nullptr;
    std::size_t length = 0;
    void *mapping = nullptr;
    void *writers = nullptr;  // the mutex writers take
    int error = 0;
};

// What a writer holds between GlobalLock and GlobalUnlock: the mutex, owned by its thread.
struct WriterHold {
    void *mutex = nullptr;
    bool held() const { return mutex != nullptr; }
};

// "Local\dozidadad-<SID>-<handle>", and "...-writers" for the mutex; empty when this user's SID
// cannot be had.
std::wstring SegmentName(HGLOBAL handle);
std::wstring MutexName(HGLOBAL handle);

// Creates the block of `handle`: `bytes` zero bytes, marked live. error EEXIST when the name is
// taken (by a block, or by anything else); ENOSPC when there is no memory for it.
MappedSegment CreateSegment(HGLOBAL handle, unsigned flags, std::uint32_t bytes);

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_SEGMENT_H
