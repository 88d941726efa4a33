// Blocks: made and freed through a map (INITPARAMETER, DONELIBRARY), read and written by
// their handles through the block library.
#include <dozidadad/blocks.h>
#include <dozidadad/host.h>

#include <cerrno>
#include <cstring>

#include "api_state.h"
#include "block_problem.h"

using namespace maphost;

namespace {

// Sizes cross the block library's interface in bytes, while this API counts colours of three
// floats: two colours are 24 bytes where a float has four.
constexpr std::size_t kColourBytes = 3 * sizeof(float);

// Turns a block library status into this API's and sets the error line. A problem with the block
// folder outranks the status, so even DZ_BLOCK_NOT_FOUND is then reported as DZ_HOST_NO_BLOCK.
dz_host_status BlockFailure(std::uint16_t handle, dz_block_status status) {
    const dz_host_status kind = status == DZ_BLOCK_NOT_FOUND ? DZ_HOST_NOT_FOUND : DZ_HOST_FAILED;
    return Fail(dz_block_folder_problem() != nullptr ? DZ_HOST_NO_BLOCK : kind,
                BlockProblem(handle, status));
}

// Checks that `handle` names a block holding at least `colours` colours.
dz_host_status CheckRoom(std::uint16_t handle, const void *rgb, std::size_t colours) {
    if (colours > 0 && rgb == nullptr) return Fail(DZ_HOST_BAD_ARGUMENT, "no colours (NULL)");
    if (handle == 0) return Fail(DZ_HOST_NOT_FOUND, "handle 0 names no block");
    std::uint32_t bytes = 0;
    const dz_block_status status = dz_block_size(handle, &bytes, nullptr);
    if (status != DZ_BLOCK_OK) return BlockFailure(handle, status);
    // Dividing the size keeps a huge `colours` from wrapping in a multiplication. It also rounds
    // down: a block of 40 bytes holds 40 / 12 = 3 colours. Once this passes, colours *
    // kColourBytes is at most `bytes`, so the casts to 32 bits in get and set lose nothing.
    if (colours > bytes / kColourBytes)
        return Fail(DZ_HOST_BAD_ARGUMENT, "block " + std::to_string(handle) + " holds only " +
                                              std::to_string(bytes / kColourBytes) + " colours");
    return DZ_HOST_OK;
}

}  // namespace

extern "C" {

// Success does not promise a block: DZ_HOST_OK with handle 0 means that this map has none. Callers
// must look at both.
dz_host_status dz_host_block_new(dz_host_map *map, uint16_t *handle) {
    dz_host_map *open = OpenMap(map);
    if (open == nullptr) return DZ_HOST_BAD_ARGUMENT;
    if (handle == nullptr) return Fail(DZ_HOST_BAD_ARGUMENT, "no place for the handle (NULL)");
    *handle = 0;
    if (open->kind != DZ_HOST_COLOUR) return DZ_HOST_OK;  // a direction map has no block
    // Cleared first, so that an older error is not taken for the reason initparameter returned 0.
    errno = 0;
    const std::uint16_t made = open->plugin->initparameter();
    if (made == 0) {
        // A colour map whose block size is 0 has nothing to store, so handle 0 is its normal
        // answer.
        if (open->block_size == 0) return DZ_HOST_OK;
        // Saved at once, because the calls and string building below may change errno.
        const int error = errno;
        // The plug-in's copy of the block layer and the block library's see the same folder.
        const char *folder = dz_block_folder_problem();
        return Fail(DZ_HOST_NO_BLOCK, open->name + " could not create a parameter block: " +
                                          (folder != nullptr ? folder : std::strerror(error)));
    }
    // insert can run out of memory. The handle would then be missing from the set, and
    // dz_host_block_free would refuse it, so the block is given back here and the caller's handle
    // stays 0.
    try {
        std::lock_guard lock(open->blocks_mutex);
        open->blocks.insert(made);
    } catch (const std::exception &) {
        open->plugin->donelibrary(made);
        return Fail(DZ_HOST_FAILED, "out of memory");
    }
    *handle = made;
    return DZ_HOST_OK;
}

dz_host_status dz_host_block_free(dz_host_map *map, uint16_t handle) {
    dz_host_map *open = OpenMap(map);
    if (open == nullptr) return DZ_HOST_BAD_ARGUMENT;
    if (handle == 0) return DZ_HOST_OK;
    {
        std::lock_guard lock(open->blocks_mutex);
        // Erasing is what claims the handle: of two threads that free the same one, only one sees
        // a count of 1 and goes on to donelibrary, which runs after the lock is released.
        if (open->blocks.erase(handle) == 0)
            return Fail(DZ_HOST_NOT_FOUND, "block " + std::to_string(handle) +
                                               " was not made through " + open->name +
                                               ", or is freed already");
    }
    open->plugin->donelibrary(handle);
    return DZ_HOST_OK;
}

dz_host_status dz_host_block_get(uint16_t handle, float *rgb, size_t colours) {
    if (const dz_host_status status = CheckRoom(handle, rgb, colours); status != DZ_HOST_OK)
        return status;
    // Asking for no colours still checks the handle above, and `rgb` may then be NULL.
    if (colours == 0) return DZ_HOST_OK;
    const dz_block_status status =
        dz_block_read(handle, rgb, static_cast<std::uint32_t>(colours * kColourBytes), nullptr);
    // The block may have gone since CheckRoom looked, so this status is translated too.
    return status == DZ_BLOCK_OK ? DZ_HOST_OK : BlockFailure(handle, status);
}

dz_host_status dz_host_block_set(uint16_t handle, const float *rgb, size_t colours) {
    if (const dz_host_status status = CheckRoom(handle, rgb, colours); status != DZ_HOST_OK)
        return status;
    if (colours == 0) return DZ_HOST_OK;
    const dz_block_status status =
        dz_block_write(handle, rgb, static_cast<std::uint32_t>(colours * kColourBytes), nullptr);
    return status == DZ_BLOCK_OK ? DZ_HOST_OK : BlockFailure(handle, status);
}

}  // extern "C"
