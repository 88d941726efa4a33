/* A shared library with a LIBVERSION but none of the other exports: maphost must refuse it. */
__attribute__((visibility("default"))) const char *LIBVERSION(void) {
    return "CML1";
}
