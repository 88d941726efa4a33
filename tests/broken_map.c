/* A colour map with no block that is sound except for the one fault its build selects, for
 * maphost check to catch: BROKEN_CRASH, BROKEN_TEXTS, BROKEN_OUTS, BROKEN_EDITOR or
 * BROKEN_MEMORY. */
#include <stdint.h>

/* As the pack's plug-ins: exported by name, and on 32-bit Windows __stdcall (the DLL is linked
 * with --kill-at, so the names carry no @n). */
#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif
#if defined(_WIN32) && !defined(_WIN64)
#define CALL __stdcall
#else
#define CALL
#endif

EXPORT const char *CALL LIBVERSION(void) {
#ifdef BROKEN_TEXTS
    /* A text copied into one of two buffers in turn: its address changes between calls. */
    static char buffers[2][5];
    static int turn;
    char *text = buffers[turn ^= 1];
    text[0] = 'C', text[1] = 'M', text[2] = 'L', text[3] = '1', text[4] = 0;
    return text;
#else
    return "CML1";
#endif
}
EXPORT uint16_t CALL INITPARAMETER(void) {
    return 0;
}
EXPORT uint16_t CALL GETSIZE(void) {
    return 0;
}
EXPORT void CALL SETSIZE(int32_t a, float b, int32_t c, int32_t d) {
    (void)a, (void)b, (void)c, (void)d;
}
EXPORT void CALL DONELIBRARY(uint16_t handle) {
    (void)handle;
}
EXPORT const char *CALL GETDIALOGNAME(void) {
#ifdef BROKEN_EDITOR
    return "NOSUCH.EXE";
#else
    return "";
#endif
}
EXPORT int16_t CALL WEP(int16_t exit_type) {
    (void)exit_type;
    return 1;
}

EXPORT void CALL GETMAPCOLOR(uint16_t handle, float x, float y, float z, float *r, float *g,
                             float *b) {
    (void)handle;
#ifdef BROKEN_CRASH
    if (x != x) *(volatile int *)0 = 1;
#endif
#ifdef BROKEN_OUTS
    if (x != x) {
        *r = *g = 0.5f;
        return;
    }
#endif
#ifdef BROKEN_MEMORY
    /* Remembers the last call: answers depend on what other threads asked. */
    static volatile float last;
    *r = *g = *b = last;
    last = x + y + z;
    return;
#endif
    *r = x > 0 ? 1.0f : 0.0f;
    *g = y > 0 ? 1.0f : 0.0f;
    *b = z > 0 ? 1.0f : 0.0f;
}
