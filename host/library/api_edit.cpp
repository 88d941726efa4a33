// dz_host_edit: the map's editor on a block, waited for or left to run.
#include <dozidadad/host.h>

#include "api_state.h"
#include "editor.h"
#include "host_error.h"

using namespace maphost;

extern "C" {

dz_host_status dz_host_edit(const dz_host_map *map, uint16_t handle, int flags, int *exit_code) {
    const dz_host_map *open = OpenMap(map);
    if (open == nullptr) return DZ_HOST_BAD_ARGUMENT;
    // Any bit besides the two known flags is refused, before an editor is looked for.
    if ((flags & ~(DZ_HOST_EDIT_WAIT | DZ_HOST_EDIT_CHECK)) != 0)
        return Fail(DZ_HOST_BAD_ARGUMENT, "unknown flags " + std::to_string(flags));
    try {
        // Done ahead of the flag test, so DZ_HOST_EDIT_CHECK reports a missing editor without
        // starting it. The handle is not looked at in that case, which lets Edit pass 0.
        const std::filesystem::path program = EditorFile(*open->plugin);
        if ((flags & DZ_HOST_EDIT_CHECK) != 0) return DZ_HOST_OK;
        if (const dz_host_status status = CheckHandle(*open, handle); status != DZ_HOST_OK)
            return status;
        const std::string argument = std::to_string(handle);
        if ((flags & DZ_HOST_EDIT_WAIT) == 0) {
            StartEditor(program, argument);
            return DZ_HOST_OK;
        }
        const EditorEnd end = RunEditor(program, argument);
        // An editor that exits with a nonzero code still gives DZ_HOST_OK, so the caller must read
        // the code. One that did not exit normally gives -1 and a failure.
        if (exit_code != nullptr) *exit_code = end.exited ? end.exit_code : -1;
        if (!end.exited) return Fail(DZ_HOST_FAILED, open->editor + " " + end.how);
        return DZ_HOST_OK;
    } catch (const NoEditor &error) {
        // Caught ahead of the general case to keep its own status.
        return Fail(DZ_HOST_NO_EDITOR, error.what());
    } catch (const std::exception &error) {
        return Fail(DZ_HOST_FAILED, error.what());
    }
}

}  // extern "C"
