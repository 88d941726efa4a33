// dz_host_find, dz_host_find_files, dz_host_locate and the lists they give.
#include <dozidadad/host.h>

#include <new>

#include "api_state.h"
#include "host_error.h"
#include "paths.h"

using namespace maphost;

namespace {

// An entry for each file of the lookup path, each loaded to read what it says when `load`.
dz_host_list *Find(bool load) {
    try {
        auto list = std::make_unique<dz_host_list>();
        // An unknown program folder does not stop the search: the caller gets a list and finds the
        // reason in the error line, which is otherwise emptied.
        ErrorLine() = ProgramFolder() ? "" : ProgramFolderUnknown();
        for (const std::filesystem::path &file : PluginFiles()) {
            dz_host_list::Entry entry;
            const std::string file_name = Utf8(file.filename());
            entry.name = file_name.substr(0, SharedLibrarySuffix(file_name));
            entry.path = Utf8(std::filesystem::absolute(file).lexically_normal());
            // Stays in place for each entry when `load` is false; kind, block size and editor then
            // say nothing about the plug-in.
            entry.problem = "not loaded";
            if (load) {
                try {
                    // Lives only for this try block, so what it says is copied into the entry
                    // before it goes.
                    const Plugin plugin(entry.path);
                    const char *editor = plugin.getdialogname();
                    entry.kind = plugin.is_colour_map() ? DZ_HOST_COLOUR : DZ_HOST_DIRECTION;
                    entry.block_size = plugin.is_colour_map() ? plugin.getsize() : 0;
                    entry.editor = editor != nullptr ? editor : "";
                    // Cleared last, once every answer is in: an empty problem marks an entry whose
                    // other fields can be used.
                    entry.problem.clear();
                } catch (const HostError &error) {
                    // A plug-in that fails with HostError stays in the list with its reason. Any
                    // other exception gives up the whole list and returns NULL.
                    entry.problem = error.what();
                }
            }
            list->entries.push_back(std::move(entry));
        }
        // Remembered while the unique_ptr still owns it, so an exception here frees the list.
        // After release the caller owns it and must hand it to dz_host_list_free.
        Remember(list.get());
        return list.release();
    } catch (const std::exception &error) {
        Fail(DZ_HOST_FAILED, error.what());
        return nullptr;
    }
}

}  // namespace

extern "C" {

dz_host_list *dz_host_find(void) {
    return Find(true);
}

dz_host_list *dz_host_find_files(void) {
    return Find(false);
}

size_t dz_host_list_size(const dz_host_list *list) {
    if (!IsOpen(list)) return 0;
    return list->entries.size();
}

dz_host_status dz_host_list_get(const dz_host_list *list, size_t index, dz_host_plugin_info *info) {
    if (info == nullptr) return Fail(DZ_HOST_BAD_ARGUMENT, "no place for the entry (NULL)");
    if (!IsOpen(list))
        return Fail(DZ_HOST_BAD_ARGUMENT, "that is not a list from dz_host_find, or it is freed");
    if (index >= list->entries.size())
        return Fail(DZ_HOST_BAD_ARGUMENT, "entry " + std::to_string(index) + " of a list of " +
                                              std::to_string(list->entries.size()));
    // The strings in `info` are not copies: they point into this entry and end with the list.
    const dz_host_list::Entry &entry = list->entries[index];
    *info = {entry.name.c_str(), entry.path.c_str(),   entry.kind,
             entry.block_size,   entry.editor.c_str(), entry.problem.c_str()};
    return DZ_HOST_OK;
}

void dz_host_list_free(dz_host_list *list) {
    // Deletes only what Forget confirms, so a list freed a second time is left alone.
    if (Forget(list)) delete list;
}

// Looks the plug-in up without loading it here. On failure `*path` is left as it was; on success
// the text is held by KeepForThread, not handed over for the caller to free.
dz_host_status dz_host_locate(const char *name_or_path, const char **path) {
    if (name_or_path == nullptr || path == nullptr)
        return Fail(DZ_HOST_BAD_ARGUMENT, "no name or no place for the path (NULL)");
    try {
        *path = KeepForThread(
            Utf8(std::filesystem::absolute(FindPlugin(name_or_path)).lexically_normal()));
        return DZ_HOST_OK;
    } catch (const PluginNotFound &error) {
        return Fail(DZ_HOST_NOT_FOUND, error.what());
    } catch (const std::exception &error) {
        return Fail(DZ_HOST_FAILED, error.what());
    }
}

}  // extern "C"
