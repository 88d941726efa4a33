// The pieces of maphost's commands that more than one command uses.
#ifndef DOZIDADAD_HOST_COMMANDS_H
#define DOZIDADAD_HOST_COMMANDS_H

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host_error.h"
#include "open_map.h"

namespace maphost {

struct RenderOptions {
    std::string output;  // empty: no picture; "-": standard output
    int size = 256;
    int threads = 1;
};

// The block's values through the block library; HostError when there is no such block.
std::vector<float> ReadBlock(std::uint16_t handle);
// One line of values, %.9g each, separated by blanks.
void PrintValues(const std::vector<float> &values);
// Writes the first values.size() values of the block.
void WriteBlock(std::uint16_t handle, const std::vector<float> &values);

class PngOutput;
// Renders the map into `output`, with a progress line when a person watches a large image grow.
void RenderTo(const OpenMap &map, std::uint16_t handle, const RenderOptions &options,
              PngOutput &output);

// Creates a block, runs the map's editor on it, prints the result and renders it.
int Edit(const OpenMap &map, const RenderOptions &options);

// How long a child that loads a plug-in (a check, a plug-in of list) may take, unless --timeout
// says otherwise.
constexpr std::chrono::seconds kDefaultDeadline{20};

// Runs the validator on a plug-in: one line per check, each check in a child that must answer
// within `deadline`; 0 only if every check passes.
int Check(const std::string &name_or_path, std::chrono::seconds deadline);

// Lists the plug-ins where bare names are looked up, each loaded in a child that must answer
// within `deadline`.
int List(std::chrono::seconds deadline);

// The work a child process does for check and list, by name, on the plug-in file `path`: what
// it answers. Throws HostError for a name that is none.
std::string RunChildTask(const std::string &task, const std::string &path);
// The tasks' names.
inline constexpr const char *kListingTask = "listing";
// The editor check's, whose sandbox shows the display (posix/display_files.h).
inline constexpr const char *kEditorTask = "editor";
// Check's task of each check; "" when there is none of that name.
std::string CheckTask(const std::string &task, const std::string &path, bool &found);
std::string ListingLine(const std::string &path);

// Everything a command line can ask for, with its errors as one line each: the exit code.
int Main(const std::vector<std::string> &words);

// How PLUGIN names are looked up, the end of --help.
extern const char *const kLookupHelp;

}  // namespace maphost

#endif  // DOZIDADAD_HOST_COMMANDS_H
