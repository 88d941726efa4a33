// How long dlopen of a plug-in takes, its step tables included: the first load in a fresh
// process, which is what a host pays. Prints milliseconds.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin_load PLUGIN.so\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto end = std::chrono::steady_clock::now();
    if (library == nullptr) {
        std::fprintf(stderr, "plugin_load: %s\n", dlerror());
        return 1;
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(end - start).count());
    return 0;
}
