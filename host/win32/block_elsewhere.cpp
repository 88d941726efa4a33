// Not yet a second process on Windows: the block is opened by number through the block library
// from the checking process itself, and the check says so.
#include "block_elsewhere.h"

#include <dozidadad/blocks.h>

namespace maphost {

BlockWrite WriteBlockElsewhere(std::uint16_t handle, const std::vector<unsigned char> &bytes) {
    std::uint32_t size = 0;
    int reason = 0;
    dz_block_status status = dz_block_size(handle, &size, &reason);
    if (status != DZ_BLOCK_OK) return {dz_block_status_text(status), false};
    if (size < bytes.size())
        return {"it holds " + std::to_string(size) + " bytes, not GETSIZE's " +
                    std::to_string(bytes.size()),
                false};
    status =
        dz_block_write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &reason);
    if (status != DZ_BLOCK_OK)
        return {std::string("writing: ") + dz_block_status_text(status), false};
    return {"", false};
}

}  // namespace maphost
