// What the layer's shared code (the table, the copies, the choice of a number) needs of a
// system. Each backend (posix/, win32/) implements these and defines, in its own
// globalmem_segment.h, MappedSegment (a block mapped into this process, or why not) and
// WriterHold (what a writer holds between GlobalLock and GlobalUnlock), and in its own
// globalmem_thread_slot.h where each thread keeps its hazard slot: ThisThreadSlot() (nullptr
// until the thread claims one) and SetThisThreadSlot(), inline, since every read asks. Internal
// to the layer.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_SYSTEM_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_SYSTEM_H

#include <cstdint>

#include "globalmem.h"
#include "globalmem_segment.h"

namespace dz::globalmem {

// A random number, never 0.
std::uint64_t RandomNonZero();

// Maps the block of `handle` after checking that it is a block of this user and of this
// layer's version; the live flag is the caller's to check. On failure `error` holds the errno.
MappedSegment OpenSegmentOf(HGLOBAL handle);

void UnmapSegment(const MappedSegment &segment);

// Takes the block's write lock for this thread, waiting at most kWriteLockWait; 0, or the errno
// (EBUSY: other writers kept it). A writer that died holding it leaves it to the next one.
struct Mapping;
int TakeWriteLock(const Mapping &m, WriterHold &hold);
void DropWriteLock(WriterHold &hold);

// Whether this process can make all its threads pass a full memory barrier at once (asked once,
// before the first mapping is published), and doing so; false if it failed this time. Whatever
// the barrier needs set up first is set up by its first call, not by the question.
bool CanBarrierAllThreads();
bool BarrierAllThreads();

// How a thread's hazard slot (globalmem_table.h) comes back for another thread once its thread
// has ended: either the thread's end gives it back itself, or a later claimer takes over the
// slot of a thread that has ended. ClaimSlot calls these three in turn.
struct HazardSlot;
namespace detail {
// A mark of the calling thread by which the backend can later tell that it has ended, kept in
// the slot it holds; nullptr where the thread's end gives the slot back itself.
void *MarkOfThisThread();
// A slot of `slots` (the list of every slot) whose thread has ended, taken over for the thread
// marked `self`; nullptr if there is none.
HazardSlot *TakeOverSlotOfEndedThread(HazardSlot *slots, void *self);
// Ties a slot just claimed to the calling thread, marked `self`, so that it comes back once
// the thread ends.
void HoldSlotForThread(HazardSlot &slot, void *self);
}  // namespace detail

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_SYSTEM_H
