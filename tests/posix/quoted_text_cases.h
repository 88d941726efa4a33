// Outside texts and how a message shows them: {raw, always quoted, quoted if needed}. The table
// quoted_text_test.cpp holds the function to, and maphost_test.cpp and editor_process_test.cpp
// the programs' lines. None is empty, so that each can also be an environment value.
#ifndef DOZIDADAD_TESTS_QUOTED_TEXT_CASES_H
#define DOZIDADAD_TESTS_QUOTED_TEXT_CASES_H

#include <string>

namespace testing_support {

struct QuoteCase {
    std::string raw, always, if_needed;
};

inline const QuoteCase kQuoteCases[] = {
    // clang-format off
{"a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
{"two\n\nlines", "'two'$'\\n\\n''lines'", "'two'$'\\n\\n''lines'"},
{"\x1b[2Jgone", "$'\\033''[2Jgone'", "$'\\033''[2Jgone'"},
{"cr\r", "'cr'$'\\r'", "'cr'$'\\r'"},
{"tab\there", "'tab'$'\\t''here'", "'tab'$'\\t''here'"},
{"del\x7f", "'del'$'\\177'", "'del'$'\\177'"},
{"bell\a\b\v\f", "'bell'$'\\a\\b\\v\\f'", "'bell'$'\\a\\b\\v\\f'"},
{"bad\xff", "'bad'$'\\377'", "'bad'$'\\377'"},
{"cut\xc3", "'cut'$'\\303'", "'cut'$'\\303'"},
{"\xc3(", "$'\\303''('", "$'\\303''('"},                      // a lead byte without its follower
{"\xc0\xaf", "$'\\300\\257'", "$'\\300\\257'"},                // an overlong '/'
{"\xed\xa0\x80", "$'\\355\\240\\200'", "$'\\355\\240\\200'"},  // a surrogate
{"\xf4\x90\x80\x80", "$'\\364\\220\\200\\200'", "$'\\364\\220\\200\\200'"},  // above U+10FFFF
{"\xc2\x9b" "31m", "$'\\302\\233''31m'", "$'\\302\\233''31m'"},  // the C1 control CSI
{"\xc3\xa9t\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", "'\xc3\xa9t\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80'",
 "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80"},          // valid UTF-8 stays as it is
{"it's", "'it'\\''s'", "'it'\\''s'"},
{"'", "\\'", "\\'"},
{"plain name", "'plain name'", "plain name"},
{"C:\\maps\\X.DLL", "'C:\\maps\\X.DLL'", "C:\\maps\\X.DLL"},
    // clang-format on
};

}  // namespace testing_support

#endif  // DOZIDADAD_TESTS_QUOTED_TEXT_CASES_H
