/* A host built only from the installed SDK: it loads CHEQUER by path, finds its editor next
 * to it, and reads and sets the block's colours through the block library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <dozidadad/blocks.h>
#include <dozidadad/mapplugin.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Takes a plug-in through one block's life and stops at the first thing that is wrong: a failed
   check leaves main through fail, which prints one line on standard error and gives exit code 1.
   The handle from INITPARAMETER ties the two sides together, since the plug-in's exports and the
   dz_block functions must reach the same block by it. */
static int fail(const char *what) {
    fprintf(stderr, "sdk_host: %s\n", what);
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 2) return fail("usage: sdk_host PLUGIN.so");
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) return fail(dlerror());
    LIBVERSION_fn libversion = (LIBVERSION_fn)dlsym(library, "LIBVERSION");
    INITPARAMETER_fn initparameter = (INITPARAMETER_fn)dlsym(library, "INITPARAMETER");
    GETSIZE_fn getsize = (GETSIZE_fn)dlsym(library, "GETSIZE");
    GETMAPCOLOR_fn getmapcolor = (GETMAPCOLOR_fn)dlsym(library, "GETMAPCOLOR");
    DONELIBRARY_fn donelibrary = (DONELIBRARY_fn)dlsym(library, "DONELIBRARY");
    GETDIALOGNAME_fn getdialogname = (GETDIALOGNAME_fn)dlsym(library, "GETDIALOGNAME");
    if (!libversion || !initparameter || !getsize || !getmapcolor || !donelibrary || !getdialogname)
        return fail("an export is missing");
    if (strcmp(libversion(), "CML1") != 0) return fail("not a colour map");

    /* The editor lies in the plug-in's own folder, however the plug-in was found. */
    char origin[PATH_MAX], editor[PATH_MAX + 64];
    /* RTLD_DI_ORIGIN fills the buffer without being told its size, hence PATH_MAX; editor has 64
       bytes more for the slash and the name. */
    if (dlinfo(library, RTLD_DI_ORIGIN, origin) != 0) return fail("no origin");
    snprintf(editor, sizeof editor, "%s/%s", origin, getdialogname());
    if (access(editor, X_OK) != 0) return fail("the editor is not next to the plug-in");

    const uint16_t handle = initparameter();
    if (handle == 0) return fail("INITPARAMETER gave no block");
    float values[6];
    int reason = 0;
    if (getsize() != sizeof values) return fail("CHEQUER's block is 24 bytes");
    if (dz_block_read(handle, values, getsize(), &reason) != DZ_BLOCK_OK) return fail("read");
    if (values[0] != 1 || values[1] != 1 || values[2] != 1 || values[3] != 0)
        return fail("the defaults are not white and black");
    const float blue[3] = {0.25f, 0.5f, 0.75f};
    /* Three floats, 12 of the block's 24 bytes: colour 1 alone is handed over. */
    if (dz_block_write(handle, blue, sizeof blue, &reason) != DZ_BLOCK_OK) return fail("write");
    float r, g, b;
    getmapcolor(handle, 1, 0, 0, &r, &g, &b); /* colour 1's cell */
    /* Quarters are exact in binary, so the floats are compared without a tolerance. */
    if (r != 0.25f || g != 0.5f || b != 0.75f) return fail("the map did not see the new colour");
    donelibrary(handle);
    /* The handle must lead nowhere once donelibrary has run. */
    if (dz_block_size(handle, NULL, &reason) != DZ_BLOCK_NOT_FOUND) return fail("block kept");
    printf("ok %s\n", editor);
    return 0;
}
