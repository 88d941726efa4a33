/* The public header compiles as strict C with every warning on, and every export has the
 * type a host spells out by hand: each export, and its pointer type, meets the hand-written
 * pointer in a conditional expression, where pointers of different types are a constraint
 * violation, an error here. The expressions sit in sizeof, which does not evaluate them, so no
 * plug-in is linked. */
#include "mapplugin.h"

#define DZ_SAME_TYPE(pointer, name) \
    (sizeof(0 ? (pointer) : (name)) + sizeof(0 ? (pointer) : (name##_fn)0))

int main(void) {
    const char *(*libversion)(void) = 0;
    uint16_t (*initparameter)(void) = 0;
    void (*colour)(uint16_t, float, float, float, float *, float *, float *) = 0;
    void (*direction)(float, float, float, float *, float *, float *) = 0;
    void (*setsize)(int32_t, float, int32_t, int32_t) = 0;
    uint16_t (*getsize)(void) = 0;
    void (*donelibrary)(uint16_t) = 0;
    const char *(*dialogname)(void) = 0;
    int16_t (*wep)(int16_t) = 0;
    const unsigned long checked =
        DZ_SAME_TYPE(libversion, LIBVERSION) + DZ_SAME_TYPE(initparameter, INITPARAMETER) +
        DZ_SAME_TYPE(colour, GETMAPCOLOR) + DZ_SAME_TYPE(direction, GETMAPDIRECTION) +
        DZ_SAME_TYPE(setsize, SETSIZE) + DZ_SAME_TYPE(getsize, GETSIZE) +
        DZ_SAME_TYPE(donelibrary, DONELIBRARY) + DZ_SAME_TYPE(dialogname, GETDIALOGNAME) +
        DZ_SAME_TYPE(wep, WEP);
    return checked == 18 * sizeof(void (*)(void)) ? 0 : 1;
}
