// Reading the handle from the command tail: the same on every system (each system's
// CommandTail is in its folder, posix/ or win32/).
#include "handle_argument.h"

#include <algorithm>

namespace dz::editors {

namespace {

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    return v < base ? v : -1;
}

bool IsSeparator(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::optional<std::int32_t> ParseHandleArgument(std::string_view tail) {
    std::size_t start = 0;
    while (start < tail.size() && IsSeparator(tail[start])) ++start;
    std::size_t end = start;
    while (end < tail.size() && !IsSeparator(tail[end])) ++end;
    const std::string_view text = tail.substr(start, std::min<std::size_t>(end - start, 5));

    if (text.empty()) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // At most five characters: the value stays far inside 32 bits.
    std::int32_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
    }
    return negative ? -value : value;
}

}  // namespace dz::editors
