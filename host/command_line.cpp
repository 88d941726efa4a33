#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "quoted_text.h"

namespace maphost {
namespace {

struct OptionSpec {
    char short_name;
    const char *long_name;
    bool takes_value;
};

constexpr OptionSpec kOptions[] = {
    {'o', "output", true},  {'s', "size", true},  {'j', "threads", true},
    {'t', "timeout", true}, {'h', "help", false}, {'V', "version", false},
};

void Apply(CommandLine &line, const OptionSpec &option, const std::string &value) {
    switch (option.short_name) {
        case 'o':
            if (value.empty()) throw UsageError("--output needs a file name");
            line.output = value;
            break;
        case 's':
            line.size = ParseWholeNumber(value, 1, 8192, "size");
            break;
        case 'j':
            line.threads = ParseWholeNumber(value, 1, 1024, "thread count");
            break;
        case 't':
            line.timeout = ParseWholeNumber(value, 1, 3600, "timeout");
            break;
        case 'h':
            line.help = true;
            break;
        case 'V':
            line.version = true;
            break;
    }
}

// The character that begins at `at`: one byte, or with a UTF-8 lead byte its continuation
// bytes too, so that "-é" is named whole.
std::string Character(const std::string &word, std::size_t at) {
    std::size_t end = at + 1;
    if (static_cast<unsigned char>(word[at]) >= 0xc0)
        while (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xc0) == 0x80) ++end;
    return word.substr(at, end - at);
}

// How a line about an option the parser does not know ends.
constexpr const char *kTryHelp = "; try 'maphost --help'";

// The option a long name stands for: the option of that name, or else the only one whose name
// it begins, as getopt_long takes "--out" for "--output". UsageError when it begins several
// names (naming them) or none.
const OptionSpec &LongOption(const std::string &name) {
    std::vector<const OptionSpec *> candidates;
    for (const OptionSpec &o : kOptions) {
        if (name == o.long_name) return o;
        if (!name.empty() && std::string_view(o.long_name).starts_with(name))
            candidates.push_back(&o);
    }
    if (candidates.size() == 1) return *candidates.front();
    if (candidates.empty())
        throw UsageError("unknown option " + dz::Quoted("--" + name) + kTryHelp);
    std::string names;
    for (std::size_t k = 0; k < candidates.size(); ++k)
        names += (k == 0                       ? ""
                  : k + 1 == candidates.size() ? " or "
                                               : ", ") +
                 std::string("--") + candidates[k]->long_name;
    throw UsageError("option " + dz::Quoted("--" + name) + " is ambiguous: " + names + kTryHelp);
}

}  // namespace

int ParseWholeNumber(const std::string &text, int low, int high, const std::string &what) {
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
        throw UsageError("bad " + what + " " + dz::Quoted(text) + ": give a whole number " +
                         std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(value);
}

bool ReadsAsNumber(const std::string &word) {
    if (word.empty()) return false;
    char *end = nullptr;
    std::strtod(word.c_str(), &end);
    return *end == '\0' && end != word.c_str();
}

namespace {

// The long option words[i] ("--size=64", or "--size" with its value in the next word, which
// *i is then moved to).
void ApplyLongOption(CommandLine &line, const std::vector<std::string> &words, std::size_t *i) {
    const std::string &word = words[*i];
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(2, equals == std::string::npos ? equals : equals - 2);
    const OptionSpec &option = LongOption(name);
    const std::string full = std::string("--") + option.long_name;
    if (!option.takes_value) {
        if (equals != std::string::npos) throw UsageError(full + " takes no value");
        Apply(line, option, "");
    } else if (equals != std::string::npos) {
        Apply(line, option, word.substr(equals + 1));
    } else {
        if (*i + 1 >= words.size()) throw UsageError(full + " needs a value");
        Apply(line, option, words[++*i]);
    }
}

// The cluster of short options words[i]; one that takes a value takes the rest of the word or
// the next word (*i then moved to it).
void ApplyShortOptions(CommandLine &line, const std::vector<std::string> &words, std::size_t *i) {
    const std::string &word = words[*i];
    for (std::size_t k = 1; k < word.size(); ++k) {
        const OptionSpec *option = nullptr;
        for (const OptionSpec &o : kOptions)
            if (word[k] == o.short_name) option = &o;
        if (option == nullptr)
            throw UsageError("unknown option " + dz::Quoted("-" + Character(word, k)) + kTryHelp);
        if (!option->takes_value) {
            Apply(line, *option, "");
            continue;
        }
        if (k + 1 < word.size()) {
            Apply(line, *option, word.substr(k + 1));
        } else {
            if (*i + 1 >= words.size())
                throw UsageError(std::string("-") + word[k] + " needs a value");
            Apply(line, *option, words[++*i]);
        }
        return;
    }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string> &words) {
    CommandLine line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "--") {
            line.arguments.insert(line.arguments.end(), words.begin() + i + 1, words.end());
            break;
        }
        if (word.size() < 2 || word[0] != '-' || ReadsAsNumber(word))
            line.arguments.push_back(word);
        else if (word[1] == '-')
            ApplyLongOption(line, words, &i);
        else
            ApplyShortOptions(line, words, &i);
    }
    return line;
}

}  // namespace maphost
