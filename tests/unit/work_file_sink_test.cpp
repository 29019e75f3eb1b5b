// The work file of message mode, byte for byte: every kept message's lines,
// each followed by CR LF, then one empty line, whether its lines were read
// with CR LF or otherwise (a line across a refill, a line with 0 bytes, a
// lone CR or a line feed inside it, a last line without its end), and
// messages that run over buffer refills. A message passes into
// the spill file at its 1000th line or when its text leaves less than 2 % of
// the memory budget, as before, and a killed one leaves nothing.
#include "filter/work_file_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dos/channel_table.h"
#include "console/console.h"
#include "dos/dos_fs.h"
#include "filter/scanner.h"
#include "filter/work_files.h"
#include "temp_dir.h"

namespace {

using siftweed::WorkFileSink;

// A group file built line by line, and what its kept messages must become.
struct GroupText {
    std::string bytes;     // the group file
    std::string expected;  // the work file
    // Where each message went to the spill file first: its 1-based line, 0 when never.
    std::vector<std::size_t> first_spill;
};

// How a line is written into the group file; `text` is what reading it gives.
enum class Form { crlf, lone_cr, zero_byte, lf_inside, cr_after_lf, no_end };

struct Shape {
    const char* name;
    std::size_t messages;
    std::size_t longest;    // a message has up to this many lines
    std::size_t line_text;  // and its lines up to this many characters
    unsigned odd_every;     // every n-th line has an odd form (0: none)
    unsigned killed_every;  // every n-th message is killed (0: none)
    std::size_t budget;     // the memory budget in bytes
    bool last_line_unended; // the file ends inside its last line
};

std::ostream& operator<<(std::ostream& os, const Shape& s) { return os << s.name; }

// The bytes of a line of `form` that opens with `text` (which holds no CR,
// LF or 0 byte); `read` is what reading them gives. No line opens with a
// line feed, which would join a lone CR before it.
std::string written(Form form, const std::string& text, std::string& read) {
    const std::string half = text.substr(0, text.size() / 2), rest = text.substr(text.size() / 2);
    switch (form) {
        case Form::crlf: read = text; return text + "\r\n";
        case Form::lone_cr: read = text; return text + "\r";
        case Form::zero_byte: read = text; return half + '\0' + rest + "\r\n";
        case Form::lf_inside: read = text + "y\nx"; return read + "\r\n";
        case Form::cr_after_lf: read = text + "y\n\rx"; return read + "\r\n";
        case Form::no_end: read = text; return text;
    }
    return {};
}

GroupText build(const Shape& s) {
    std::mt19937 random(7);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    GroupText g;
    std::size_t line_number = 0;
    // The least held line text that leaves less than 2 % of the budget.
    const std::size_t budget_left_at = s.budget - (s.budget + 49) / 50 + 1;
    for (std::size_t m = 0; m < s.messages; ++m) {
        const bool killed = s.killed_every && m % s.killed_every == s.killed_every - 1;
        const std::size_t lines = 1 + below(s.longest);
        const std::size_t kill_at = below(lines);
        std::string kept;
        std::size_t held_lines = 0, held_bytes = 0, spill = 0;
        for (std::size_t i = 0; i < lines; ++i) {
            const bool last = i + 1 == lines, last_of_file = last && m + 1 == s.messages;
            std::string text(below(s.line_text + 1), 'a');
            for (char& c : text) c = static_cast<char>('a' + below(26));
            if (killed && i == kill_at) text += "KILL";
            if (last) text = "." + text;
            ++line_number;
            Form form = Form::crlf;
            if (last_of_file && s.last_line_unended)
                form = Form::no_end;
            else if (s.odd_every && line_number % s.odd_every == 0)
                form = static_cast<Form>(1 + line_number / s.odd_every % 4);
            std::string read;
            g.bytes += written(form, text, read);
            if (killed && i >= kill_at) continue;
            kept += read + "\r\n";
            ++held_lines;
            held_bytes += read.size();
            if (held_lines == WorkFileSink::buffer_slots || held_bytes >= budget_left_at) {
                if (spill == 0) spill = i + 1;
                held_lines = held_bytes = 0;
            }
        }
        g.first_spill.push_back(spill);
        if (!killed) g.expected += kept + "\r\n";
    }
    return g;
}

// Notes, after the work file's sink has taken each line, whether the
// message has gone to the spill file.
class SpillProbe final : public siftweed::ScanSink {
public:
    explicit SpillProbe(const std::string& spill_host) : spill_host_(spill_host) {}
    void message_line(const dos::Line&) override { note(); }
    void message_end(const siftweed::MessageEnd&) override {
        first_spill.push_back(spill_at_);
        line_ = spill_at_ = 0;
    }
    std::vector<std::size_t> first_spill;

private:
    void note() {
        ++line_;
        if (spill_at_ == 0 && !spill_host_.empty()) spill_at_ = line_;
    }
    const std::string& spill_host_;
    std::size_t line_ = 0;
    std::size_t spill_at_ = 0;
};

// The shape's group file scanned into the work file, or into one that goes
// nowhere.
class KeptMessages : public ::testing::TestWithParam<Shape> {
protected:
    struct Scanned {
        std::vector<std::size_t> first_spill;  // the line at which each message first spilled (0: never)
        std::int64_t printed = 0;              // bytes the work file was given
        bool spill_file_named = false;         // a spill file was still named when the scan ended
    };

