/*
 * host.h: the host's side of the Dozidadad map plug-ins, written once: find the plug-ins a
 * host may load, open one, make and free its parameter blocks, read and write their colours,
 * evaluate many points in one call, and start the map's editor on a block.
 *
 *   dz_host_map *map = dz_host_open("SWIRLMAP");            // by name, or by path
 *   if (map == NULL) { fprintf(stderr, "%s\n", dz_host_error()); ... }
 *   uint16_t block;
 *   dz_host_block_new(map, &block);                         // INITPARAMETER
 *   dz_host_colours(map, block, xyz, rgb, count);           // count points at once
 *   dz_host_edit(map, block, DZ_HOST_EDIT_WAIT, &exit_code); // TRIPICK.EXE <block>
 *   dz_host_block_free(map, block);                         // DONELIBRARY
 *   dz_host_close(map);
 *
 * Link with -ldozidadad-host (pkg-config dozidadad-host; CMake DozidadadMaps::host). The raw
 * plug-in interface underneath is <dozidadad/mapplugin.h>; a host may use either.
 *
 * Errors: a call that fails returns NULL or a status other than DZ_HOST_OK and leaves one line
 * saying why ("/opt/maps/BROKEN.so is not a map plug-in: it has no LIBVERSION") for
 * dz_host_error() on the calling thread; a call that succeeds leaves the line as it was (except
 * dz_host_find and dz_host_find_files, which say there what they could not search). No call crashes
 * on bad input: NULL pointers, unknown handles, a closed map's blocks, counts of 0 are answered
 * with a status.
 *
 * Coordinates: a renderer passes each point in the object's own space, with the object's
 * centre at the origin; the maps' pole is the object's y axis. A unit is whatever the object's
 * model uses: all three maps are scale-free, their answers depend only on the direction of the
 * point from the origin, never on its distance. SWIRLMAP's latitude steps are 1.8 degrees and
 * its longitude steps 0.9 degrees round the y axis; its three colours lie in slanting bands,
 * each 10 steps of latitude plus longitude wide, repeating every 30. CHEQUER's cells are 18
 * degrees of latitude by 18 degrees of longitude (the cells at the poles and at longitude
 * +-90 degrees half as wide), its two colours alternating. RIDGEMAP's first component is a
 * sawtooth of the longitude, 20 steps of 0.9 degrees a ridge, ten ridges to a half turn. Every
 * pattern repeats each half turn round the y axis: (x, y, z) and (-x, y, -z) get the same
 * answer. Lengths count only very near the origin and the axis, in object units: the colour
 * maps answer grey 0.5 within 1e-10 of the origin and 1e-5 of the y axis, and fix the
 * longitude within 1e-5 of the plane x = 0; RIDGEMAP fixes it within 1e-10 of that plane. An
 * object should be many times larger than 1e-5 units.
 *
 * Shading with RIDGEMAP (as maphost render does): take the first component f of the direction
 * (-10/120 .. 9/120; the second is always 0, the third 1), bend the surface normal n along the
 * longitude's tangent t = (-z, 0, x) / sqrt(x^2 + z^2), n' = normalise(n + 5 f t), and light
 * n' as the surface; the ridges then catch the light at their edges.
 *
 * Blocks: a block lives until dz_host_block_free or dz_host_close (DONELIBRARY). If the host
 * process dies first, its blocks stay, and the next process of the same user that makes a block
 * takes them back: its first allocation sweeps this user's blocks whose owner is gone (on
 * Windows a block goes with the last process that holds it). An editor started on a block
 * reads and writes it by its number while the host keeps it.
 *
 * Threads: every call may be made from any thread, concurrently. A map may be evaluated from
 * many threads at once and while an editor writes its block. dz_host_close of a map and
 * dz_host_block_free of a block must not overlap other calls that use the same map or block.
 */
