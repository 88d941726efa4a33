#include "block_problem.h"

namespace maphost {

std::string BlockProblem(std::uint16_t handle, dz_block_status status) {
    if (const char *folder = dz_block_folder_problem()) return folder;
    const std::string block = "block " + std::to_string(handle);
    switch (status) {
        case DZ_BLOCK_BUSY:
        case DZ_BLOCK_DAMAGED:
            return block + " is busy or damaged";
        case DZ_BLOCK_OTHER_VERSION:
            return block + " was made by another version of the Dozidadad maps";
        case DZ_BLOCK_NOT_FOUND: {
            // Processes of one user that chose different folders do not see each other's
            // blocks: the folder is named so that this shows.
            const char *folder = dz_block_folder();
            return "no block " + std::to_string(handle) + " that this user can open" +
                   (folder != nullptr ? std::string(" (blocks of this user are in ") + folder + ")"
                                      : std::string());
        }
        default:
            return block + ": " + dz_block_status_text(status);
    }
}

}  // namespace maphost