    KeptMessages() { dir_.write("group.dlu", group_.bytes); }

    Scanned scan(bool goes_nowhere) {
        dos::DosFileSystem fs({{'C', dir_.path().string()}}, dir_.path().string());
        dos::Channels files(fs);
        const auto screen = dos::Console::for_test("");
        files.open_input(siftweed::channel::group_file, "group.dlu");
        if (goes_nowhere)
            files.open_nowhere(siftweed::channel::work_file, siftweed::work_file_name);
        else
            files.open_output(siftweed::channel::work_file, siftweed::work_file_name);
        siftweed::KillList global;
        global.entries.push_back({"KILL", 0, {}});
        Scanned out;
        {
            std::string spill_host;
            siftweed::HeldMessage held;
            WorkFileSink work({*screen, files.writer(siftweed::channel::work_file), files,
                               siftweed::spill_file_name, spill_host, held, true, GetParam().budget, goes_nowhere});
            SpillProbe probe(spill_host);
            siftweed::SinkChain<WorkFileSink, SpillProbe> sinks(work, probe);
            siftweed::GlobalMatchers matchers;
            siftweed::Scanner(siftweed::ScanMode::message, global, nullptr, siftweed::CaseMode::exact, matchers)
                .scan(files.reader(siftweed::channel::group_file), sinks);
            out.first_spill = probe.first_spill;
            out.spill_file_named = !spill_host.empty();
            out.printed = files.writer(siftweed::channel::work_file).bytes_printed();
        }
        files.close(siftweed::channel::group_file);
        files.close(siftweed::channel::work_file);
        return out;
    }

    const GroupText group_ = build(GetParam());
    testutil::TempDir dir_;
};

TEST_P(KeptMessages, ReachTheWorkFileByteForByte) {
    const Scanned scanned = scan(/*goes_nowhere=*/false);
    EXPECT_FALSE(scanned.spill_file_named);
    const std::string got = dir_.read(siftweed::work_file_name);
    // Where the file first differs (a whole-text comparison of megabytes
    // would print too much).
    const auto first = std::mismatch(got.begin(), got.end(), group_.expected.begin(), group_.expected.end());
    EXPECT_EQ(first.first - got.begin(), static_cast<std::ptrdiff_t>(group_.expected.size()));
    EXPECT_EQ(got.size(), group_.expected.size());
    EXPECT_EQ(scanned.first_spill, group_.first_spill);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / siftweed::spill_file_name));
}

constexpr std::size_t large_budget = std::size_t{256} << 20;