#ifndef DOZIDADAD_HOST_H
#define DOZIDADAD_HOST_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(DZ_HOST_BUILDING)
#define DZ_HOST_API __declspec(dllexport)
#elif defined(DZ_HOST_STATIC) /* linked in statically, as maphost.exe has it */
#define DZ_HOST_API
#else
#define DZ_HOST_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define DZ_HOST_API __attribute__((visibility("default")))
#else
#define DZ_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum dz_host_status {
    DZ_HOST_OK = 0,
    DZ_HOST_BAD_ARGUMENT = 1, /* a NULL pointer where one is needed, a count too large */
    DZ_HOST_NOT_FOUND = 2,    /* no plug-in of that name on the lookup path; no such block */
    DZ_HOST_NOT_A_MAP = 3,    /* the file loads but is no map: an export missing, a bad tag */
    DZ_HOST_WRONG_KIND = 4,   /* colours asked of a direction map, or directions of a colour map */
    DZ_HOST_NO_BLOCK = 5,     /* INITPARAMETER gave none (out of memory, a full tmpfs) */
    DZ_HOST_NO_EDITOR = 6,    /* the map names no editor, or it is not beside the plug-in */
    DZ_HOST_FAILED = 7        /* anything else; see dz_host_error() */
} dz_host_status;

typedef enum dz_host_kind {
    DZ_HOST_UNUSABLE = 0, /* found, but it cannot be used: see the entry's problem */
    DZ_HOST_COLOUR = 1,   /* "CML1": GETMAPCOLOR, a block of colours */
    DZ_HOST_DIRECTION = 2 /* "BML1": GETMAPDIRECTION, no block */
} dz_host_kind;

/* The one line that says why this thread's last failed call failed; "" when none failed yet.
 * Valid until the thread's next call into this library. [any thread] */
DZ_HOST_API const char *dz_host_error(void);

/* The library's version, "1.0". [any thread] */
DZ_HOST_API const char *dz_host_version(void);

/* ---- Finding the plug-ins a host may load ---------------------------------------------- */

/* What dz_host_find saw of one plug-in. The texts stay valid until dz_host_list_free. */
typedef struct dz_host_plugin_info {
    const char *name;    /* the file's name without its suffix: "SWIRLMAP" */
    const char *path;    /* the absolute path, UTF-8 */
    dz_host_kind kind;   /* DZ_HOST_UNUSABLE when it cannot be used */
    uint32_t block_size; /* GETSIZE(): 36, 24; 0 for a direction map */
    const char *editor;  /* GETDIALOGNAME(): "TRIPICK.EXE"; "" for none */
    const char *problem; /* DZ_HOST_UNUSABLE: why, one line; otherwise "" */
} dz_host_plugin_info;

typedef struct dz_host_list dz_host_list;

/* Every plug-in on the lookup path, first the folders of DOZIDADAD_MAP_PATH (':'-separated;
 * ';' on Windows; empty and relative entries are skipped), then the installed plug-in folder, found
 * from this library's own file (Linux: lib/<triplet>/dozidadad beside libdozidadad-host.so.1;
 * Windows: the folder of dozidadad-host.dll, then the bin folder of the installation the
 * installer registered), then the folder of the running program; never the current folder.
 * Files with a library's suffix and nothing after it ("X.so", "X.DLL"), by name within a
 * folder; a name found twice is listed where it is found first, as dz_host_open would load it.
 * Each plug-in is loaded into this process to read its kind, size and editor, and unloaded
 * again. dz_host_error() is then "" or the one line that says what could not be searched (the
 * program's own folder, when the system cannot tell it). NULL only when out of memory.
 * [any thread] */
DZ_HOST_API dz_host_list *dz_host_find(void);
/* The same files without loading any: each entry has its name and path, kind
 * DZ_HOST_UNUSABLE, block size 0, editor "" and problem "not loaded". For a host that loads
 * plug-ins elsewhere, in a child process that may crash. [any thread] */
DZ_HOST_API dz_host_list *dz_host_find_files(void);
/* The file dz_host_open would load for `name_or_path`, without loading it: its absolute path
 * into *path, valid until the thread's next call into this library. DZ_HOST_NOT_FOUND when
 * there is none. [any thread] */
DZ_HOST_API dz_host_status dz_host_locate(const char *name_or_path, const char **path);
DZ_HOST_API size_t dz_host_list_size(const dz_host_list *list);
/* Entry `index` (0 .. size - 1) into *info; DZ_HOST_BAD_ARGUMENT past the end. */
DZ_HOST_API dz_host_status dz_host_list_get(const dz_host_list *list, size_t index,
                                            dz_host_plugin_info *info);
DZ_HOST_API void dz_host_list_free(dz_host_list *list);

/* ---- A map ------------------------------------------------------------------------------ */

typedef struct dz_host_map dz_host_map;

