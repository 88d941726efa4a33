/* The exports of a test plug-in that it has in common with the others: sound, with no block and
 * no editor. LIBVERSION gives "CML1"; INITPARAMETER and GETSIZE give 0; SETSIZE and DONELIBRARY
 * ignore their arguments; GETDIALOGNAME gives ""; WEP gives 1; GETMAPCOLOR gives the colour of
 * the point's signs (SignColour). A plug-in that breaks or replaces one of them defines
 * TEST_MAP_OWN_<export> before it includes this header, and defines that export itself.
 *
 * The exports are declared by the plug-in header, as the pack's plug-ins' are, so that the
 * compiler checks each definition against it: exported by name, on 32-bit Windows __stdcall (the
 * DLLs are linked with --kill-at, so the names carry no @n; BROKEN_DECORATED's is not). */
#ifndef TEST_MAP_EXPORTS_H
#define TEST_MAP_EXPORTS_H

#include <dozidadad/mapplugin.h>

/* Each component 1 where the point's coordinate is positive, otherwise 0. */
static inline void SignColour(float x, float y, float z, float *r, float *g, float *b) {
    *r = x > 0 ? 1.0f : 0.0f;
    *g = y > 0 ? 1.0f : 0.0f;
    *b = z > 0 ? 1.0f : 0.0f;
}

#ifndef TEST_MAP_OWN_LIBVERSION
const char *MAPPLUGIN_CALL LIBVERSION(void) {
    return "CML1";
}
#endif
#ifndef TEST_MAP_OWN_INITPARAMETER
uint16_t MAPPLUGIN_CALL INITPARAMETER(void) {
    return 0;
}
#endif
#ifndef TEST_MAP_OWN_GETSIZE
uint16_t MAPPLUGIN_CALL GETSIZE(void) {
    return 0;
}
#endif
#ifndef TEST_MAP_OWN_SETSIZE
void MAPPLUGIN_CALL SETSIZE(int32_t a, float b, int32_t c, int32_t d) {
    (void)a, (void)b, (void)c, (void)d;
}
#endif
#ifndef TEST_MAP_OWN_DONELIBRARY
void MAPPLUGIN_CALL DONELIBRARY(uint16_t handle) {
    (void)handle;
}
#endif
#ifndef TEST_MAP_OWN_GETDIALOGNAME
const char *MAPPLUGIN_CALL GETDIALOGNAME(void) {
    return "";
}
#endif
#ifndef TEST_MAP_OWN_WEP
int16_t MAPPLUGIN_CALL WEP(int16_t exit_type) {
    (void)exit_type;
    return 1;
}
#endif
#ifndef TEST_MAP_OWN_GETMAPCOLOR
void MAPPLUGIN_CALL GETMAPCOLOR(uint16_t handle, float x, float y, float z, float *r, float *g,
                                float *b) {
    (void)handle;
    SignColour(x, y, z, r, g, b);
}
#endif

#endif
