// maphost's command line, taken the way GNU tools take theirs: options anywhere, "--" ends
// them, "--size=N" or "--size N", "-o FILE" or "-oFILE", a long name shortened to any prefix
// that begins no other ("--out=FILE", "--si N"). A word that reads as a number, a negative one
// included, is an argument, never an option.
#ifndef DOZIDADAD_HOST_COMMAND_LINE_H
#define DOZIDADAD_HOST_COMMAND_LINE_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace maphost {

// A command line that cannot be run as it stands: one line for the user, exit code 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    std::vector<std::string> arguments;  // the command and its arguments, in order
    std::optional<std::string> output;   // -o, --output; "-" is standard output
    std::optional<int> size;             // --size, 1 .. 8192
    std::optional<int> threads;          // --threads, 1 .. 1024
    std::optional<int> timeout;          // --timeout, seconds, 1 .. 3600
    bool help = false;
    bool version = false;
};

// Throws UsageError for an unknown or ambiguous option, a missing or malformed value.
CommandLine ParseCommandLine(const std::vector<std::string> &words);

// The whole word as a decimal number low .. high; UsageError naming `what` otherwise.
int ParseWholeNumber(const std::string &text, int low, int high, const std::string &what);

// True if the whole word is a number strtod reads ("-1", "1e-3", "-.5", "-inf").
bool ReadsAsNumber(const std::string &word);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_COMMAND_LINE_H
