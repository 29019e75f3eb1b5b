// The scanner's calls to its sinks: which call each line gets, in which
// order, with which kill text, message number and byte range; and that a
// FanOutSink and a SinkChain hand every call on unchanged.
#include "filter/scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

using siftweed::Kill;
using siftweed::KillList;
using siftweed::KillListId;
using siftweed::ScanMode;

KillList list_of(const std::vector<std::string>& texts) {
    KillList list;
    for (const auto& t : texts) list.entries.push_back({t, 0, {}});
    return list;
}

std::string kill_text(const Kill& k) {
    return std::string(k.hit.list == KillListId::global ? "g" : "l") + std::to_string(k.hit.index) + "=" +
           k.entry.text;
}

// Writes every call as a short word: P<blocks> position, M message_line,
// H hit, K message_killed, R killed_message_line, E message_end (number,
// k or x for kept or killed, byte range), L line_kept, X line_killed.
class Recorder final : public siftweed::ScanSink {
public:
    std::string log;

    void position(const siftweed::ReadPosition& at) override { add('P', {std::to_string(at.blocks)}); }
    void hit(const Kill& k) override { add('H', {std::to_string(k.number), ":", kill_text(k)}); }
    void message_line(std::string_view line) override { add('M', {line}); }
    void message_killed(const Kill& k) override { add('K', {k.line, ":", kill_text(k)}); }
    void killed_message_line(std::string_view line) override { add('R', {line}); }
    void message_end(const siftweed::MessageEnd& e) override {
        add('E', {std::to_string(e.number), e.killed ? "x" : "k", std::to_string(e.first_byte), "-",
                  std::to_string(e.end_byte)});
    }
    void line_kept(std::string_view line) override { add('L', {line}); }
    void line_killed(const Kill& k) override { add('X', {k.line, ":", kill_text(k)}); }

private:
    // One word of the log: its tag and its parts, appended one by one.
    void add(char tag, std::initializer_list<std::string_view> parts) {
        if (!log.empty()) log += ' ';
        log += tag;
        for (const std::string_view part : parts) log += part;
    }
};

// The log without its position words, which every case has after every line.
std::string without_positions(const std::string& log) {
    std::string out;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find(' ', at);
        if (end == std::string::npos) end = log.size();
        const std::string word = log.substr(at, end - at);
        if (word[0] != 'P') {
            if (!out.empty()) out += ' ';
            out += word;
        }
        at = end + 1;
    }
    return out;
}

struct ScanCase {
    const char* name;
    ScanMode mode;
    std::vector<std::string> global;
    std::vector<std::string> group;  // empty: no group kill list
    std::string file;
    std::string calls;  // without the positions
};

std::ostream& operator<<(std::ostream& os, const ScanCase& c) { return os << c.name; }

class Scanning : public testing::TestWithParam<ScanCase> {
protected:
    // With `ahead`, the hits are found ahead through a second reader.
    void scan_with(siftweed::ScanSink& sink, bool ahead = false) {
        const ScanCase& c = GetParam();
        dir_.write("group", c.file);
        dos::InputChannel in(::open(dir_.file("group").c_str(), O_RDONLY), dir_.file("group"));
        const KillList global = list_of(c.global);
        const KillList group = list_of(c.group);
        siftweed::GlobalMatchers matchers;
        siftweed::Scanner scanner(c.mode, global, c.group.empty() ? nullptr : &group,
                                  siftweed::CaseMode::exact, matchers);
        scanner.scan(in, sink, ahead ? in.second_reader() : nullptr);
    }
    testutil::TempDir dir_;
};

TEST_P(Scanning, CallsTheSinkForEveryLine) {
    Recorder r;
    scan_with(r);
    EXPECT_EQ(without_positions(r.log), GetParam().calls);
}

TEST_P(Scanning, FanOutAndChainHandEveryCallOn) {
    Recorder alone;
    scan_with(alone);
    Recorder first, second;
    siftweed::FanOutSink fan_out;
    fan_out.attach(first);
    fan_out.attach(second);
    scan_with(fan_out);
    EXPECT_EQ(first.log, alone.log);
    EXPECT_EQ(second.log, alone.log);
    Recorder chained_a, chained_b;
    siftweed::SinkChain<Recorder, Recorder> chain(chained_a, chained_b);
    scan_with(chain);
    EXPECT_EQ(chained_a.log, alone.log);
    EXPECT_EQ(chained_b.log, alone.log);
}

TEST_P(Scanning, HitsFoundAheadGiveTheSameCalls) {
    Recorder alone, ahead;
    scan_with(alone);
    scan_with(ahead, true);
    EXPECT_EQ(ahead.log, alone.log);
}

const ScanMode message = ScanMode::message;
const ScanMode line = ScanMode::line;

