// The scanner's calls to its sinks: which call each line gets, in which
// order, with which kill text, message number, bytes and byte range, and the
// bytes behind the data as the last calls; lines fed from memory through a
// line source, and read from a group file through its input channel; and
// that a SinkChain hands every call on unchanged.
#include "filter/scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/text_channel.h"
#include "temp_dir.h"

namespace {

using siftweed::Kill;
using siftweed::KillList;
using siftweed::KillListId;
using siftweed::ScanMode;

// Only the text of an entry matters here. Its place in the vector is the index that the kill texts
// in the expected logs show.
KillList list_of(const std::vector<std::string>& texts) {
    KillList list;
    for (const auto& t : texts) list.entries.push_back({t, 0, {}});
    return list;
}

// Lines held in memory, each given with its line end ("\r\n", "\r" or none
// for a last line), then the bytes behind the data, given a few at a time.
class MemoryLines final : public dos::LineSource {
public:
    MemoryLines(std::vector<std::string> lines, std::string rest)
        : lines_(std::move(lines)), rest_(std::move(rest)) {}

    bool at_end() override { return next_ == lines_.size(); }
    dos::Line next_line() override {
        const std::string& bytes = lines_.at(next_++);
        std::string_view text = bytes;
        const bool crlf = text.ends_with("\r\n");
        if (crlf)
            text.remove_suffix(2);
        else if (text.ends_with('\r'))
            text.remove_suffix(1);
        const dos::Line line{text, bytes, at_, crlf};
        at_ += static_cast<std::int64_t>(bytes.size());
        return line;
    }
    std::int64_t data_left() override { return 1000; }
    std::string_view read_rest_chunk() override {
        const std::string_view part = std::string_view(rest_).substr(rest_at_, 3);
        rest_at_ += part.size();
        return part;
    }

private:
    std::vector<std::string> lines_;
    std::string rest_;
    std::size_t next_ = 0;
    std::int64_t at_ = 0;
    std::size_t rest_at_ = 0;
};

// Gives the list, the index in it and the entry's text: the second entry "aa" of the group list
// reads "l1=aa".
std::string kill_text(const Kill& k) {
    return std::string(k.hit.list == KillListId::global ? "g" : "l") + std::to_string(k.hit.index) + "=" +
           k.entry.text;
}

// A line as a word of the log: its text, and its byte range where the
// bytes are not its text and CR LF.
std::string line_word(const dos::Line& line) {
    std::string word(line.text);
    if (!line.text_then_crlf)
        word += "[" + std::to_string(line.first_byte) + "-" + std::to_string(line.end_byte()) + "]";
    return word;
}

// Writes every call as a short word: M message_line, H hit, K
// message_killed, R killed_message_line, E message_end (number, k or x for
// kept or killed, byte range), L line_kept, X line_killed, Z after_text.
class Recorder final : public siftweed::ScanSink {
public:
    std::string log;

