// Each plug-in exports exactly the names of its export table, and needs no other deliverable.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support.h"

namespace {

// Runs nm and readelf on each built plug-in and judges their text output: nm's names, split by
// Words, must equal the case's expected list, while readelf's dynamic section is only searched for
// substrings.
std::vector<std::string> Words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

struct ExportCase {
    const char *module;
    const char *expected;  // from the export table, as the build wrote it
};

const ExportCase kCases[] = {
    {"SWIRLMAP", DZ_EXPORTS_SWIRLMAP},
    {"CHEQUER", DZ_EXPORTS_CHEQUER},
    {"RIDGEMAP", DZ_EXPORTS_RIDGEMAP},
};

TEST(Exports, OnlyTheEightNames) {
    for (const ExportCase &c : kCases) {
        SCOPED_TRACE(c.module);
        const std::string so = testing_support::kBinDir + "/" + c.module + ".so";
        // Without --defined-only the imported symbols would be listed too and counted as exports.
        const auto nm = testing_support::RunProcess(
            {"/usr/bin/nm", "-D", "--defined-only", "--format=just-symbols", so});
        ASSERT_EQ(nm.exit_code, 0) << nm.err;
        std::vector<std::string> got = Words(nm.out), expected = Words(c.expected);
        // Sorting makes order irrelevant but keeps duplicates, so a name listed twice on one side
        // only still fails.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        // Catches a short table that an equally short library would match.
        EXPECT_EQ(expected.size(), 8u);
        EXPECT_EQ(got, expected);
    }
}

TEST(Exports, LinkAgainstNoOtherDeliverable) {
    for (const ExportCase &c : kCases) {
        SCOPED_TRACE(c.module);
        const auto readelf = testing_support::RunProcess(
            {"/usr/bin/readelf", "-d", testing_support::kBinDir + "/" + c.module + ".so"});
        ASSERT_EQ(readelf.exit_code, 0) << readelf.err;
        // Proves the output lists dependencies, so the absences checked below cannot pass on empty
        // text.
        EXPECT_NE(readelf.out.find("libc.so"), std::string::npos);
        // Includes the module itself, so an SONAME entry containing its name would fail too.
        for (const char *other : {"SWIRLMAP", "CHEQUER", "RIDGEMAP", "TRIPICK", "DUOPICK"})
            EXPECT_EQ(readelf.out.find(other), std::string::npos) << other;
    }
}

}  // namespace
