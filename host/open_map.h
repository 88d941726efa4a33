// A map opened through the host library and a block made through it, each given back at the end
// of its scope; what the library refuses is thrown as HostError with its line.
#ifndef DOZIDADAD_HOST_OPEN_MAP_H
#define DOZIDADAD_HOST_OPEN_MAP_H

#include <dozidadad/host.h>

#include <cstdint>
#include <string>

#include "host_error.h"

namespace maphost {

class OpenMap {
  public:
    explicit OpenMap(const std::string &name_or_path) : map_(dz_host_open(name_or_path.c_str())) {
        if (map_ == nullptr) throw HostError(dz_host_error());
    }
    ~OpenMap() { dz_host_close(map_); }
    OpenMap(const OpenMap &) = delete;
    OpenMap &operator=(const OpenMap &) = delete;

    dz_host_map *get() const { return map_; }
    bool is_colour_map() const { return dz_host_map_kind(map_) == DZ_HOST_COLOUR; }
    std::string name() const { return dz_host_map_name(map_); }

  private:
    dz_host_map *map_;
};

// A new block of the map's default colours (none, handle 0, for a map without a block).
class MapBlock {
  public:
    explicit MapBlock(const OpenMap &map) : map_(map) {
        if (dz_host_block_new(map.get(), &handle_) != DZ_HOST_OK) throw HostError(dz_host_error());
    }
    ~MapBlock() { dz_host_block_free(map_.get(), handle_); }
    MapBlock(const MapBlock &) = delete;
    MapBlock &operator=(const MapBlock &) = delete;
    std::uint16_t handle() const { return handle_; }

  private:
    const OpenMap &map_;
    std::uint16_t handle_ = 0;
};

}  // namespace maphost

#endif  // DOZIDADAD_HOST_OPEN_MAP_H
