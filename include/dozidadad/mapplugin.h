/*
 * mapplugin.h: the interface of the Dozidadad map plug-ins, for hosts.
 *
 * A plug-in is a shared library (SWIRLMAP.so, CHEQUER.so, RIDGEMAP.so) that exports exactly
 * the eight functions below, with C linkage. A host loads it with dlopen, looks the names up
 * with dlsym (the *_fn pointer types), and follows this road:
 *
 *   1. LIBVERSION(): "CML1" is a colour map (GETMAPCOLOR), "BML1" a direction map
 *      (GETMAPDIRECTION).
 *   2. INITPARAMETER() once per map instance; keep the handle (0: the map has no block).
 *      GETSIZE() is the block's size in bytes.
 *   3. To let the user edit a block, start the program GETDIALOGNAME() names (it lies next to
 *      the plug-in) with the handle as a decimal number in argument 1. An empty name: no editor.
 *   4. Call the evaluation export once per point. Values an editor stored take effect at the
 *      next call; nothing is cached.
 *   5. DONELIBRARY(handle) once per handle, after the last call that uses it.
 *
 * A block is nothing but packed little-endian binary32 values, red, green, blue per colour:
 * SWIRLMAP three colours (36 bytes, default red, green, blue), CHEQUER two (24 bytes, default
 * white, black). Another process of the same user can open it by its handle number.
 *
 * Thread safety: every export may be called from any thread, concurrently, also while another
 * process writes the block. GETMAPCOLOR then returns one whole colour, old or new, never a mix.
 * Only DONELIBRARY of a handle must not overlap calls that use the same handle.
 *
 * Points: the maps are exact for every finite input, computed in x87 extended precision with
 * round-to-nearest whatever rounding mode the calling thread has set (the mode is restored).
 * Input the maps cannot classify is answered, never refused:
 *   - colour maps: a NaN or infinite coordinate, or a point whose distance from the origin does
 *     not fit in a float (above about 3.4e38), gives grey 0.5, 0.5, 0.5, like the origin and
 *     the y axis;
 *   - RIDGEMAP: |x| <= 1e-10 (also a NaN x) uses the longitude index 300, the value the index
 *     approaches as x shrinks towards 0 with z > 0, and so does a quotient z / x that is not a
 *     number (a NaN z, or both infinite). The first component is then -10/120; the second and
 *     third are always 0 and 1.
 * Every evaluation call writes all three out-values.
 *
 * Floating-point exceptions: no export traps, on any input (quiet and signalling NaNs,
 * infinities, subnormals, huge values), for a caller that has unmasked invalid,
 * divide-by-zero or overflow, in the x87 control word or in MXCSR. Every export gives the
 * caller's x87 control word and the control bits of MXCSR back bit for bit, and leaves the
 * flags of those three exceptions, in the x87 status word and in MXCSR, as the caller had
 * them: raised if they were, clear if they were clear. The inexact, underflow and denormal
 * flags may rise, as with any arithmetic; their masks stay the caller's, so a caller that
 * unmasks denormal takes its trap for a subnormal coordinate (and one that unmasks inexact,
 * at nearly every call).
 */
#ifndef DOZIDADAD_MAPPLUGIN_H
#define DOZIDADAD_MAPPLUGIN_H

#include <stdint.h>

/* Every export is declared once, through its function type NAME_t; NAME_fn is the pointer type
 * a host keeps what dlsym (GetProcAddress) gives it in. MAPPLUGIN_CALL is the exports' calling
 * convention: on 32-bit Windows __stdcall, where the called function removes its arguments, as
 * the system's own API does; nothing elsewhere. */
#if defined(_WIN32)
#define MAPPLUGIN_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define MAPPLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define MAPPLUGIN_EXPORT
#endif
#if defined(_WIN32) && !defined(_WIN64)
#define MAPPLUGIN_CALL __stdcall
#else
#define MAPPLUGIN_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The kind tag, "CML1" or "BML1": four characters and a zero, at the same address on every
 * call while the library is loaded. [any thread] */
