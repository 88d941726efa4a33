// The block library: the global-memory layer's block calls, as results instead of errno.
#include <dozidadad/blocks.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "globalmem.h"

namespace {

// Folds an errno value into the library's status and stores the raw number in `reason`, which may
// be null. Missing blocks (ENOENT) and names this user cannot use (EACCES) share one status, so
// only `reason` tells them apart.
dz_block_status Failure(int error, int *reason) {
    if (reason != nullptr) *reason = error;
    switch (error) {
        case ENOENT:
        case EACCES:
            return DZ_BLOCK_NOT_FOUND;
        case EBUSY:
            return DZ_BLOCK_BUSY;
        case EBADMSG:
            return DZ_BLOCK_DAMAGED;
        case EPROTONOSUPPORT:
            return DZ_BLOCK_OTHER_VERSION;
        case EINVAL:
            return DZ_BLOCK_BAD_ARGUMENT;
        // Errors without a status of their own, such as EPERM or ELOOP from an unusable block
        // folder, end here with their number kept in `reason`.
        default:
            return DZ_BLOCK_FAILED;
    }
}

// The block holds fewer bytes than asked for.
dz_block_status TooSmall(int *reason) {
    if (reason != nullptr) *reason = EINVAL;
    return DZ_BLOCK_TOO_SMALL;
}

// Zeroes `reason`, so a variable reused between calls does not keep an earlier error.
dz_block_status Success(int *reason) {
    if (reason != nullptr) *reason = 0;
    return DZ_BLOCK_OK;
}

// The block's size, after the checks every call shares.
dz_block_status Open(uint16_t handle, const void *buffer, uint32_t size, uint32_t &bytes,
                     int *reason) {
    // A null buffer passes only with size 0, which is how dz_block_size asks for the size alone.
    if (handle == 0 || (buffer == nullptr && size > 0)) return Failure(EINVAL, reason);
    bytes = GlobalSize(handle);
    if (bytes == 0) return Failure(errno, reason);
    // For a 12-byte block, size 12 succeeds and 16 gives DZ_BLOCK_TOO_SMALL; `bytes` is 12 either
    // way.
    return size > bytes ? TooSmall(reason) : Success(reason);
}

}  // namespace

extern "C" {

// `*size` is written only on success, so a caller's value survives a failure.
dz_block_status dz_block_size(uint16_t handle, uint32_t *size, int *reason) {
    uint32_t bytes = 0;
    const dz_block_status status = Open(handle, nullptr, 0, bytes, reason);
    if (status == DZ_BLOCK_OK && size != nullptr) *size = bytes;
    return status;
}

dz_block_status dz_block_read(uint16_t handle, void *buffer, uint32_t size, int *reason) {
    uint32_t bytes = 0;
    const dz_block_status status = Open(handle, buffer, size, bytes, reason);
    if (status != DZ_BLOCK_OK || size == 0) return status;
    // After a failure the buffer may hold anything, so its contents count only with DZ_BLOCK_OK.
    if (!GlobalRead(handle, 0, buffer, size)) return Failure(errno, reason);
    return Success(reason);
}

// Overwrites the first `size` bytes and keeps the rest, because GlobalLock hands out a copy filled
// with the block's current state. Readers see the change only at GlobalUnlock.
dz_block_status dz_block_write(uint16_t handle, const void *bytes, uint32_t size, int *reason) {
    uint32_t block_bytes = 0;
    const dz_block_status status = Open(handle, bytes, size, block_bytes, reason);
    if (status != DZ_BLOCK_OK) return status;
    void *block = GlobalLock(handle);
    if (block == nullptr) return Failure(errno, reason);
    // The handle may have been freed and given to a smaller block since the size was read.
    if (GlobalSize(handle) < size) {
        GlobalUnlock(handle);  // publishes the bytes unchanged
        return TooSmall(reason);
    }
    // `bytes` may be null when size is 0, and memcpy must not be given a null pointer.
    if (size > 0) std::memcpy(block, bytes, size);
    GlobalUnlock(handle);
    return Success(reason);
}

// Null means the folder is usable. The text belongs to the calling thread and lasts until that
// thread's next call here.
const char *dz_block_folder_problem(void) {
    thread_local std::string problem;
    problem = GlobalFolderProblem();
    return problem.empty() ? nullptr : problem.c_str();
}

const char *dz_block_folder(void) {
    thread_local std::string folder;
    folder = GlobalFolder();
    return folder.empty() ? nullptr : folder.c_str();
}

const char *dz_block_status_text(dz_block_status status) {
    switch (status) {
        case DZ_BLOCK_OK:
            return "done";
        case DZ_BLOCK_BAD_ARGUMENT:
            return "bad argument";
        case DZ_BLOCK_NOT_FOUND:
            return "no such block of this user";
        case DZ_BLOCK_TOO_SMALL:
            return "the block is smaller than asked for";
        case DZ_BLOCK_BUSY:
            return "the block is busy";
        case DZ_BLOCK_DAMAGED:
            return "the block is damaged";
        case DZ_BLOCK_OTHER_VERSION:
            return "the block was made by another version of the Dozidadad maps";
        case DZ_BLOCK_FAILED:
            break;
    }
    // Reached by DZ_BLOCK_FAILED and by a number outside the enumeration, so the result is never
    // null.
    return "the block could not be used";
}

}  // extern "C"