// A work file that goes nowhere takes no byte, and counts as many as the
// written one would hold; nothing spills, however long a message.
TEST_P(KeptMessages, AreCountedWhenTheWorkFileGoesNowhere) {
    const Scanned scanned = scan(/*goes_nowhere=*/true);
    EXPECT_EQ(scanned.printed, static_cast<std::int64_t>(group_.expected.size()));
    EXPECT_EQ(scanned.first_spill, std::vector<std::size_t>(group_.first_spill.size(), 0));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / siftweed::work_file_name));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / siftweed::spill_file_name));
}

// Line mode: the kept lines of every form, as a written work file holds them
// and as one that goes nowhere counts them.
TEST(KeptLines, AreCountedAsWrittenWhenTheWorkFileGoesNowhere) {
    std::string bytes, expected;
    for (int i = 0; i < 600; ++i) {
        const Form form = static_cast<Form>(i % 5);  // every form but the unended one
        std::string read;
        bytes += written(form, std::string(static_cast<std::size_t>(i % 23), 'b') + (i % 7 == 3 ? "kill" : ""), read);
        if (i % 7 != 3) expected += read + "\r\n";
    }
    std::string read;
    bytes += written(Form::no_end, "bbb", read);
    expected += read + "\r\n";
    testutil::TempDir dir;
    dir.write("group.udr", bytes);
    dos::DosFileSystem fs({{'C', dir.path().string()}}, dir.path().string());
    dos::Channels files(fs);
    const auto screen = dos::Console::for_test("");
    siftweed::KillList global;
    global.entries.push_back({"KILL", 0, {}});
    auto work_file_size = [&](bool nowhere) {
        files.open_input(siftweed::channel::group_file, "group.udr");
        if (nowhere)
            files.open_nowhere(siftweed::channel::work_file, siftweed::work_file_name);
        else
            files.open_output(siftweed::channel::work_file, siftweed::work_file_name);
        std::string spill_host;
        siftweed::HeldMessage held;
        WorkFileSink work({*screen, files.writer(siftweed::channel::work_file), files, siftweed::spill_file_name,
                           spill_host, held, true, large_budget, nowhere});
        siftweed::GlobalMatchers matchers;
        siftweed::Scanner(siftweed::ScanMode::line, global, nullptr, siftweed::CaseMode::exact, matchers)
            .scan(files.reader(siftweed::channel::group_file), work);
        const std::int64_t size = files.writer(siftweed::channel::work_file).bytes_printed();
        files.close(siftweed::channel::group_file);
        files.close(siftweed::channel::work_file);
        return size;
    };
    EXPECT_EQ(work_file_size(false), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(dir.read(siftweed::work_file_name), expected);
    EXPECT_EQ(work_file_size(true), static_cast<std::int64_t>(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, KeptMessages,
    ::testing::Values(
        // Messages across many refills of the 256 KiB buffer, every line in place.
        Shape{"ManyMessagesOverRefills", 4000, 60, 80, 0, 7, large_budget, false},
        Shape{"OddLinesAmongThem", 4000, 60, 80, 5, 7, large_budget, false},
        Shape{"EveryLineOdd", 1500, 40, 60, 1, 3, large_budget, true},
        Shape{"EmptyLinesAndShortMessages", 30000, 4, 3, 11, 5, large_budget, true},
        // Messages longer than a buffer, and longer than the 1000 lines it holds.
        Shape{"LongMessagesSpillAtTheThousandthLine", 40, 3000, 200, 0, 3, large_budget, false},
        Shape{"LongMessagesWithOddLines", 40, 3000, 200, 13, 3, large_budget, true},
        // Messages whose text fills the memory budget before 1000 lines.
        Shape{"SmallBudget", 300, 300, 100, 9, 4, 4096, false},
        Shape{"TinyBudget", 300, 30, 20, 9, 4, 100, true},
        Shape{"ByteBudget", 300, 30, 20, 0, 4, 1, false}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
