/*
 * Writes colours held as float triples into one word of text and reads such a word back to the
 * same values. ColoursLine uses #rrggbb where that loses nothing and three numbers with slashes
 * otherwise. ParseColoursLine takes both forms and throws a UsageError for anything else. The
 * writing and reading helpers mirror each other, so a change to a form on one side needs the same
 * change on the other.
 */
#include "colours_line.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "command_line.h"

namespace maphost {
namespace {

constexpr std::uint32_t kQuietNaN = 0x7fc00000u;

// The component k, 0 .. 255, whose k / 255 is exactly `value`; -1 for none.
int ExactComponent(float value) {
    // Written as a negation so that a NaN, which fails both comparisons, is turned away before
    // lround.
    if (!(value >= 0.0f && value <= 1.0f)) return -1;
    // 0.2 gives 51, and 51 / 255 is the same float again; 0.5 gives 128, which comes back as about
    // 0.502, so the result is -1. The division is the one ParseColour does.
    const long k = std::lround(static_cast<double>(value) * 255.0);
    const float back = static_cast<float>(k) / 255.0f;
    // Comparing bits keeps -0 out: it equals 0 but would lose its sign as "00".
    return std::bit_cast<std::uint32_t>(back) == std::bit_cast<std::uint32_t>(value)
               ? static_cast<int>(k)
               : -1;
}

std::string Component(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    char text[32];
    if (std::isnan(value)) {
        if (bits == kQuietNaN) return "nan";
        // Always 15 characters with eight hex digits, the length ParseComponent tests for.
        std::snprintf(text, sizeof text, "nan(0x%08x)", static_cast<unsigned>(bits));
        return text;
    }
    // Without a precision, to_chars writes the shortest text that reads back as the same float. It
    // adds no terminating zero, hence the end pointer.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string Colour(const float *rgb) {
    const int r = ExactComponent(rgb[0]), g = ExactComponent(rgb[1]), b = ExactComponent(rgb[2]);
    // One inexact component puts all three into numbers: 1, 0.2, 0 gives "#ff3300", but 1, 0.5, 0
    // gives "1/0.5/0".
    if (r >= 0 && g >= 0 && b >= 0) {
        // 0..255 each, so "#rrggbb" fits in 8; the room for three full ints keeps GCC's
        // -Wformat-truncation, which cannot see that range in every build, quiet.
        char text[3 * 8 + 2];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
        return text;
    }
    return Component(rgb[0]) + "/" + Component(rgb[1]) + "/" + Component(rgb[2]);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One component of R/G/B; false if it is none of the forms.
bool ParseComponent(const std::string &text, float &value) {
    if (text.size() == 15 && text.compare(0, 6, "nan(0x") == 0 && text.back() == ')') {
        std::uint32_t bits = 0;
        for (std::size_t i = 6; i < 14; ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) return false;
            bits = bits << 4 | static_cast<std::uint32_t>(digit);
        }
        value = std::bit_cast<float>(bits);
        // Bits that are no NaN are refused: nan(0x3f800000) would be 1.
        return std::isnan(value);
    }
    if (text == "nan") {
        value = std::bit_cast<float>(kQuietNaN);
        return true;
    }
    // Decimal only, or an infinity: no hexadecimal, no other spelling of NaN or infinity,
    // nothing left over.
    if (text != "inf" && text != "-inf" &&
        (text.empty() || text.find_first_not_of("0123456789.-+eE") != std::string::npos))
        return false;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    return error == std::errc() && stop == end;
}

bool ParseColour(const std::string &text, float *rgb) {
    if (text.size() == 7 && text[0] == '#') {
        for (int c = 0; c < 3; ++c) {
            const int high = HexDigit(text[1 + 2 * c]), low = HexDigit(text[2 + 2 * c]);
            if (high < 0 || low < 0) return false;
            rgb[c] = static_cast<float>(high * 16 + low) / 255.0f;
        }
        return true;
    }
    std::size_t start = 0;
    for (int c = 0; c < 3; ++c) {
        const std::size_t slash = text.find('/', start);
        // The first two components must be followed by a slash and the third must not, so "1/2"
        // and "1/2/3/4" both fail.
        if ((c < 2) != (slash != std::string::npos)) return false;
        if (!ParseComponent(text.substr(start, slash - start), rgb[c])) return false;
        start = slash + 1;
    }
    return true;
}

}  // namespace

std::string ColoursLine(const std::vector<float> &values) {
    std::string line = kColoursLabel;
    // Two values or one left over at the end make no colour and are not written.
    for (std::size_t c = 0; c + 2 < values.size(); c += 3) {
        if (c != 0) line += ',';
        line += Colour(&values[c]);
    }
    return line;
}

bool IsColoursLine(const std::string &word) {
    return word.rfind(kColoursLabel, 0) == 0;
}

std::vector<float> ParseColoursLine(const std::string &line) {
    // The label alone is refused too, so a line that parses gives at least one colour.
    if (!IsColoursLine(line) || line.size() == std::char_traits<char>::length(kColoursLabel))
        throw UsageError("bad colours '" + line + "': they are colours=C1,C2,...");
    std::vector<float> values;
    std::size_t start = std::char_traits<char>::length(kColoursLabel);
    for (int number = 1;; ++number) {
        const std::size_t comma = line.find(',', start);
        // Without a further comma the length is far too large and substr stops at the end of the
        // line. A trailing comma leaves an empty last colour, which is refused.
        const std::string colour = line.substr(start, comma - start);
        float rgb[3];
        if (!ParseColour(colour, rgb))
            throw UsageError("bad colour " + std::to_string(number) + " '" + colour +
                             "' in the colours: each is #rrggbb or R/G/B with decimal numbers");
        values.insert(values.end(), rgb, rgb + 3);
        if (comma == std::string::npos) return values;
        start = comma + 1;
    }
}

}  // namespace maphost
