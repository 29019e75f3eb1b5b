// "--version" alone: each program prints its name and version on standard
// output, exits with 0 and changes nothing on the drive (siftweed neither
// filters nor hands back, lwsplit splits no file of that name).
#include <ostream>
#include <regex>
#include <string>

#include "harness.h"

namespace e2e {
namespace {

struct VersionCase {
    std::string name;
    std::string binary;
    std::string program;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class Version : public TempDrive, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(Version, PrintsNameAndVersionOnly) {
    const VersionCase& c = GetParam();
    const Tree before = {
        {"kill-.grp", crlf({"old.dlu"})}, {"old.dlu", crlf({"spam", "."})},
        {"siftweed.grp", crlf({"g.dlu"})}, {"g.dlu", crlf({"spam", ".", "ham", "."})},
        {"siftweed.dat", crlf({"spam"})}, {"siftweed.rbo", crlf({"C:\\LW"})}, {"kill.chn", crlf({"A", "B"})},
        {"LW", dir_marker}, {"LW/READER.EXE", "#!/bin/sh\necho started >reader-ran\n"},
        {"--version", crlf({"part one", ".", "part two", "."})},
    };
    make(before);
    fs::permissions(path("LW/READER.EXE"), fs::perms::owner_all);

    const RunResult result = run(c.binary, {"--version"});

    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(std::regex_match(result.screen, std::regex(c.program + " [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << result.screen;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Programs, Version,
                         ::testing::Values(VersionCase{"Siftweed", SIFTWEED_BIN, "siftweed"},
                                           VersionCase{"Lwsplit", LWSPLIT_BIN, "lwsplit"},
                                           VersionCase{"Swreport", SWREPORT_BIN, "swreport"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
