// Outside text (arguments, paths, environment values, texts a plug-in returns) as a message
// line shows it: whatever the text holds, the result is one line of printable characters that
// the terminal takes literally, and a POSIX shell reads back as the original bytes.
//
// The form is the one GNU tools use in their diagnostics (their "shell-escape" quoting): the
// text inside single quotes, 'like this'; each run of bytes that must not reach the terminal
// as they are goes between $' and ' in C escapes (\a \b \t \n \v \f \r, any other byte as
// three octal digits: ESC is \033, DEL \177), and a single quote is written \' outside the
// quotes. Escaped are the control bytes 0-31 and 127, the C1 controls U+0080-U+009F, and every
// byte that is not part of a valid UTF-8 sequence (overlong forms, surrogates and code points
// above U+10FFFF included); valid UTF-8 otherwise stays as it is. Empty '' at the ends are left
// out; the empty text is ''.
//
//   a b      ->  'a b'
//   a<LF>b   ->  'a'$'\n''b'
//   <ESC>[2J ->  $'\033''[2J'
//   it's     ->  'it'\''s'
//   é<FF>    ->  'é'$'\377'
#ifndef DOZIDADAD_COMMON_QUOTED_TEXT_H
#define DOZIDADAD_COMMON_QUOTED_TEXT_H

#include <string>
#include <string_view>

namespace dz {

enum class Quote {
    kAlways,    // always the quoted form, for a message that quotes what it names
    kIfNeeded,  // the text as it is when it holds nothing to escape and no single quote (and is
                // not empty), else the quoted form; so a text shown with a quote is quoted
};

std::string Quoted(std::string_view text, Quote when = Quote::kAlways);

}  // namespace dz

#endif  // DOZIDADAD_COMMON_QUOTED_TEXT_H
