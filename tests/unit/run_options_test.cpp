// The words of a siftweed command line that the run takes nothing from: they
// are named to the user, and the options are found as before.
#include "filter/run_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct IgnoredCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> ignored;
};

std::ostream& operator<<(std::ostream& os, const IgnoredCase& c) { return os << c.name; }

class IgnoredWords : public testing::TestWithParam<IgnoredCase> {};

// The expected words keep the order of the command line.
TEST_P(IgnoredWords, AreTheWordsWithoutOptionHelpOrWorkDirectory) {
    EXPECT_EQ(siftweed::ignored_words(GetParam().args), GetParam().ignored);
}

// Words are made by splitting at blanks, inside arguments too: "a b" gives two words and " -lw "
// is the option. A work directory runs on to its "]", so "DIR[C:\my" and "news]" belong together
// and only "extra" is left. Without the bracket it takes the rest of the line, so "more" is not
// reported. An option or HELP counts anywhere inside a word.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, IgnoredWords,
    testing::Values(
        IgnoredCase{"NoWords", {}, {}},
        IgnoredCase{"OptionsInAnyCase", {"-lw", "-Hist", "-SAMPLE", "-case", "-zerodlu", "-killgrp"}, {}},
        IgnoredCase{"DryRunBesideAnOption", {"--dry-run", "-lw"}, {"--dry-run"}},
        IgnoredCase{"ShortHelpAndVersionWords", {"-h", "-V", "--usage"}, {"-h", "-V", "--usage"}},
        IgnoredCase{"AnOptionInsideAWordCounts", {"x-lwx"}, {}},
        IgnoredCase{"HelpInsideAWordCounts", {"--help"}, {}},
        IgnoredCase{"WorkDirectoryWithBlanks", {"DIR[C:\\my", "news]", "extra"}, {"extra"}},
        IgnoredCase{"WorkDirectoryWithoutItsBracket", {"DIR[C:\\news", "more"}, {}},
        IgnoredCase{"ArgumentsHoldingBlanks", {"a b", " -lw "}, {"a", "b"}}),
    [](const testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.name); });

}  // namespace
