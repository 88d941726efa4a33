// The public headers compile as C++ of every standard the build tries, with every warning on,
// and each export has exactly its function type and fits its pointer type.
#include <dozidadad/blocks.h>
#include <dozidadad/host.h>
#include <dozidadad/mapplugin.h>

#include <type_traits>

#define DZ_CHECK_EXPORT(name)                                                    \
    static_assert(std::is_same<decltype(name), name##_t>::value, #name " type"); \
    static_assert(std::is_same<decltype(&name), name##_fn>::value, #name " pointer")

DZ_CHECK_EXPORT(LIBVERSION);
DZ_CHECK_EXPORT(INITPARAMETER);
DZ_CHECK_EXPORT(GETMAPCOLOR);
DZ_CHECK_EXPORT(GETMAPDIRECTION);
DZ_CHECK_EXPORT(SETSIZE);
DZ_CHECK_EXPORT(GETSIZE);
DZ_CHECK_EXPORT(DONELIBRARY);
DZ_CHECK_EXPORT(GETDIALOGNAME);
DZ_CHECK_EXPORT(WEP);

static_assert(
    std::is_same<decltype(dz_block_size), dz_block_status(uint16_t, uint32_t *, int *)>::value,
    "dz_block_size type");
static_assert(std::is_same<decltype(dz_block_read),
                           dz_block_status(uint16_t, void *, uint32_t, int *)>::value,
              "dz_block_read type");
static_assert(std::is_same<decltype(dz_block_write),
                           dz_block_status(uint16_t, const void *, uint32_t, int *)>::value,
              "dz_block_write type");
static_assert(std::is_same<decltype(dz_block_status_text), const char *(dz_block_status)>::value,
              "dz_block_status_text type");
static_assert(std::is_same<decltype(dz_block_folder_problem), const char *()>::value,
              "dz_block_folder_problem type");
static_assert(std::is_same<decltype(dz_block_folder), const char *()>::value,
              "dz_block_folder type");

int main() {
    // The types a host spells out by hand agree with the header's.
    const GETMAPCOLOR_fn colour = nullptr;
    void (*by_hand)(uint16_t, float, float, float, float *, float *, float *) = colour;
    return by_hand == nullptr ? 0 : 1;
}
