/* The public headers compile as strict C with every warning on, and every export has the
 * type a host spells out by hand: each export, and its pointer type, meets the hand-written
 * pointer in a conditional expression, where pointers of different types are a constraint
 * violation, an error here. The expressions sit in sizeof, which does not evaluate them, so no
 * plug-in is linked. */
#include <dozidadad/blocks.h>
#include <dozidadad/host.h>
#include <dozidadad/mapplugin.h>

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
    dz_block_status (*block_size)(uint16_t, uint32_t *, int *) = 0;
    dz_block_status (*block_read)(uint16_t, void *, uint32_t, int *) = 0;
    dz_block_status (*block_write)(uint16_t, const void *, uint32_t, int *) = 0;
    const char *(*status_text)(dz_block_status) = 0;
    const char *(*folder_problem)(void) = 0;
    const char *(*folder)(void) = 0;
    const unsigned long blocks =
        sizeof(0 ? block_size : dz_block_size) + sizeof(0 ? block_read : dz_block_read) +
        sizeof(0 ? block_write : dz_block_write) + sizeof(0 ? status_text : dz_block_status_text) +
        sizeof(0 ? folder_problem : dz_block_folder_problem) + sizeof(0 ? folder : dz_block_folder);
    return checked == 18 * sizeof(void (*)(void)) && blocks == 6 * sizeof(void (*)(void)) ? 0 : 1;
}
