/* The public header compiles as strict C with every warning on, and every export fits its
 * pointer type: an assignment of the wrong type is a constraint violation, an error here. The
 * assignments sit in sizeof, which does not evaluate them, so no plug-in is linked. */
#include "mapplugin.h"

int main(void) {
    LIBVERSION_fn libversion = 0;
    INITPARAMETER_fn initparameter = 0;
    GETMAPCOLOR_fn colour = 0;
    GETMAPDIRECTION_fn direction = 0;
    SETSIZE_fn setsize = 0;
    GETSIZE_fn getsize = 0;
    DONELIBRARY_fn donelibrary = 0;
    GETDIALOGNAME_fn dialogname = 0;
    WEP_fn wep = 0;
    const unsigned long checked =
        sizeof(libversion = LIBVERSION) + sizeof(initparameter = INITPARAMETER) +
        sizeof(colour = GETMAPCOLOR) + sizeof(direction = GETMAPDIRECTION) +
        sizeof(setsize = SETSIZE) + sizeof(getsize = GETSIZE) + sizeof(donelibrary = DONELIBRARY) +
        sizeof(dialogname = GETDIALOGNAME) + sizeof(wep = WEP);
    return checked == 9 * sizeof(void (*)(void)) && libversion == 0 ? 0 : 1;
}
