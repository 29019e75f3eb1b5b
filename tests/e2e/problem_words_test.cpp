// The words about problems on standard error speak to a Linux user: each
// names the host path and the host's own reason beside the DOS words; a
// work directory that does not exist is one line, not one per group; a
// missing group list or return file is said as such, without the failed
// reads that follow from it; a drive mapping to no directory is told.
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

class ProblemWords : public TempDrive {
protected:
    RunOptions in_news(std::map<std::string, std::string> env = {}) const {
        RunOptions options;
        options.cwd = "NEWS";
        options.env = std::move(env);
        return options;
    }
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(ProblemWords, AMissingWorkDirectoryIsOneLine) {
    write("NEWS/siftweed.grp", crlf({"a.dlu", "b.dlu", "c.dlu"}));
    const RunResult r = siftweed({"-LW", "DIR[C:\\NOWHERE]"}, in_news());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(count(r.errors, "does not exist"), 1) << r.errors;
    EXPECT_NE(r.errors.find("siftweed: the work directory C:\\NOWHERE\\ ("), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find(") does not exist: Path not found (error 76: No such file or directory); every group file in "
                            "it was passed over\n"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(r.errors.find("cannot be opened"), std::string::npos) << r.errors;
}

TEST_F(ProblemWords, AMissingGroupFileNamesTheHostsReason) {
    write("NEWS/siftweed.grp", crlf({"gone.dlu", "SUB\\gone.dlu"}));
    const RunResult r = siftweed({"-LW"}, in_news());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("siftweed: the group file gone.dlu (" + path("NEWS").string() +
                            "/gone.dlu) cannot be opened: File not found (error 53: No such file or directory); it "
                            "was passed over\n"),
              std::string::npos)
        << r.errors;
    // A directory on the way that is not there: the path as named.
    EXPECT_NE(r.errors.find("siftweed: the group file sub\\gone.dlu (" + path("NEWS").string() +
                            "/sub/gone.dlu) cannot be opened: Path not found (error 76: No such file or directory); it "
                            "was passed over\n"),
              std::string::npos)
        << r.errors;
}

TEST_F(ProblemWords, AnUnmappedDriveSaysWhyThereIsNoHostPath) {
    write("NEWS/siftweed.grp", crlf({"a.dlu"}));
    const RunResult r = siftweed({"-LW", "DIR[D:\\NEWS]"}, in_news());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("(no host path: drive D: has no directory (DOS_DRIVE_D is not set))"), std::string::npos)
        << r.errors;
}

TEST_F(ProblemWords, AMissingGroupListIsSaidAsSuch) {
    write("NEWS/siftweed.dat", crlf({"spam"}));
    const RunResult r = siftweed({"-LW"}, in_news());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.errors.find("siftweed: the group list siftweed.grp (" + path("NEWS").string() +
                            "/siftweed.grp) does not exist: File not found (error 53: No such file or directory); no group "
                            "file was filtered\n"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(r.errors.find("Bad file name or number"), std::string::npos) << r.errors;
}

TEST_F(ProblemWords, AHostFailureNamesTheHostsReason) {
    // The listing of a wildcard entry goes to siftweed.tmp, here a directory.
    write("NEWS/siftweed.grp", crlf({"*.dlu"}));
    write("NEWS/a.dlu", crlf({"x", "."}));
    fs::create_directories(path("NEWS/siftweed.tmp"));
    const RunResult r = siftweed({"-LW"}, in_news());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("siftweed: Path/File access error (error 75: Is a directory) during the loading of the group list"),
              std::string::npos)
        << r.errors;
}

TEST_F(ProblemWords, ADriveMappedToNoDirectoryIsTold) {
    write("NEWS/siftweed.grp", "");
    const RunResult r = siftweed({"-LW", "-KILLGRP"}, in_news({{"DOS_DRIVE_D", "/nonexistent"}}));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.errors.find("siftweed: DOS_DRIVE_D=/nonexistent is no directory (No such file or directory); drive D: "
                            "finds nothing there\n"),
              std::string::npos)
        << r.errors;
}

}  // namespace
}  // namespace e2e