typedef const char *MAPPLUGIN_CALL LIBVERSION_t(void);
MAPPLUGIN_EXPORT LIBVERSION_t LIBVERSION;
typedef LIBVERSION_t *LIBVERSION_fn;

/* A new block filled with the defaults; its handle, 1 to 65535. Every call makes a separate
 * block. 0 when no block can be had, with errno saying why (ENOSPC: no memory for it), and
 * always 0 for RIDGEMAP. [any thread] */
typedef uint16_t MAPPLUGIN_CALL INITPARAMETER_t(void);
MAPPLUGIN_EXPORT INITPARAMETER_t INITPARAMETER;
typedef INITPARAMETER_t *INITPARAMETER_fn;

/* Colour maps only. Writes the colour of the point (x, y, z), copied bit for bit from the
 * block, or grey 0.5 for a point the map leaves grey; grey also when the handle names no block
 * of this user that can be opened. Never fails, allocates nothing. [any thread] */
typedef void MAPPLUGIN_CALL GETMAPCOLOR_t(uint16_t handle, float x, float y, float z, float *red,
                                          float *green, float *blue);
MAPPLUGIN_EXPORT GETMAPCOLOR_t GETMAPCOLOR;
typedef GETMAPCOLOR_t *GETMAPCOLOR_fn;

/* RIDGEMAP only. Writes the direction at (x, y, z): first one of the twenty values
 * (m - 10) / 120 with m = 0 .. 19, second 0.0, third 1.0. y is not used. Never fails.
 * [any thread] */
typedef void MAPPLUGIN_CALL GETMAPDIRECTION_t(float x, float y, float z, float *first,
                                              float *second, float *third);
MAPPLUGIN_EXPORT GETMAPDIRECTION_t GETMAPDIRECTION;
typedef GETMAPDIRECTION_t *GETMAPDIRECTION_fn;

/* Accepts any arguments and changes nothing. [any thread] */
typedef void MAPPLUGIN_CALL SETSIZE_t(int32_t a, float b, int32_t c, int32_t d);
MAPPLUGIN_EXPORT SETSIZE_t SETSIZE;
typedef SETSIZE_t *SETSIZE_fn;

/* The block size in bytes: 36 (SWIRLMAP), 24 (CHEQUER), 0 (RIDGEMAP). [any thread] */
typedef uint16_t MAPPLUGIN_CALL GETSIZE_t(void);
MAPPLUGIN_EXPORT GETSIZE_t GETSIZE;
typedef GETSIZE_t *GETSIZE_fn;

/* Frees the block; the handle must not be used afterwards. A handle that names no block of
 * this process does nothing, and RIDGEMAP does nothing whatever the value. [any thread, but
 * not while another call uses the same handle] */
typedef void MAPPLUGIN_CALL DONELIBRARY_t(uint16_t handle);
MAPPLUGIN_EXPORT DONELIBRARY_t DONELIBRARY;
typedef DONELIBRARY_t *DONELIBRARY_fn;

/* The editor program's file name, "TRIPICK.EXE" or "DUOPICK.EXE"; for RIDGEMAP an empty text
 * (a pointer to a zero byte, never NULL). Stable while the library is loaded. [any thread] */
typedef const char *MAPPLUGIN_CALL GETDIALOGNAME_t(void);
MAPPLUGIN_EXPORT GETDIALOGNAME_t GETDIALOGNAME;
typedef GETDIALOGNAME_t *GETDIALOGNAME_fn;

/* The library exit procedure: releases nothing and returns 1. [any thread] */
typedef int16_t MAPPLUGIN_CALL WEP_t(int16_t exit_code);
MAPPLUGIN_EXPORT WEP_t WEP;
typedef WEP_t *WEP_fn;

#ifdef __cplusplus
}
#endif

#endif /* DOZIDADAD_MAPPLUGIN_H */
