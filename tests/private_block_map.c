/* A colour map that keeps its two colours in memory of its own process (malloc) and returns a
 * made-up number as the block's handle: sound in one process, but no editor can open its block.
 * For maphost check's shared block check; built with PRIVATE_BLOCK_EDITOR it names DUOPICK.EXE
 * as its editor, for the editor check, which starts the editor on that block. */
#define TEST_MAP_OWN_INITPARAMETER
#define TEST_MAP_OWN_GETSIZE
#define TEST_MAP_OWN_DONELIBRARY
#define TEST_MAP_OWN_GETMAPCOLOR
#ifdef PRIVATE_BLOCK_EDITOR
#define TEST_MAP_OWN_GETDIALOGNAME
#endif
#include <stdlib.h>

#include "test_map_exports.h"

enum { kHandle = 19763 };
static float *colours;

uint16_t MAPPLUGIN_CALL INITPARAMETER(void) {
    static const float defaults[6] = {1, 0, 0, 0, 0, 1};
    if (colours == NULL) colours = malloc(sizeof defaults);
    if (colours == NULL) return 0;
    for (int i = 0; i < 6; ++i) colours[i] = defaults[i];
    return kHandle;
}
uint16_t MAPPLUGIN_CALL GETSIZE(void) {
    return 24;
}
void MAPPLUGIN_CALL DONELIBRARY(uint16_t handle) {
    if (handle != kHandle) return;
    free(colours);
    colours = NULL;
}
#ifdef PRIVATE_BLOCK_EDITOR
const char *MAPPLUGIN_CALL GETDIALOGNAME(void) {
    return "DUOPICK.EXE";
}
#endif
void MAPPLUGIN_CALL GETMAPCOLOR(uint16_t handle, float x, float y, float z, float *r, float *g,
                                float *b) {
    (void)y, (void)z;
    if (handle != kHandle || colours == NULL) {
        *r = *g = *b = 0.5f;
        return;
    }
    const float *colour = colours + (x < 0 ? 3 : 0);
    *r = colour[0], *g = colour[1], *b = colour[2];
}
