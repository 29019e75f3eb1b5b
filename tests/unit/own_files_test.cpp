/*
 * Checks which file names is_own_file claims and which ones spared_from_wildcard holds back from a
 * pattern. The names run as a table in which each carries its expected answer, and spelled_name
 * turns each into a test name. The patterns are tried directly, in pairs of pattern and file name.
 */
#include "filter/own_files.h"

#include <gtest/gtest.h>

#include <string>

#include "case_names.h"

namespace {

struct NameCase {
    std::string name;
    bool own;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << testutil::spelled_name(c.name); }

class OwnFiles : public ::testing::TestWithParam<NameCase> {};

TEST_P(OwnFiles, ByNameInAnyCase) { EXPECT_EQ(siftweed::is_own_file(GetParam().name), GetParam().own); }

// The false cases mark the limits: siftweed.grp.bak and comp.swlx show that the last extension
// counts whole, xsiftweed.dat that the stem counts from its first letter, and swl that an
// extension needs its dot.
INSTANTIATE_TEST_SUITE_P(
    Names, OwnFiles,
    ::testing::Values(NameCase{"siftweed.grp", true}, NameCase{"KILL-.GRP", true}, NameCase{"Siftweed.Dat", true},
                      NameCase{"siftweed.khf", true}, NameCase{"siftweed.rbo", true}, NameCase{"kill.chn", true},
                      NameCase{"LW.CHN", true}, NameCase{"killwork.zzz", true}, NameCase{"siftweed.tmp", true},
                      NameCase{"lwsplit.out", true}, NameCase{"comp-lan.swl", true}, NameCase{"COMP.SWL", true},
                      NameCase{"a.b.khf", true}, NameCase{"comp-lan.dlu", false}, NameCase{"mail.udr", false},
                      NameCase{"old.bak", false}, NameCase{"siftweed.grp.bak", false}, NameCase{"swl", false},
                      NameCase{"comp.swlx", false}, NameCase{"xsiftweed.dat", false}, NameCase{"", false}),
    [](const auto& info) { return testutil::spelled_name(info.param.name); });

TEST(OwnFiles, SparedOnlyFromWildcardEntries) {
    EXPECT_TRUE(siftweed::spared_from_wildcard("*", "siftweed.dat"));
    EXPECT_TRUE(siftweed::spared_from_wildcard("*.d?t", "SIFTWEED.DAT"));
    // An entry that spells the name out is meant for that file, so nothing is spared; below, the
    // wildcard matches but the file is not an own one.
    EXPECT_FALSE(siftweed::spared_from_wildcard("siftweed.dat", "siftweed.dat"));
    EXPECT_FALSE(siftweed::spared_from_wildcard("*", "comp.dlu"));
}

}  // namespace
