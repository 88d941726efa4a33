/*
 * blocks.h: a map's parameter block, read and written by a host that knows its handle.
 *
 * A colour map's block (INITPARAMETER's handle, GETSIZE() bytes) lives in shared memory that
 * every process of the same user can open by the handle number. With this library a host can
 * keep a block's values (in a scene file, say) and set them from its own interface, as the
 * editors do:
 *
 *   uint8_t bytes[64];
 *   uint32_t size = GETSIZE();
 *   int reason;
 *   if (dz_block_read(handle, bytes, size, &reason) != DZ_BLOCK_OK) ... reason is an errno
 *
 * Every call may be made from any thread, concurrently with the map's own calls and with
 * other processes' writes. No call crashes on bad input: every failure is a status, with an
 * errno-style reason where `reason` is not NULL (0 on success).
 *
 * Link with -ldozidadad-blocks (pkg-config dozidadad-maps).
 */
#ifndef DOZIDADAD_BLOCKS_H
#define DOZIDADAD_BLOCKS_H

#include <stdint.h>

#if defined(__GNUC__)
#define DZ_BLOCKS_API __attribute__((visibility("default")))
#else
#define DZ_BLOCKS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum dz_block_status {
    DZ_BLOCK_OK = 0,
    DZ_BLOCK_BAD_ARGUMENT = 1,  /* handle 0, or a NULL buffer with a size above 0 (EINVAL) */
    DZ_BLOCK_NOT_FOUND = 2,     /* no block of this user under the handle (ENOENT, EACCES) */
    DZ_BLOCK_TOO_SMALL = 3,     /* the block holds fewer bytes than asked for (EINVAL) */
    DZ_BLOCK_BUSY = 4,          /* other writers kept it busy past a bounded wait (EBUSY) */
    DZ_BLOCK_DAMAGED = 5,       /* the block fails the layer's checks (EBADMSG) */
    DZ_BLOCK_OTHER_VERSION = 6, /* made by another version of the maps (EPROTONOSUPPORT) */
    DZ_BLOCK_FAILED = 7         /* anything else; see the reason */
} dz_block_status;

/* Whether `handle` names a live block of this user; its size in bytes into *size (if not
 * NULL). */
DZ_BLOCKS_API dz_block_status dz_block_size(uint16_t handle, uint32_t *size, int *reason);

/* The block's first `size` bytes, copied as one consistent snapshot: never a mix of a
 * concurrent write. `buffer` holds anything after a failure. */
DZ_BLOCKS_API dz_block_status dz_block_read(uint16_t handle, void *buffer, uint32_t size,
                                            int *reason);

/* Replaces the block's first `size` bytes (the rest stays) as one whole update: readers see
 * all of it or none. */
DZ_BLOCKS_API dz_block_status dz_block_write(uint16_t handle, const void *bytes, uint32_t size,
                                             int *reason);

/* NULL while this user's block folder can be used; otherwise one line that names the folder
 * and says what is wrong with it, for a message ("/dev/shm/dozidadad-1001 belongs to another
 * user; set XDG_RUNTIME_DIR"). The text stays valid until the next call from the same thread. */
DZ_BLOCKS_API const char *dz_block_folder_problem(void);

/* The folder that holds this user's blocks, for a message about a handle that names no block
 * ("no block 4242 (blocks of this user are in /run/user/1000/dozidadad)"): two processes of one
 * user meet only in the same folder. NULL where blocks are kept in no folder (Windows). The
 * text stays valid until the next call from the same thread. */
DZ_BLOCKS_API const char *dz_block_folder(void);

/* A short English text for a status ("no such block", ...). */
DZ_BLOCKS_API const char *dz_block_status_text(dz_block_status status);

#ifdef __cplusplus
}
#endif

#endif /* DOZIDADAD_BLOCKS_H */
