// Reading the block handle from the editor's command line.
#ifndef DOZIDADAD_EDITORS_HANDLE_ARGUMENT_H
#define DOZIDADAD_EDITORS_HANDLE_ARGUMENT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dz::editors {

// The command tail, the text after the program name: on Windows the process's own command
// line after the program name (argv is not used), elsewhere rebuilt from argv[1..] joined by
// blanks.
std::string CommandTail(int argc, char **argv);

// The first argument of the command tail read as a signed number, or nullopt if it is not
// one. Arguments are runs of characters above code 32; only the first 5 characters of the
// first are read: an optional sign, then decimal digits or "$" and hexadecimal digits, up to
// the end of the text. A sign or "$" without digits reads as 0.
std::optional<std::int32_t> ParseHandleArgument(std::string_view command_tail);

}  // namespace dz::editors

#endif  // DOZIDADAD_EDITORS_HANDLE_ARGUMENT_H