INSTANTIATE_TEST_SUITE_P(
    Scanner, Scanning,
    testing::Values(
        ScanCase{"KeptMessage", message, {"zz"}, {}, "a\r\n.\r\n", "Ma M. E1k0-6"},
        ScanCase{"KilledMessageGivesEveryLine", message, {"KILL"}, {}, "a\r\nKILL me\r\nb\r\n.end\r\nc\r\n",
                 "Ma H1:g0=KILL KKILL me:g0=KILL Rb R.end E1x0-21 Mc E2k21-24"},
        ScanCase{"KilledAtItsFirstLine", message, {"xx"}, {}, "xx\r\n.\r\n", "H1:g0=xx Kxx:g0=xx R. E1x0-7"},
        ScanCase{"GlobalBeforeGroup", message, {"bb"}, {"aa"}, "aa bb\r\n", "H1:g0=bb Kaa bb:g0=bb E1x0-7"},
        ScanCase{"GroupWhenNoGlobalHits", message, {"zz"}, {"qq", "aa"}, "x\r\naa\r\n",
                 "Mx H1:l1=aa Kaa:l1=aa E1x0-7"},
        ScanCase{"LastMessageWithoutDotLine", message, {}, {}, ".\r\nx", "M. E1k0-3 Mx E2k3-4"},
        ScanCase{"LineModeKeptAndKilled", line, {"bad"}, {}, "good\r\nbad\r\n",
                 "Lgood H2:g0=bad Xbad:g0=bad"},
        ScanCase{"LineModeEveryGroupHit", line, {"aa", "bb"}, {"cc", "dd", "aa"}, "aa bb cc dd\r\n",
                 "H1:g0=aa H1:l0=cc H1:l1=dd H1:l2=aa Xaa bb cc dd:g0=aa"},
        ScanCase{"LineModeGroupOnly", line, {"zz"}, {"cc"}, "cc\r\n", "H1:l0=cc Xcc:l0=cc"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// A group file of many batches of the worker that finds hits ahead, with
// what makes reading lines hard: lines ended by a lone carriage return,
// bytes of value 0, a line longer than the channel's buffer, the end of the
// data at a Ctrl-Z with bytes behind it. Every tenth line ends a message;
// some lines hold "Buy now" or "re: SPAM", one the text `line_3000`.
std::string large_group(int lines) {
    std::string file;
    for (int i = 0; i < lines; ++i) {
        if (i % 10 == 9) {
            file += ".\r\n";
            continue;
        }
        file += "Message " + std::to_string(i) + " of the group, and some words";
        if (i % 97 == 0) file += " Buy now";
        if (i % 89 == 0) file += " re: SPAM";
        if (i % 5003 == 0) file += " split\rby a lone carriage return";
        if (i % 3001 == 0) file += std::string(" a zero ") + '\0' + " byte";
        if (i == 3000) file += " Buy now, line 3000";
        if (i == 7000) file += std::string(300'000, 'x') + " xq";
        file += "\r\n";
    }
    return file + "\x1a" + "behind the data: Buy now\r\n";
}

constexpr int large_group_lines = 20'000;

// Where two long logs part, with a little of each from there; empty when
// they are the same.
std::string where_they_differ(const std::string& a, const std::string& b) {
    if (a == b) return "";
    const auto at = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin()).first - a.begin());
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "at " + std::to_string(at) + ": \"" + a.substr(from, 120) + "\" against \"" + b.substr(from, 120) + "\"";
}

struct AheadCase {
    const char* name;
    ScanMode mode;
    siftweed::CaseMode message_case;
    int global_texts;  // with many, the group list is searched on its own
};

std::ostream& operator<<(std::ostream& os, const AheadCase& c) { return os << c.name; }

class ScanningAhead : public testing::TestWithParam<AheadCase> {
protected:
    // The calls for `file`, read by the scanner; with `seen`, the hits are
    // found ahead on that file, standing for what a second reading found;
    // else from `ahead_from` bytes on, as the scanner finds them ahead.
    std::string calls(const std::string& file, const std::optional<std::string>& seen,
                      std::int64_t ahead_from = INT64_MAX) {
        const AheadCase& c = GetParam();
        std::vector<std::string> global_texts{"Buy now", "xq"};
        for (int i = 2; i < c.global_texts; ++i) global_texts.push_back("never seen " + std::to_string(i));
        const KillList global = list_of(global_texts);
        const KillList group = list_of({"nothing", "RE: SPAM"});
        dir_.write("group", file);
        dos::InputChannel in(::open(dir_.file("group").c_str(), O_RDONLY), dir_.file("group"));
        std::unique_ptr<dos::InputChannel> ahead;
        if (seen) {
            dir_.write("seen", *seen);
            ahead = std::make_unique<dos::InputChannel>(::open(dir_.file("seen").c_str(), O_RDONLY), dir_.file("seen"));
        }
        siftweed::GlobalMatchers matchers;
        siftweed::Scanner scanner(c.mode, global, &group, c.message_case, matchers, ahead_from);
        Recorder r;
        scanner.scan(in, r, std::move(ahead));
        return r.log;
    }
    testutil::TempDir dir_;
};

TEST_P(ScanningAhead, GivesTheCallsOfScanningAlone) {
    const std::string file = large_group(large_group_lines);
    const std::string alone = calls(file, std::nullopt);
    ASSERT_NE(alone.find("Buy now"), std::string::npos);
    EXPECT_EQ(where_they_differ(calls(file, file), alone), "");
    // As the scanner finds them ahead itself: its reading takes the blocks
    // of the second.
    EXPECT_EQ(where_they_differ(calls(file, std::nullopt, 0), alone), "");
}

// What the worker read differs from what the scanner reads: a line with the
// same length but no kill text, a kill text the scanner's line lacks or
// holds alone, a line added, a line shorter, a file cut short. No line is
// taken by a kill text it does not hold, and from the first answer that does
// not fit on, every line is judged as when scanning alone; only the line
// changed in place to one of the same length may keep the worker's "no hit".
TEST_P(ScanningAhead, TakesOnlyAnswersThatFitTheLinesRead) {
    const std::string file = large_group(large_group_lines);
    const std::string alone = calls(file, std::nullopt);
    auto changed = [&](const std::string& from, const std::string& to) {
        std::string out = file;
        out.replace(out.find(from), from.size(), to);
        return out;
    };
    // The same length: where the worker answered that line, its "no hit"
    // stands and the line is kept; where the scanner asked about it itself
    // (the worker had not come to it), it is killed as when scanning alone.
    const std::string seen = changed("Buy now, line 3000", "Bux now, line 3000");
    std::string kept = calls(seen, std::nullopt);
    kept.replace(kept.find("Bux now, line 3000"), 18, "Buy now, line 3000");
    const std::string got = calls(file, seen);
    EXPECT_TRUE(got == kept || got == alone) << where_they_differ(got, kept);
    // A hit the scanner's line does not hold: the scanner judges from there.
    EXPECT_EQ(where_they_differ(calls(file, changed("4500 of the group", "4500 Buy now grou")), alone), "");
    const std::string added_hit = changed("Message 4500 of", "Message 4500 Buy now of");
    EXPECT_EQ(where_they_differ(calls(file, added_hit), alone), "");
    EXPECT_EQ(where_they_differ(calls(added_hit, file), calls(added_hit, std::nullopt)), "");
    // The worker's lines shifted, or ended early.
    EXPECT_EQ(where_they_differ(calls(file, changed("Message 12 of", "added\r\nMessage 12 of")), alone), "");
    EXPECT_EQ(where_they_differ(calls(file, changed("Message 4100 of", "Message 4100 o")), alone), "");
    EXPECT_EQ(where_they_differ(calls(file, file.substr(0, file.size() / 3)), alone), "");
}

INSTANTIATE_TEST_SUITE_P(
    Scanner, ScanningAhead,
    testing::Values(AheadCase{"MessagesOneMatcher", ScanMode::message, siftweed::CaseMode::exact, 2},
                    AheadCase{"MessagesFolded", ScanMode::message, siftweed::CaseMode::fold_a_to_z, 2},
                    AheadCase{"MessagesTwoMatchers", ScanMode::message, siftweed::CaseMode::fold_a_to_z, 700},
                    AheadCase{"LinesOneMatcher", ScanMode::line, siftweed::CaseMode::exact, 2},
                    AheadCase{"LinesTwoMatchers", ScanMode::line, siftweed::CaseMode::exact, 700}),
    [](const testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

TEST(Scanner, PositionFollowsEveryLineRead) {
    testutil::TempDir dir;
    std::string file;
    for (int i = 0; i < 40; ++i) file += "0123456789\r\n";  // 480 bytes: blocks 1, 1, ..., 4
    dir.write("group", file);
    dos::InputChannel in(::open(dir.file("group").c_str(), O_RDONLY), dir.file("group"));
    const KillList none;
    siftweed::GlobalMatchers matchers;
    siftweed::Scanner scanner(ScanMode::line, none, nullptr, siftweed::CaseMode::exact, matchers);
    Recorder r;
    scanner.scan(in, r);
    EXPECT_EQ(r.log.substr(0, 12), "P1 L01234567");
    EXPECT_EQ(r.log.substr(r.log.size() - 14), "P4 L0123456789");
}

}  // namespace