/* Opens a plug-in: a bare name ("SWIRLMAP") is looked up as dz_host_find does; anything with
 * a folder separator is a path. NULL when it cannot be used, with the reason. [any thread] */
DZ_HOST_API dz_host_map *dz_host_open(const char *name_or_path);
/* Unloads it. Blocks still made through it are freed first (DONELIBRARY). NULL is ignored. */
DZ_HOST_API void dz_host_close(dz_host_map *map);

DZ_HOST_API dz_host_kind dz_host_map_kind(const dz_host_map *map);
DZ_HOST_API const char *dz_host_map_name(const dz_host_map *map);
DZ_HOST_API const char *dz_host_map_path(const dz_host_map *map);
DZ_HOST_API const char *dz_host_map_editor(const dz_host_map *map);
DZ_HOST_API uint32_t dz_host_map_block_size(const dz_host_map *map);

/* ---- Blocks ----------------------------------------------------------------------------- */

/* A new block with the map's default colours (INITPARAMETER), its handle into *handle. A
 * direction map has no block: *handle is 0 and the status DZ_HOST_OK. The block lives until
 * dz_host_block_free or dz_host_close; if the host process dies first, the next process of
 * the same user that makes a block takes it back. [any thread] */
DZ_HOST_API dz_host_status dz_host_block_new(dz_host_map *map, uint16_t *handle);
/* DONELIBRARY(handle). Handle 0 is ignored. */
DZ_HOST_API dz_host_status dz_host_block_free(dz_host_map *map, uint16_t handle);

/* The block's colours, `colours` red-green-blue triples (block size / 12 of them at most),
 * as one consistent snapshot. Any block of this user may be read by its number. */
DZ_HOST_API dz_host_status dz_host_block_get(uint16_t handle, float *rgb, size_t colours);
/* Replaces the block's first `colours` colours as one whole update. */
DZ_HOST_API dz_host_status dz_host_block_set(uint16_t handle, const float *rgb, size_t colours);

/* ---- Evaluation ------------------------------------------------------------------------- */

/* The colours of `count` points: xyz holds x, y, z of each point packed (3 * count floats),
 * rgb receives red, green, blue of each (3 * count floats), bit for bit what GETMAPCOLOR gives
 * point by point; rgb may be xyz itself. `handle` is a block of the map's kind (one made
 * through `map`, or any live block of this user by its number; ignored by a map whose block
 * size is 0): DZ_HOST_NOT_FOUND when it names none. A count of 0 does nothing and is
 * DZ_HOST_OK. DZ_HOST_WRONG_KIND for a direction map. [any thread] */
DZ_HOST_API dz_host_status dz_host_colours(const dz_host_map *map, uint16_t handle,
                                           const float *xyz, float *rgb, size_t count);
/* The directions of `count` points, as GETMAPDIRECTION gives them (3 * count floats). */
DZ_HOST_API dz_host_status dz_host_directions(const dz_host_map *map, const float *xyz,
                                              float *directions, size_t count);

/* ---- The editor ------------------------------------------------------------------------- */

enum {
    DZ_HOST_EDIT_WAIT = 1, /* wait for the editor to end */
    DZ_HOST_EDIT_CHECK = 2 /* only say whether the editor is there: start nothing */
};

/* Starts the map's editor (GETDIALOGNAME, beside the plug-in's file) on `handle`, with the
 * handle in decimal as its one argument. With DZ_HOST_EDIT_WAIT, waits for it to end and puts
 * its exit code into *exit_code (if not NULL): 0 when the user chose Ok (the block holds the
 * new colours) or Cancel or closed the window (unchanged), 1 when the editor refused the block,
 * with its reason on its standard error; an editor that dies of a signal (Windows: of an
 * exception) is DZ_HOST_FAILED, *exit_code -1. Without it, returns once the editor's program
 * has started, or DZ_HOST_FAILED with the reason it could not; it is left to end by itself and
 * leaves no process for this one to wait for. DZ_HOST_NO_EDITOR when the map names none, names
 * no plain file name, or the file is not beside the plug-in; DZ_HOST_NOT_FOUND when `handle`
 * names no live block. [any thread] */
DZ_HOST_API dz_host_status dz_host_edit(const dz_host_map *map, uint16_t handle, int flags,
                                        int *exit_code);

#ifdef __cplusplus
}
#endif

#endif /* DOZIDADAD_HOST_H */
