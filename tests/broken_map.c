/* A colour map with no block that is sound except for the one fault its build selects, for
 * maphost check to catch: BROKEN_CRASH, BROKEN_TEXTS, BROKEN_OUTS, BROKEN_EDITOR, BROKEN_MEMORY
 * or BROKEN_EXTRA (a ninth exported function).
 *
 * The exports are declared by the plug-in header, as the pack's plug-ins' are, so that the
 * compiler checks each definition against it: exported by name, on 32-bit Windows __stdcall (the
 * DLL is linked with --kill-at, so the names carry no @n; BROKEN_DECORATED's is not). */
#include <dozidadad/mapplugin.h>

const char *MAPPLUGIN_CALL LIBVERSION(void) {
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
uint16_t MAPPLUGIN_CALL INITPARAMETER(void) {
    return 0;
}
uint16_t MAPPLUGIN_CALL GETSIZE(void) {
    return 0;
}
void MAPPLUGIN_CALL SETSIZE(int32_t a, float b, int32_t c, int32_t d) {
    (void)a, (void)b, (void)c, (void)d;
}
void MAPPLUGIN_CALL DONELIBRARY(uint16_t handle) {
    (void)handle;
}
const char *MAPPLUGIN_CALL GETDIALOGNAME(void) {
#ifdef BROKEN_EDITOR
    return "NOSUCH.EXE";
#else
    return "";
#endif
}
#ifdef BROKEN_EXTRA
#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
    int EXTRA_HELPER(void) {
    return 1;
}
#endif
int16_t MAPPLUGIN_CALL WEP(int16_t exit_type) {
    (void)exit_type;
    return 1;
}

void MAPPLUGIN_CALL GETMAPCOLOR(uint16_t handle, float x, float y, float z, float *r, float *g,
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
