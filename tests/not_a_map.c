/* A shared library with a LIBVERSION but none of the other exports: maphost must refuse it. */
#include <dozidadad/mapplugin.h>

const char *MAPPLUGIN_CALL LIBVERSION(void) {
    return "CML1";
}
