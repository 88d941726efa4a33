// How messages show outside text (common/quoted_text.h): the table of forms, a shell reading
// each quoted form back as the original bytes, and no byte a terminal acts on left in any form.
#include "quoted_text.h"

#include <gtest/gtest.h>

#include <string>

#include "quoted_text_cases.h"
#include "support.h"

using testing_support::RunProcess;

namespace {

using testing_support::QuoteCase;
const auto &kCases = testing_support::kQuoteCases;

TEST(QuotedText, Table) {
    for (const QuoteCase &c : kCases) {
        SCOPED_TRACE(c.always);
        EXPECT_EQ(dz::Quoted(c.raw), c.always);
        EXPECT_EQ(dz::Quoted(c.raw, dz::Quote::kIfNeeded), c.if_needed);
    }
    EXPECT_EQ(dz::Quoted(""), "''");
    EXPECT_EQ(dz::Quoted("", dz::Quote::kIfNeeded), "''");
    // A text shown as it is holds no quote, so a shown text with one is the quoted form.
    for (const QuoteCase &c : kCases) {
        if (c.if_needed == c.raw) {
            EXPECT_EQ(c.raw.find('\''), std::string::npos) << c.raw;
        } else {
            EXPECT_EQ(c.if_needed, c.always) << c.raw;
        }
    }
}

// bash reads every quoted form back as the bytes it stands for.
TEST(QuotedText, AShellReadsTheQuotedFormBack) {
    std::string all_bytes;
    for (int b = 1; b < 256; ++b) all_bytes += static_cast<char>(b);
    std::vector<std::string> texts{all_bytes};
    for (const QuoteCase &c : kCases) texts.push_back(c.raw);
    for (const std::string &text : texts) {
        const std::string quoted = dz::Quoted(text);
        SCOPED_TRACE(quoted);
        const auto r = RunProcess({"/bin/bash", "-c", "printf %s " + quoted});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, text);
    }
}

// Every byte alone, and every pair, gives printable text: no control byte, no DEL, no C1
// control, nothing but valid UTF-8.
TEST(QuotedText, LeavesNothingATerminalActsOn) {
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string text(1, static_cast<char>(first));
            if (second >= 0) text += static_cast<char>(second);
            const std::string quoted = dz::Quoted(text);
            for (std::size_t at = 0; at < quoted.size(); ++at) {
                const auto byte = static_cast<unsigned char>(quoted[at]);
                ASSERT_TRUE(byte >= 0x20 && byte != 0x7f) << first << " " << second;
                if (byte >= 0x80) {
                    // Only a whole two-byte sequence of a printable code point may pass.
                    ASSERT_TRUE(byte >= 0xc2 && at + 1 < quoted.size()) << first << " " << second;
                    const unsigned code =
                        (byte & 0x1fu) << 6 | (static_cast<unsigned char>(quoted[at + 1]) & 0x3fu);
                    ASSERT_GE(code, 0xa0u) << first << " " << second;
                    ++at;
                }
            }
        }
    }
}

}  // namespace
