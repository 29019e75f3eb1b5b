// The words a run tells at its end: notes, then problems, then what it
// killed and deleted (once, when the run has ended), then where the log is
// when anything went wrong.
#include "filter/closing_words.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using siftweed::ClosingWords;

// The standing of a run that ended well with its log written. Each case changes just the fields it
// is about.
ClosingWords::Standing ended_and_kept() {
    return {.ended = true, .run_id = "20270103-082500-7", .all_kept = true, .logged = true, .log_failed = false,
            .log_path = "/s/log", .log_failure = ""};
}

// `run` gets both the words and the standing, so a case can report events and also alter how the
// run ended. An empty `words` means that nothing at all may be told.
struct WordsCase {
    const char* name;
    std::function<void(ClosingWords&, ClosingWords::Standing&)> run;
    std::vector<std::string> words;
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class ClosingWordsTold : public ::testing::TestWithParam<WordsCase> {};

TEST_P(ClosingWordsTold, AreToldInTheirOrder) {
    ClosingWords words;
    ClosingWords::Standing standing = ended_and_kept();
    // Runs before the telling, because `tell` reads the standing as the case has left it.
    GetParam().run(words, standing);
    std::vector<std::string> told;
    words.tell(told, standing);
    EXPECT_EQ(told, GetParam().words);
}

// The last argument of group_killed chooses what the count means: false counts messages, true
// counts lines. Singular and plural follow each number, and a part with nothing to report is left
// out of the sentence.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingWordsTold,
    ::testing::Values(
        WordsCase{"NothingDone", [](ClosingWords&, ClosingWords::Standing&) {}, {}},
        WordsCase{"MessagesInOneGroup",
                  [](ClosingWords& w, ClosingWords::Standing&) { w.group_killed("/n/a.dlu", 1, false); },
                  {"siftweed: killed 1 message in 1 group file (swundo show 20270103-082500-7)"}},
        WordsCase{"MessagesAndLinesAndDeletions",
                  [](ClosingWords& w, ClosingWords::Standing&) {
                      // Adds up to 2 messages and 0 + 5 lines. Of the three groups named, a.dlu
                      // and c.udr lost something, so the sentence says 2 group files.
                      w.group_killed("/n/a.dlu", 2, false);
                      w.group_killed("/n/b.udr", 0, true);  // a group that lost nothing is not counted
                      w.group_killed("/n/c.udr", 5, true);
                      w.file_deleted();
                      w.file_deleted();
                  },
                  {"siftweed: killed 2 messages and 5 lines in 2 group files, deleted 2 files (swundo show "
                   "20270103-082500-7)"}},
        WordsCase{"AGroupFilteredTwiceIsOneGroupFile",
                  [](ClosingWords& w, ClosingWords::Standing&) {
                      // The counts add up, 2 + 1 = 3 messages, while the same path is counted once
                      // as a group file.
                      w.group_killed("/n/a.dlu", 2, false);
                      w.group_killed("/n/a.dlu", 1, false);  // listed again, or filtered again for a late writer
                  },
                  {"siftweed: killed 3 messages in 1 group file (swundo show 20270103-082500-7)"}},
        WordsCase{"DeletionsOnlyNotAllKept",
                  [](ClosingWords& w, ClosingWords::Standing& s) {
                      w.file_deleted();
                      // With something not kept, the summary names the run without offering the
                      // swundo command.
                      s.all_kept = false;
                  },
                  {"siftweed: deleted 1 file (run 20270103-082500-7, not all of it kept)"}},
        WordsCase{"NotesProblemsSummaryAndTheLog",
                  [](ClosingWords& w, ClosingWords::Standing&) {
                      // Reported before the note but told after it, so the order comes from the
                      // kind of word and not from the calls. The tab, byte 9, is spelled \x09, and
                      // having a problem is what brings the last line about the log.
                      w.problem("a problem\twith a tab");
                      w.note("a note");
                      w.group_killed("/n/c.udr", 3, true);
                  },
                  {"siftweed: a note", "siftweed: a problem\\x09with a tab",
                   "siftweed: killed 3 lines in 1 group file (swundo show 20270103-082500-7)",
                   "siftweed: every event of this run is in /s/log"}},
        WordsCase{"ALogThatFailedIsToldWithoutProblems",
                  [](ClosingWords&, ClosingWords::Standing& s) {
                      // A failed log is told even though no problem was reported, and its line
                      // stands in place of the one saying that every event is in the log.
                      s.log_failed = true;
                      s.log_failure = "disk full";
                  },
                  {"siftweed: the run log /s/log could not be written: disk full"}},
        WordsCase{"NoLogNamedWithoutALog",
                  [](ClosingWords& w, ClosingWords::Standing& s) {
                      // A problem would normally bring the line about the log; without a log that
                      // line is left out.
                      w.problem("no state");
                      s.logged = false;
                  },
                  {"siftweed: no state"}},
        WordsCase{"NoSummaryBeforeTheEnd",
                  [](ClosingWords& w, ClosingWords::Standing& s) {
                      // The kill is recorded, but a run that has not ended gives no summary, and
                      // with no problem there is no line about the log either.
                      w.group_killed("/n/c.udr", 3, true);
                      s.ended = false;
                  },
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A second telling (a reader that could not be started after the hand-back
// was told) gives only the new problem: notes, the old problems and the
// summary were told already.
TEST(ClosingWordsAgain, TellOnlyWhatIsNew) {
    ClosingWords words;
    words.note("a note");
    words.problem("first");
    words.group_killed("/n/a.dlu", 1, false);
    std::vector<std::string> told;
    words.tell(told, ended_and_kept());
    // The four are the note, the problem, the summary and the line about the log.
    ASSERT_EQ(told.size(), 4u);
    told.clear();
    // Comes before the new problem is reported, so that "first" is dropped and "second" stays. The
    // line about the log is expected again, because there is a problem to look up once more.
    words.forget_problems();
    words.problem("second");
    words.tell(told, ended_and_kept());
    EXPECT_EQ(told, (std::vector<std::string>{"siftweed: second", "siftweed: every event of this run is in /s/log"}));
}

}  // namespace
