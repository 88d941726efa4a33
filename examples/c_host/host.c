/* A host on the host library: lists the plug-ins it finds, opens SWIRLMAP (or the plug-in
 * named by argument 1), gives it colours of its own, colours a row of points round the sphere
 * in one call and prints them, then says whether the map's editor is there.
 *
 * Linux:   cc host.c $(pkg-config --cflags --libs dozidadad-host) -o host
 * CMake:   find_package(DozidadadMaps 1 REQUIRED), link DozidadadMaps::host (CMakeLists.txt)
 * Windows: x86_64-w64-mingw32-gcc host.c -I<zip>/include -L<zip>/lib -ldozidadad-host -o host.exe
 *          and put host.exe in <zip>/bin, beside dozidadad-host.dll and dozidadad-blocks.dll.
 */
#include <dozidadad/host.h>
#include <math.h>
#include <stdio.h>

static int fail(const char *what) {
    fprintf(stderr, "host: %s: %s\n", what, dz_host_error());
    return 1;
}

int main(int argc, char **argv) {
    const char *name = argc > 1 ? argv[1] : "SWIRLMAP";

    /* What is on the lookup path. */
    dz_host_list *list = dz_host_find();
    if (list == NULL) return fail("find");
    for (size_t i = 0; i < dz_host_list_size(list); ++i) {
        dz_host_plugin_info info;
        dz_host_list_get(list, i, &info);
        if (info.kind != DZ_HOST_UNUSABLE)
            printf("found %s (%s map, %u bytes)\n", info.name,
                   info.kind == DZ_HOST_COLOUR ? "colour" : "direction", (unsigned)info.block_size);
    }
    dz_host_list_free(list);

    dz_host_map *map = dz_host_open(name);
    if (map == NULL) return fail("open");
    if (dz_host_map_kind(map) != DZ_HOST_COLOUR) {
        dz_host_close(map);
        fprintf(stderr, "host: %s is not a colour map\n", name);
        return 1;
    }
    uint16_t block = 0;
    if (dz_host_block_new(map, &block) != DZ_HOST_OK) return fail("block");

    /* Colours of our own: orange, teal and white (as many as the block holds). */
    const float colours[9] = {1.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    if (dz_host_block_set(block, colours, dz_host_map_block_size(map) / 12) != DZ_HOST_OK)
        return fail("set");

    /* Eight points round the equator, in object space: only their direction matters. */
    float xyz[8 * 3], rgb[8 * 3];
    for (int i = 0; i < 8; ++i) {
        const double angle = (i + 0.25) * 3.14159265358979 / 4;
        xyz[3 * i] = (float)cos(angle);
        xyz[3 * i + 1] = 0.1f;
        xyz[3 * i + 2] = (float)sin(angle);
    }
    if (dz_host_colours(map, block, xyz, rgb, 8) != DZ_HOST_OK) return fail("colours");
    for (int i = 0; i < 8; ++i)
        printf("%g %g %g -> %g %g %g\n", xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], rgb[3 * i],
               rgb[3 * i + 1], rgb[3 * i + 2]);

    printf("editor %s: %s\n", dz_host_map_editor(map),
           dz_host_edit(map, block, DZ_HOST_EDIT_CHECK, NULL) == DZ_HOST_OK ? "present"
                                                                            : dz_host_error());
    dz_host_block_free(map, block);
    dz_host_close(map);
    printf("ok\n");
    return 0;
}
