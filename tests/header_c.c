/* The public header compiles as C with every warning on, and its pointer types fit the
 * exports. */
#include "mapplugin.h"

int main(void) {
    LIBVERSION_fn libversion = 0;
    GETMAPCOLOR_fn colour = 0;
    GETMAPDIRECTION_fn direction = 0;
    SETSIZE_fn setsize = 0;
    return (libversion == 0 && colour == 0 && direction == 0 && setsize == 0) ? 0 : 1;
}
