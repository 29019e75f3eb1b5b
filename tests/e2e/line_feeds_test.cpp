// Files with Unix line ends: a line feed without a carriage return ends no
// line, so such a group file is one line and such a list's kill text holds
// the line feed. The files are read exactly so, and the user is told: on
// standard error at the end of the run, in the run log, and in swreport.
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"

namespace e2e {
namespace {

class LineFeeds : public TempDrive {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        write("NEWS/siftweed.grp", crlf({"comp.dlu"}));
        write("NEWS/comp.dlu", "From: a\nSubject: hello\n.\nFrom: b\n.\n");
        // "echo the >> siftweed.dat": a kill text "the" with a line feed.
        write("NEWS/siftweed.dat", crlf({"BUY NOW"}) + "the\n");
    }
    std::string log() const {
        std::ifstream in(state_dir() / "siftweed.log", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    RunOptions in_news() const {
        RunOptions options;
        options.cwd = "NEWS";
        return options;
    }
};

TEST_F(LineFeeds, AreToldOnStandardErrorAndInTheLog) {
    const std::string group = read("NEWS/comp.dlu");
    const RunResult r = siftweed({"-LW", "-KILLGRP", "-ZERODLU"}, in_news());
    EXPECT_EQ(r.status, 0);
    const std::string news = path("NEWS").string();
    const std::string group_words = news + "/comp.dlu holds 5 line feeds without carriage returns; such a line feed ends no line there";
    const std::string list_words = news + "/siftweed.dat holds 1 line feed without carriage returns; such a line feed ends no line there";
    EXPECT_NE(r.errors.find("siftweed: " + group_words + "\n"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("siftweed: " + list_words + "\n"), std::string::npos) << r.errors;
    EXPECT_NE(log().find("note: " + group_words + "\n"), std::string::npos) << log();
    EXPECT_NE(log().find("note: " + list_words + "\n"), std::string::npos) << log();
    // Read as the rules say: one line, no message end, nothing killed (the
    // line gets its CR LF when the kept text is written).
    EXPECT_EQ(read("NEWS/comp.dlu").substr(0, group.size()), group);
}

TEST_F(LineFeeds, CarriageReturnLineFeedFilesAreNotMentioned) {
    write("NEWS/comp.dlu", crlf({"From: a", "Subject: hello", ".", "From: b", "."}));
    write("NEWS/siftweed.dat", crlf({"BUY NOW"}));
    const RunResult r = siftweed({"-LW"}, in_news());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors.find("line feed"), std::string::npos) << r.errors;
    EXPECT_EQ(log().find("line feed"), std::string::npos) << log();
}

TEST_F(LineFeeds, SwreportMarksTheKillTextAndNamesTheFiles) {
    const RunResult text = swreport({}, in_news());
    ASSERT_EQ(text.status, 0) << text.errors;
    EXPECT_NE(text.screen.find("\"the\\x0A\"  [line feeds without carriage returns]\n"), std::string::npos) << text.screen;
    EXPECT_NE(text.screen.find("note: " + path("NEWS").string() + "/comp.dlu holds 5 line feeds without carriage returns"),
              std::string::npos)
        << text.screen;
    const RunResult json = swreport({"--json"}, in_news());
    ASSERT_EQ(json.status, 0) << json.errors;
    EXPECT_NE(json.screen.find("\"line-feeds\""), std::string::npos) << json.screen;
}

}  // namespace
}  // namespace e2e
