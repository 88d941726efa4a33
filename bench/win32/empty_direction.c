/* A GETMAPDIRECTION with no map in it: what a call through the export costs by itself (the
 * caller's six arguments, the call, three results written back), for the map benchmark to show
 * beside the maps. x and z take part, so that the caller has to pass them. */
#include <dozidadad/mapplugin.h>

void MAPPLUGIN_CALL GETMAPDIRECTION(float x, float y, float z, float *first, float *second,
                                    float *third) {
    (void)y;
    *first = x * z;
    *second = 0.0f;
    *third = 1.0f;
}
