// The scanner's calls to its sinks: which call each line gets, in which
// order, with which kill text, message number and byte range; and that a
// FanOutSink and a SinkChain hand every call on unchanged.
#include "filter/scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>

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
    void scan_with(siftweed::ScanSink& sink) {
        const ScanCase& c = GetParam();
        dir_.write("group", c.file);
        dos::InputChannel in(::open(dir_.file("group").c_str(), O_RDONLY), dir_.file("group"));
        const KillList global = list_of(c.global);
        const KillList group = list_of(c.group);
        siftweed::GlobalMatchers matchers;
        siftweed::Scanner scanner(c.mode, global, c.group.empty() ? nullptr : &group,
                                  siftweed::CaseMode::exact, matchers);
        scanner.scan(in, sink);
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