    void hit(const Kill& k) override { add('H', {std::to_string(k.number), ":", kill_text(k)}); }
    void message_line(const dos::Line& line) override { add('M', {line_word(line)}); }
    void message_killed(const Kill& k) override { add('K', {line_word(k.line), ":", kill_text(k)}); }
    void killed_message_line(const dos::Line& line) override { add('R', {line_word(line)}); }
    void message_end(const siftweed::MessageEnd& e) override {
        add('E', {std::to_string(e.number), e.killed ? "x" : "k", std::to_string(e.first_byte), "-",
                  std::to_string(e.end_byte)});
    }
    void line_kept(const dos::Line& line) override { add('L', {line_word(line)}); }
    void line_killed(const Kill& k) override { add('X', {line_word(k.line), ":", kill_text(k)}); }
    void after_text(std::string_view bytes) override { add('Z', {bytes}); }

private:
    // One word of the log: its tag and its parts, appended one by one.
    void add(char tag, std::initializer_list<std::string_view> parts) {
        if (!log.empty()) log += ' ';
        log += tag;
        for (const std::string_view part : parts) log += part;
    }
};

struct ScanCase {
    const char* name;
    ScanMode mode;
    std::vector<std::string> global;
    std::vector<std::string> group;  // empty: no group kill list
    std::vector<std::string> lines;  // with their line ends
    std::string rest;                // the bytes behind the data
    std::string calls;
};

std::ostream& operator<<(std::ostream& os, const ScanCase& c) { return os << c.name; }

class Scanning : public testing::TestWithParam<ScanCase> {
protected:
    void scan_with(siftweed::ScanSink& sink) {
        const ScanCase& c = GetParam();
        MemoryLines in(c.lines, c.rest);
        const KillList global = list_of(c.global);
        const KillList group = list_of(c.group);
        siftweed::GlobalMatchers matchers;
        siftweed::Scanner scanner(c.mode, global, c.group.empty() ? nullptr : &group,
                                  siftweed::CaseMode::exact, matchers);
        dos::LineSource& source = in;  // through the interface
        scanner.scan(source, sink);
    }
};

TEST_P(Scanning, CallsTheSinkForEveryLine) {
    Recorder r;
    scan_with(r);
    EXPECT_EQ(r.log, GetParam().calls);
}

TEST_P(Scanning, AChainHandsEveryCallOn) {
    Recorder alone;
    scan_with(alone);
    Recorder chained_a, chained_b;
    siftweed::SinkChain<Recorder, Recorder> chain(chained_a, chained_b);
    scan_with(chain);
    EXPECT_EQ(chained_a.log, alone.log);
    EXPECT_EQ(chained_b.log, alone.log);
}

// Short names for the two modes, to keep the table rows readable.
const ScanMode message = ScanMode::message;
const ScanMode line = ScanMode::line;

INSTANTIATE_TEST_SUITE_P(
    Scanner, Scanning,
    testing::Values(
        ScanCase{"KeptMessage", message, {"zz"}, {}, {"a\r\n", ".\r\n"}, "", "Ma M. E1k0-6"},
        ScanCase{"KilledMessageGivesEveryLine", message, {"KILL"}, {},
                 {"a\r\n", "KILL me\r\n", "b\r\n", ".end\r\n", "c\r\n"}, "",
                 "Ma H1:g0=KILL KKILL me:g0=KILL Rb R.end E1x0-21 Mc E2k21-24"},
        ScanCase{"KilledAtItsFirstLine", message, {"xx"}, {}, {"xx\r\n", ".\r\n"}, "", "H1:g0=xx Kxx:g0=xx R. E1x0-7"},
        ScanCase{"GlobalBeforeGroup", message, {"bb"}, {"aa"}, {"aa bb\r\n"}, "", "H1:g0=bb Kaa bb:g0=bb E1x0-7"},
        ScanCase{"GroupWhenNoGlobalHits", message, {"zz"}, {"qq", "aa"}, {"x\r\n", "aa\r\n"}, "",
                 "Mx H1:l1=aa Kaa:l1=aa E1x0-7"},
        ScanCase{"LastMessageWithoutDotLine", message, {}, {}, {".\r\n", "x"}, "", "M. E1k0-3 Mx[3-4] E2k3-4"},
        ScanCase{"LoneCarriageReturn", message, {}, {}, {"a\r", ".\r\n"}, "", "Ma[0-2] M. E1k0-5"},
        ScanCase{"BytesBehindTheDataLast", message, {}, {}, {".\r\n"}, "\x1A" "abcdefg",
                 "M. E1k0-3 Z\x1A" "ab Zcde Zfg"},
        ScanCase{"NoLinesOnlyTheBytesBehind", line, {"x"}, {}, {}, "\x1A", "Z\x1A"},
        ScanCase{"LineModeKeptAndKilled", line, {"bad"}, {}, {"good\r\n", "bad\r\n"}, "",
                 "Lgood H2:g0=bad Xbad:g0=bad"},
        ScanCase{"LineModeEveryGroupHit", line, {"aa", "bb"}, {"cc", "dd", "aa"}, {"aa bb cc dd\r\n"}, "",
                 "H1:g0=aa H1:l0=cc H1:l1=dd H1:l2=aa Xaa bb cc dd:g0=aa"},
        ScanCase{"LineModeGroupOnly", line, {"zz"}, {"cc"}, {"cc\r\n"}, "", "H1:l0=cc Xcc:l0=cc"},
        ScanCase{"LineModeLastLineUnended", line, {"zz"}, {}, {"a\r\n", "zz"}, "\x1A",
                 "La H2:g0=zz Xzz[3-5]:g0=zz Z\x1A"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Read from a group file: each line's bytes as read, 0 bytes and lone
// carriage returns included, the byte range of every message, and the bytes
// from the first Ctrl-Z on handed on whole, over several buffers.
TEST(Scanner, ReadsAGroupFileThroughItsChannel) {
    testutil::TempDir dir;
    const std::string rest = "\x1A" + std::string(3 * dos::channel_buffer_size, 'r') + "\x1A";
    dir.write("group", std::string("a\0b\r\n.\r\nKILL\rc\r\n.", 17) + rest);
    dos::InputChannel in(::open(dir.file("group").c_str(), O_RDONLY), dir.file("group"));
    const KillList global = list_of({"KILL"});
    siftweed::GlobalMatchers matchers;
    siftweed::Scanner scanner(message, global, nullptr, siftweed::CaseMode::exact, matchers);
    Recorder r;
    scanner.scan(in, r);
    const std::size_t behind = r.log.find(" Z");
    ASSERT_NE(behind, std::string::npos);
    EXPECT_EQ(r.log.substr(0, behind), "Mab[0-5] M. E1k0-8 H2:g0=KILL KKILL[8-13]:g0=KILL Rc R.[16-17] E2x8-17");
    std::string after;
    for (std::size_t at = behind; at < r.log.size(); at = r.log.find(" Z", at + 2)) {
        const std::size_t end = r.log.find(" Z", at + 2);
        after += r.log.substr(at + 2, (end == std::string::npos ? r.log.size() : end) - at - 2);
        if (end == std::string::npos) break;
    }
    EXPECT_EQ(after, rest);
}

}  // namespace
