// libFuzzer target for the editors' handle argument, against the command-line rules written
// out a second way: the first argument is the first run of characters above code 32; of it
// only five characters are read; they are an optional sign, then decimal digits, or "$" and
// hexadecimal digits, and nothing else (a sign or "$" alone reads as 0). Whatever follows the
// first argument changes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "handle_argument.h"

namespace {

std::optional<std::int32_t> ByTheRules(std::string_view tail) {
    std::string argument;
    bool started = false;
    for (const char c : tail) {
        const bool separator = static_cast<unsigned char>(c) <= 32;
        if (separator && started) break;
        if (!separator) {
            started = true;
            argument += c;
        }
    }
    if (argument.empty()) return std::nullopt;
    argument.resize(std::min<std::size_t>(argument.size(), 5));
    static const std::regex decimal("([+-]?)([0-9]*)"), hexadecimal("([+-]?)\\$([0-9A-Fa-f]*)");
    std::smatch m;
    int base = 10;
    if (std::regex_match(argument, m, hexadecimal)) {
        base = 16;
    } else if (!std::regex_match(argument, m, decimal)) {
        return std::nullopt;
    }
    const std::int32_t magnitude =
        m[2].length() == 0 ? 0 : static_cast<std::int32_t>(std::stol(m[2].str(), nullptr, base));
    return m[1] == "-" ? -magnitude : magnitude;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string tail(reinterpret_cast<const char *>(data), size);
    const auto parsed = dz::editors::ParseHandleArgument(tail);
    if (parsed != ByTheRules(tail)) std::abort();
    if (parsed && (*parsed < -99999 || *parsed > 99999)) std::abort();
    // Once there is a first argument, whatever follows a separator after it is ignored.
    const bool has_argument = std::any_of(
        tail.begin(), tail.end(), [](char c) { return static_cast<unsigned char>(c) > 32; });
    if (has_argument && dz::editors::ParseHandleArgument(tail + " 77 junk") != parsed) std::abort();
    return 0;
}
