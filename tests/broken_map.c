/* A colour map with no block that is sound except for the one fault its build selects, for
 * maphost check to catch: BROKEN_CRASH, BROKEN_TEXTS, BROKEN_OUTS, BROKEN_EDITOR, BROKEN_MEMORY
 * or BROKEN_EXTRA (a ninth exported function). The exports it shares with the other test
 * plug-ins come from test_map_exports.h. */
#ifdef BROKEN_TEXTS
#define TEST_MAP_OWN_LIBVERSION
#endif
#ifdef BROKEN_EDITOR
#define TEST_MAP_OWN_GETDIALOGNAME
#endif
#define TEST_MAP_OWN_GETMAPCOLOR
#include "test_map_exports.h"

#ifdef BROKEN_TEXTS
const char *MAPPLUGIN_CALL LIBVERSION(void) {
    /* A text copied into one of two buffers in turn: its address changes between calls. */
    static char buffers[2][5];
    static int turn;
    char *text = buffers[turn ^= 1];
    text[0] = 'C', text[1] = 'M', text[2] = 'L', text[3] = '1', text[4] = 0;
    return text;
}
#endif
#ifdef BROKEN_EDITOR
const char *MAPPLUGIN_CALL GETDIALOGNAME(void) {
    return "NOSUCH.EXE";
}
#endif
#ifdef BROKEN_EXTRA
MAPPLUGIN_EXPORT int EXTRA_HELPER(void) {
    return 1;
}
#endif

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
    SignColour(x, y, z, r, g, b);
}
