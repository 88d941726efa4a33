// What the host library's C calls share: the open maps and lists (the handles a host holds, told
// apart from anything else it might pass), and the calling thread's error line.
#ifndef DOZIDADAD_HOST_LIBRARY_API_STATE_H
#define DOZIDADAD_HOST_LIBRARY_API_STATE_H

#include <dozidadad/host.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plugin.h"

// An open map: the loaded plug-in, what it says of itself, and the blocks made through it.
struct dz_host_map {
    explicit dz_host_map(std::unique_ptr<maphost::Plugin> loaded);

    std::unique_ptr<maphost::Plugin> plugin;
    dz_host_kind kind;
    std::string name, path, editor;
    std::uint32_t block_size;

    bool Owns(std::uint16_t handle) const;
    mutable std::mutex blocks_mutex;
    std::set<std::uint16_t> blocks;
};

// What a find saw: the entries and the texts they point into.
struct dz_host_list {
    struct Entry {
        std::string name, path, editor, problem;
        dz_host_kind kind = DZ_HOST_UNUSABLE;
        std::uint32_t block_size = 0;
    };
    std::vector<Entry> entries;
};

namespace maphost {

// Sets the calling thread's error line; gives `status` back.
dz_host_status Fail(dz_host_status status, const std::string &line);
// The thread's line, for dz_host_error.
std::string &ErrorLine();
// A text kept for the calling thread until its next call (dz_host_locate's path).
const char *KeepForThread(const std::string &text);

// The maps and lists that are open. Is* say whether a pointer is one; Forget* take it out
// and say whether it was.
void Remember(const dz_host_map *map);
void Remember(const dz_host_list *list);
bool IsOpen(const dz_host_map *map);
bool IsOpen(const dz_host_list *list);
bool Forget(const dz_host_map *map);
bool Forget(const dz_host_list *list);

// The map, or null with the line for a pointer that names no open map.
dz_host_map *OpenMap(const dz_host_map *map);

// Whether `handle` names a live block of this user for `map`: its own, or one by number.
dz_host_status CheckHandle(const dz_host_map &map, std::uint16_t handle);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_LIBRARY_API_STATE_H
