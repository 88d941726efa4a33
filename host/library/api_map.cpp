// dz_host_open and dz_host_close, what a map says of itself, and the error line.
#include <dozidadad/host.h>

#include "api_state.h"
#include "host_error.h"

using namespace maphost;

extern "C" {

// The text lives in the calling thread's own string, so a later failure on that thread overwrites
// it. The calls here do not clear it on success, so it means something only after a call that
// failed.
const char *dz_host_error(void) {
    return ErrorLine().c_str();
}

const char *dz_host_version(void) {
    return DZ_HOST_VERSION;
}

dz_host_map *dz_host_open(const char *name_or_path) {
    if (name_or_path == nullptr) {
        Fail(DZ_HOST_BAD_ARGUMENT, "no plug-in name or path (NULL)");
        return nullptr;
    }
    // No exception may cross into a C caller. The two specific types derive from std::exception
    // and so must be caught before it; a library that does not load ends as DZ_HOST_FAILED.
    try {
        auto map = std::make_unique<dz_host_map>(std::make_unique<Plugin>(name_or_path));
        // Registered while the unique_ptr still owns it: if the insert throws, the map is
        // destroyed and its plug-in unloaded.
        Remember(map.get());
        return map.release();
    } catch (const PluginNotFound &error) {
        Fail(DZ_HOST_NOT_FOUND, error.what());
    } catch (const NotAMap &error) {
        Fail(DZ_HOST_NOT_A_MAP, error.what());
    } catch (const std::exception &error) {
        Fail(DZ_HOST_FAILED, error.what());
    }
    return nullptr;
}

void dz_host_close(dz_host_map *map) {
    // Null, or a pointer already closed, is ignored here before anything is read through it.
    if (!Forget(map)) return;
    // The blocks still made through it go first, while the plug-in is loaded.
    for (const std::uint16_t handle : map->blocks) map->plugin->donelibrary(handle);
    delete map;
}

dz_host_kind dz_host_map_kind(const dz_host_map *map) {
    const dz_host_map *open = OpenMap(map);
    return open != nullptr ? open->kind : DZ_HOST_UNUSABLE;
}

const char *dz_host_map_name(const dz_host_map *map) {
    const dz_host_map *open = OpenMap(map);
    return open != nullptr ? open->name.c_str() : "";
}

const char *dz_host_map_path(const dz_host_map *map) {
    const dz_host_map *open = OpenMap(map);
    return open != nullptr ? open->path.c_str() : "";
}

const char *dz_host_map_editor(const dz_host_map *map) {
    const dz_host_map *open = OpenMap(map);
    return open != nullptr ? open->editor.c_str() : "";
}

uint32_t dz_host_map_block_size(const dz_host_map *map) {
    const dz_host_map *open = OpenMap(map);
    // 0 is also the answer for an open direction map.
    return open != nullptr ? open->block_size : 0;
}

}  // extern "C"
