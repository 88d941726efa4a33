#include "quoted_text.h"

#include <cstdint>

namespace dz {
namespace {

// The length of the character at `at` if it may be shown as it is: a printable ASCII byte, or
// a valid UTF-8 sequence of a code point that is not a C1 control. 0 for a byte to escape.
std::size_t ShownLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x20 || lead == 0x7f) return 0;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0, lowest = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code = lead & 0x1fu, lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0fu, lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07u, lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0u) != 0x80u) return 0;
        code = code << 6 | (next & 0x3fu);
    }
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    if (code <= 0x9f) return 0;  // C1 controls: some terminals act on them as on ESC sequences
    return length;
}

void AppendEscape(std::string &out, unsigned char byte) {
    static constexpr char kNamed[] = "abtnvfr";  // 7 .. 13
    out += '\\';
    if (byte >= 7 && byte <= 13) {
        out += kNamed[byte - 7];
        return;
    }
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string Quoted(std::string_view text, Quote when) {
    if (when == Quote::kIfNeeded && !text.empty()) {
        std::size_t at = 0;
        for (std::size_t length;
             at < text.size() && text[at] != '\'' && (length = ShownLength(text, at)) != 0;)
            at += length;
        if (at == text.size()) return std::string(text);
    }
    enum class Open { kNone, kPlain, kEscapes } open = Open::kNone;
    std::string out;
    const auto enter = [&](Open next) {
        if (open == next) return;
        if (open != Open::kNone) out += '\'';
        if (next == Open::kPlain) out += '\'';
        if (next == Open::kEscapes) out += "$'";
        open = next;
    };
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\'') {
            enter(Open::kNone);
            out += "\\'";
            ++at;
        } else if (const std::size_t length = ShownLength(text, at); length != 0) {
            enter(Open::kPlain);
            out.append(text, at, length);
            at += length;
        } else {
            enter(Open::kEscapes);
            AppendEscape(out, static_cast<unsigned char>(text[at++]));
        }
    }
    enter(Open::kNone);
    return out.empty() ? "''" : out;
}

}  // namespace dz
