/*
 * Keeps track of which map and list pointers are open, and holds the per-thread texts handed to C
 * callers. Opening a map registers its address and closing takes it out again. In between, calls
 * pass their pointer through OpenMap, which compares addresses before anything is read through the
 * pointer. Failures go through Fail, which stores the line for the thread and returns the status,
 * so a caller can report and return in one statement.
 */
#include "api_state.h"

#include <dozidadad/blocks.h>

#include <shared_mutex>
#include <unordered_set>

#include "block_problem.h"
#include "paths.h"

// Members are initialised in the order the struct declares them, so plugin has to stay first and
// kind ahead of block_size: the later ones read from them.
dz_host_map::dz_host_map(std::unique_ptr<maphost::Plugin> loaded)
    : plugin(std::move(loaded)),
      kind(plugin->is_colour_map() ? DZ_HOST_COLOUR : DZ_HOST_DIRECTION),
      name(plugin->module_name()),
      path(maphost::Utf8(std::filesystem::absolute(plugin->path()).lexically_normal())),
      block_size(kind == DZ_HOST_COLOUR ? plugin->getsize() : 0) {
    const char *dialog = plugin->getdialogname();
    editor = dialog != nullptr ? dialog : "";
}

bool dz_host_map::Owns(std::uint16_t handle) const {
    std::lock_guard lock(blocks_mutex);
    return blocks.count(handle) != 0;
}

namespace maphost {
namespace {

// Never destroyed: a thread may still call in while the process ends.
struct Registry {
    std::shared_mutex mutex;
    std::unordered_set<const void *> maps, lists;
};
Registry &Open() {
    static Registry *registry = new Registry;
    return *registry;
}

void Add(std::unordered_set<const void *> &set, const void *item) {
    std::unique_lock lock(Open().mutex);
    set.insert(item);
}
// A shared lock lets lookups from several threads run side by side; only adding and erasing
// exclude others.
bool Has(std::unordered_set<const void *> &set, const void *item) {
    std::shared_lock lock(Open().mutex);
    return set.count(item) != 0;
}
// Looking up and removing happen under one lock, so of two threads closing the same item only one
// gets true.
bool Erase(std::unordered_set<const void *> &set, const void *item) {
    std::unique_lock lock(Open().mutex);
    return set.erase(item) != 0;
}

}  // namespace

std::string &ErrorLine() {
    thread_local std::string line;
    return line;
}

dz_host_status Fail(dz_host_status status, const std::string &line) {
    ErrorLine() = line;
    return status;
}

const char *KeepForThread(const std::string &text) {
    thread_local std::string kept;
    kept = text;
    return kept.c_str();
}

void Remember(const dz_host_map *map) {
    Add(Open().maps, map);
}
void Remember(const dz_host_list *list) {
    Add(Open().lists, list);
}
bool IsOpen(const dz_host_map *map) {
    return map != nullptr && Has(Open().maps, map);
}
bool IsOpen(const dz_host_list *list) {
    return list != nullptr && Has(Open().lists, list);
}
bool Forget(const dz_host_map *map) {
    return map != nullptr && Erase(Open().maps, map);
}
bool Forget(const dz_host_list *list) {
    return list != nullptr && Erase(Open().lists, list);
}

// The registry lock is released before this returns, so the caller must not close the map on
// another thread while still using the result.
dz_host_map *OpenMap(const dz_host_map *map) {
    if (!IsOpen(map)) {
        Fail(DZ_HOST_BAD_ARGUMENT, map == nullptr ? "no map given (NULL)"
                                                  : "that is not an open map (closed, or never "
                                                    "opened by dz_host_open)");
        return nullptr;
    }
    return const_cast<dz_host_map *>(map);
}

// A block size of 0 accepts every handle. Otherwise the map's own set is asked first, then the
// block library: handle 7, not in the set, passes if dz_block_size finds it, and gives
// DZ_HOST_NOT_FOUND if there is no such block.
dz_host_status CheckHandle(const dz_host_map &map, std::uint16_t handle) {
    if (map.block_size == 0 || map.Owns(handle)) return DZ_HOST_OK;
    if (handle == 0) return Fail(DZ_HOST_NOT_FOUND, "handle 0 names no block");
    const dz_block_status status = dz_block_size(handle, nullptr, nullptr);
    if (status == DZ_BLOCK_OK) return DZ_HOST_OK;
    return Fail(status == DZ_BLOCK_NOT_FOUND ? DZ_HOST_NOT_FOUND : DZ_HOST_FAILED,
                BlockProblem(handle, status));
}

}  // namespace maphost
