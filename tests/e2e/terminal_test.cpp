// siftweed and lwsplit in a real terminal. Every test starts its own tmux
// server (a socket of its own) with a shell in a pane of a given size, types
// what a user would type, and reads back what the pane shows, glyphs and
// colours, with `capture-pane -e -p`. Drive C: is the test's temporary
// directory, as in the other end-to-end tests.
//
// Waiting is always for a condition on the pane (bounded), never for a time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "filter/run_options.h"
#include "harness.h"
#include "tmux_drive.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------------------
// What the pane shows

// Colours as the terminal numbers them (ANSI), 0 to 15, or the terminal's own.
constexpr int own_colour = -1;
constexpr int blue = 4;
constexpr int cyan = 6;
constexpr int bright_white = 15;

struct Cell {
    char32_t ch = U' ';
    int fg = own_colour;  // foreground, bold counted as bright
};

std::string trimmed(std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

// The pane as `capture-pane -e -p` gives it: rows of text with SGR codes.
class Pane {
public:
    Pane() = default;
    Pane(const std::string& capture, int width, int height)
        : width_(width), cells_(static_cast<std::size_t>(height), std::vector<Cell>(static_cast<std::size_t>(width))) {
        int fg = own_colour;
        bool bold = false;
        std::size_t row = 0, column = 0;
        const std::u32string text = decode_utf8(capture);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (c == U'\n') {
                ++row;
                column = 0;
            } else if (c == U'\x1b' && i + 1 < text.size() && text[i + 1] == U'[') {
                std::size_t end = i + 2;
                while (end < text.size() && !(text[end] >= U'@' && text[end] <= U'~')) ++end;
                if (end < text.size() && text[end] == U'm') {
                    std::string params;
                    for (std::size_t k = i + 2; k < end; ++k) params += static_cast<char>(text[k]);
                    apply_sgr(params, fg, bold);
                }
                i = end;
            } else if (c == U'\x1b') {
                ++i;  // another escape: not a cell
            } else if (row < cells_.size() && column < cells_[row].size()) {
                const int shown = bold && fg >= 0 && fg < 8 ? fg + 8 : fg;
                cells_[row][column++] = Cell{c, shown};
            } else {
                ++overflow_;  // more than the pane holds: the capture is not what it should be
            }
        }
    }

    int height() const { return static_cast<int>(cells_.size()); }
    int width() const { return width_; }
    const Cell& cell(int row, int column) const { return cells_.at(row - 1).at(column - 1); }

    // Rows 1 to height, trailing blanks removed.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& r : cells_) {
            std::string line;
            for (const Cell& c : r) line += utf8(c.ch);
            out.push_back(trimmed(line));
        }
        return out;
    }
    std::string row(int n) const { return rows().at(static_cast<std::size_t>(n - 1)); }

    std::string text() const {
        std::string out;
        int n = 0;
        for (const auto& r : rows()) {
            ++n;
            out += (n < 10 ? " " : "") + std::to_string(n) + "|" + r + "\n";
        }
        if (overflow_ > 0) out += "(and " + std::to_string(overflow_) + " characters beyond the pane)\n";
        return out;
    }

    // The index (1-based) of the first row equal to `text` from `from` on, 0 if none.
    int find_row(const std::string& text, int from = 1) const {
        const auto all = rows();
        for (int r = from; r <= height(); ++r)
            if (all[static_cast<std::size_t>(r - 1)] == text) return r;
        return 0;
    }

private:
    static void apply_sgr(const std::string& params, int& fg, bool& bold) {
        std::vector<int> codes;
        std::stringstream in(params);
        for (std::string item; std::getline(in, item, ';');) codes.push_back(item.empty() ? 0 : std::stoi(item));
        if (codes.empty()) codes.push_back(0);
        for (std::size_t k = 0; k < codes.size(); ++k) {
            const int code = codes[k];
            if (code == 0) {
                fg = own_colour;
                bold = false;
            } else if (code == 1) {
                bold = true;
            } else if (code == 22) {
                bold = false;
            } else if (code >= 30 && code <= 37) {
                fg = code - 30;
            } else if (code >= 90 && code <= 97) {
                fg = code - 90 + 8;
            } else if (code == 39) {
                fg = own_colour;
            } else if ((code == 38 || code == 48) && k + 1 < codes.size()) {
                const bool indexed = codes[k + 1] == 5;
                if (code == 38) fg = indexed && k + 2 < codes.size() && codes[k + 2] < 16 ? codes[k + 2] : 99;
                k += indexed ? 2 : 4;
            }
        }
    }

    int width_ = 0;
    std::vector<std::vector<Cell>> cells_;
    int overflow_ = 0;
};

// ---------------------------------------------------------------------------
// Expected screens: 25 rows of 80 cells, each with the colour it must show in.

const std::string full_block = "\u2588";  // code page 437 0xDB
const std::string lower_half = "\u2584";  // 0xDC
const std::string upper_half = "\u2580";  // 0xDF

class Screen {
public:
    Screen() : cells_(25, std::vector<Cell>(80)) {}

    Screen& put(int row, int column, std::string_view text, int colour) {
        for (char32_t c : decode_utf8(text)) cells_.at(row - 1).at(column++ - 1) = Cell{c, colour};
        return *this;
    }

    const Cell& cell(int row, int column) const { return cells_.at(row - 1).at(column - 1); }

    // What a terminal of `width` by `height` shows of it: the top-left part,
    // blank beyond.
    std::vector<std::string> rows(int width, int height) const {
        std::vector<std::string> out;
        for (int r = 1; r <= height; ++r) {
            std::string line;
            for (int c = 1; c <= width && r <= 25 && c <= 80; ++c) line += utf8(cell(r, c).ch);
            out.push_back(trimmed(line));
        }
        return out;
    }

private:
    std::vector<std::vector<Cell>> cells_;
};

// The status screen at the end of the group "comp.dlu" (83 bytes, one of its
// two messages killed by "BUY NOW"), then the finish banner over it.
Screen status_screen() {
    Screen s;
    for (int column = 1; column <= 80; ++column) s.put(1, column, upper_half, blue).put(23, column, lower_half, blue);
    for (int row = 1; row <= 23; ++row) s.put(row, 1, full_block, blue).put(row, 80, full_block, blue);
    s.put(3, 30, "SIFTWEED 7.2", cyan)
        .put(5, 31, "Read file name:", cyan)
        .put(7, 16, "Input file size:", cyan)
        .put(9, 10, "Read at byte position:", cyan)
        .put(10, 13, "Messages  retained:", cyan)
        .put(11, 13, "Messages discarded:", cyan);
    s.put(5, 48, "comp.dlu", bright_white)
        .put(7, 35, "83", bright_white)
        .put(9, 35, "83", bright_white)
        .put(10, 35, "1", bright_white)
        .put(11, 35, "1", bright_white)
        .put(11, 40, "BUY NOW", bright_white);
    s.put(13, 13, "Cleaning up.", cyan);
    return s;
}

Screen banner_screen() {
    Screen s = status_screen();
    for (int column = 2; column <= 79; ++column) s.put(21, column, upper_half, blue);
    s.put(22, 5, "SiftWeed has finished processing.", cyan).put(22, 40, "Press any key to enter Loftwing.", cyan);
    return s;
}

// Every visible non-blank cell of `want` shows in its colour (in the
// terminal's own colour when `colour` is off).
::testing::AssertionResult right_colours(const Pane& pane, const Screen& want, bool colour) {
    std::string faults;
    int count = 0;
    for (int r = 1; r <= std::min(pane.height(), 25); ++r) {
        for (int c = 1; c <= std::min(pane.width(), 80); ++c) {
            const Cell& w = want.cell(r, c);
            if (w.ch == U' ') continue;
            const int expected = colour ? w.fg : own_colour;
            const int shown = pane.cell(r, c).fg;
            if (shown == expected) continue;
            if (++count <= 8)
                faults += "row " + std::to_string(r) + " column " + std::to_string(c) + " '" + utf8(w.ch) +
                          "': colour " + std::to_string(shown) + ", expected " + std::to_string(expected) + "\n";
        }
    }
    if (count > 8) faults += "... " + std::to_string(count - 8) + " more\n";
    if (faults.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults;
}

// No character of the pane has a colour other than the terminal's own.
::testing::AssertionResult no_colour(const Pane& pane) {
    for (int r = 1; r <= pane.height(); ++r)
        for (int c = 1; c <= pane.width(); ++c)
            if (pane.cell(r, c).ch != U' ' && pane.cell(r, c).fg != own_colour)
                return ::testing::AssertionFailure() << "row " << r << " column " << c << " shows colour "
                                                     << pane.cell(r, c).fg;
    return ::testing::AssertionSuccess();
}

// The help text as the program holds it, one row a line.
const std::vector<std::string> help_lines(std::begin(siftweed::help_text), std::end(siftweed::help_text));

// ---------------------------------------------------------------------------
// A terminal: a tmux pane running a shell on drive C:

const std::string prompt = "sw$";
// A command typed after the programs have ended, and what it prints.
const std::string follow_up = "echo after-$((6*7))";
const std::string follow_up_output = "after-42";

// The rows shown are the rows wanted; else names the rows that differ.
::testing::AssertionResult same_rows(const std::vector<std::string>& shown, const std::vector<std::string>& want) {
    std::string faults;
    for (std::size_t r = 0; r < std::max(shown.size(), want.size()); ++r) {
        const std::string s = r < shown.size() ? shown[r] : "";
        const std::string w = r < want.size() ? want[r] : "";
        if (s != w) faults += "row " + std::to_string(r + 1) + " shows \"" + s + "\"\n   expected \"" + w + "\"\n";
    }
    if (faults.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults;
}

std::vector<std::string> padded(std::vector<std::string> rows, int height) {
    rows.resize(static_cast<std::size_t>(height));
    return rows;
}

// The closing summary of a run that killed something, on standard error
// ("siftweed: killed ... (swundo show RUN)", wrapped where the pane is
// narrow), taken out of the rows up to the row that begins with `next`; the
// rows below move up and blank rows fill the end. Rows without it stay.
std::vector<std::string> without_summary(std::vector<std::string> rows, const std::string& next) {
    const auto from = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("siftweed: killed ", 0) == 0; });
    const auto to = std::find_if(from, rows.end(), [&](const std::string& r) { return r.rfind(next, 0) == 0; });
    if (from == rows.end() || to == rows.end()) return rows;
    std::string summary;
    for (auto r = from; r != to; ++r) summary += *r;
    if (summary.find("(swundo show ") == std::string::npos) return rows;
    const auto taken = to - from;
    rows.erase(from, to);
    rows.insert(rows.end(), static_cast<std::size_t>(taken), "");
    return rows;
}

class TerminalTest : public TmuxDrive {
protected:
    TerminalTest() : TmuxDrive("sw-") {}

    // A news directory C:\NEWS with one group file, the reader's directory
    // C:\LW named by "siftweed.rbo", and a READER.EXE script there that says
    // where it runs and what it was given.
    void make_news_drive() const {
        write("NEWS/comp.dlu", crlf({"From: ann", "Subject: hello", "", "Hi all.", ".", "From: bob",
                                    "Subject: BUY NOW", "", "Cheap.", "."}));
        write("NEWS/siftweed.grp", crlf({"comp.dlu"}));
        write("NEWS/siftweed.dat", crlf({"BUY NOW"}));
        write("NEWS/siftweed.rbo", crlf({"C:\\LW"}));
        write("NEWS/kill.chn", crlf({"NEWS", "GROUPS"}));
        write("LW/READER.EXE", "#!/bin/sh\necho \"READER.EXE in $(basename \"$(pwd -P)\"), tail [$*]\"\n");
        fs::permissions(path("LW/READER.EXE"), fs::perms::owner_all);
    }

    // Opens the terminal with a shell in C:\<cwd> and waits for its prompt.
    void open_terminal(int width, int height, const std::string& cwd) {
        width_ = width;
        height_ = height;
        const std::string shell = "exec env -u NO_COLOR PATH='" + path(".bin").string() +
                                  ":/usr/bin:/bin' DOS_DRIVE_C='" + root_.string() + "' SIFTWEED_STATE_DIR='" +
                                  state_dir().string() + "' PS1='" + prompt + " ' ENV= sh";
        const CommandOutput started = tmux({"new-session", "-d", "-s", "sw", "-x", std::to_string(width), "-y",
                                     std::to_string(height), "-c", path(cwd).string(), shell});
        ASSERT_EQ(started.status, 0) << "tmux new-session: " << started.text;
        started_ = true;
        const Pane pane = wait_for([](const Pane& p) { return p.row(1) == prompt; });
        ASSERT_EQ(pane.row(1), prompt) << "no shell prompt:\n" << pane.text();
    }

    void type(const std::string& line) const {
        tmux({"send-keys", "-t", "sw", "-l", line});
        tmux({"send-keys", "-t", "sw", "Enter"});
    }
    void press(const std::string& key) const { tmux({"send-keys", "-t", "sw", key}); }

    Pane capture() const {
        return Pane(tmux({"capture-pane", "-t", "sw", "-e", "-p"}).text, width_, height_);
    }

    // Captures until the pane satisfies `ready`, for at most `bound`; gives
    // the last capture.
    Pane wait_for(const std::function<bool(const Pane&)>& ready,
                  std::chrono::steady_clock::duration bound = std::chrono::seconds(20)) const {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        Pane pane = capture();
        while (!ready(pane) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pane = capture();
        }
        return pane;
    }

    Pane wait_for_rows(const std::vector<std::string>& rows) const {
        return wait_for([&](const Pane& p) { return p.rows() == rows; });
    }

    // The shell is back when the last row in use is its prompt.
    static bool at_prompt(const Pane& pane) {
        const auto rows = pane.rows();
        for (auto r = rows.rbegin(); r != rows.rend(); ++r)
            if (!r->empty()) return *r == prompt;
        return false;
    }

    // Types the follow-up command at the prompt and checks that the terminal
    // echoes it and shows its output below: line input works again.
    void expect_usable() const {
        type(follow_up);
        const std::vector<std::string> tail{prompt + " " + follow_up, follow_up_output, prompt};
        const auto last_rows = [&](const Pane& p) {
            std::vector<std::string> rows = p.rows();
            while (!rows.empty() && rows.back().empty()) rows.pop_back();
            if (rows.size() > tail.size()) rows.erase(rows.begin(), rows.end() - static_cast<long>(tail.size()));
            return rows;
        };
        const Pane pane = wait_for([&](const Pane& p) { return last_rows(p) == tail; });
        EXPECT_TRUE(same_rows(last_rows(pane), tail)) << "the command typed after the run:\n" << pane.text();
        EXPECT_EQ(tmux({"display-message", "-p", "-t", "sw", "#{cursor_flag}"}).text, "1\n") << "cursor hidden";
    }

    // Answers "Hit any key to return to system": keys typed during its pause
    // are dropped, so the key is pressed again until the shell is back with
    // `status_line`.
    Pane confirm(const std::string& status_line) const {
        const auto ended = [&](const Pane& p) { return at_prompt(p) && p.find_row(status_line) != 0; };
        Pane pane = capture();
        for (int tries = 0; tries < 20 && !ended(pane); ++tries) {
            press("x");
            pane = wait_for(ended, std::chrono::seconds(1));
        }
        return pane;
    }

    int width_ = 80;
    int height_ = 25;
};

// ---------------------------------------------------------------------------
// The status screen, the finish banner and the hand-back, at several sizes

struct ScreenCase {
    std::string name;
    int width;
    int height;
    std::string environment;  // typed in front of the command
    bool colour;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class TerminalScreen : public TerminalTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(TerminalScreen, ShowsTheStatusScreenWaitsForAKeyAndHandsBackToTheReader) {
    const ScreenCase& tc = GetParam();
    make_news_drive();
    open_terminal(tc.width, tc.height, "NEWS");
    if (HasFatalFailure()) return;

    type(tc.environment + "siftweed -hist");
    const Screen banner = banner_screen();
    const std::vector<std::string> want = banner.rows(tc.width, tc.height);
    Pane pane = wait_for_rows(want);
    ASSERT_TRUE(same_rows(pane.rows(), want)) << "the finish banner waiting for its key:\n" << pane.text();
    EXPECT_TRUE(right_colours(pane, banner, tc.colour)) << pane.text();

    press("x");
    const std::vector<std::string> back =
        padded({"Returning to Loftwing...", "READER.EXE in LW, tail [-hist]", prompt}, tc.height);
    // Between the two, the summary of what the run killed.
    const auto shown = [](const Pane& p) { return without_summary(p.rows(), "READER.EXE in "); };
    pane = wait_for([&](const Pane& p) { return shown(p) == back; });
    ASSERT_TRUE(same_rows(shown(pane), back)) << "after the key:\n" << pane.text();
    EXPECT_EQ(pane.row(2).rfind("siftweed: killed 1 message in 1 group file (swundo show ", 0), 0u) << pane.text();
    EXPECT_EQ(pane.cell(1, 1).fg, tc.colour ? cyan : own_colour) << "colour of \"Returning to Loftwing...\"";
    expect_usable();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalScreen,
                         ::testing::Values(ScreenCase{"Standard80x25", 80, 25, "", true},
                                           ScreenCase{"Larger100x30", 100, 30, "", true},
                                           ScreenCase{"Smaller60x20", 60, 20, "", true},
                                           ScreenCase{"NoColor", 80, 25, "NO_COLOR=1 ", false}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Output before any screen is drawn: plain lines at the terminal's cursor

struct StreamCase {
    std::string name;
    std::map<std::string, std::string> files;
    std::string command;
    std::vector<std::string> lines;  // what appears below the typed command
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class TerminalStream : public TerminalTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(TerminalStream, PrintsPlainLinesBelowTheCommand) {
    const StreamCase& tc = GetParam();
    for (const auto& [name, bytes] : tc.files) write(name, bytes);
    open_terminal(80, 25, "");
    if (HasFatalFailure()) return;

    const std::string command = tc.command + "; echo status $?";
    type(command);
    std::vector<std::string> want{prompt + " " + command};
    want.insert(want.end(), tc.lines.begin(), tc.lines.end());
    want.push_back(prompt);
    want = padded(want, 25);
    const Pane pane = wait_for_rows(want);
    ASSERT_TRUE(same_rows(pane.rows(), want)) << pane.text();
    EXPECT_TRUE(no_colour(pane));
    expect_usable();
}

std::vector<std::string> with_status(std::vector<std::string> lines) {
    lines.push_back("status 0");
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, TerminalStream,
    ::testing::Values(StreamCase{"SiftweedHelp", {}, "siftweed help", with_status(help_lines)},
                      StreamCase{"LwsplitProgress",
                                 {{"lwsplit.out", ""}, {"msgs.txt", crlf({"a", ".", "b", "."})}},
                                 "lwsplit msgs.txt",
                                 with_status({"Reading MSGS.TXT...", "MSGS.001 created.", "MSGS.002 created."})},
                      StreamCase{"LwsplitWithoutProbeFile",
                                 {{"msgs.txt", crlf({"a", ".", "b", "."})}},
                                 "lwsplit msgs.txt",
                                 with_status({})}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A terminal that cannot draw, and the keyboard break

class TerminalRun : public TerminalTest {};

// TERM=dumb: nothing is drawn while the program runs (the typed command stays
// on row 1, no screen is cleared); the screen is written as plain lines at the
// end, without colour.
TEST_F(TerminalRun, DumbTerminalGetsTheScreenAsPlainLinesAtTheEnd) {
    make_news_drive();
    open_terminal(80, 30, "NEWS");
    if (HasFatalFailure()) return;

    const std::string command = "TERM=dumb siftweed -lw; echo status $?";
    type(command);
    std::vector<std::string> want{prompt + " " + command};
    const std::vector<std::string> screen = status_screen().rows(80, 23);
    want.insert(want.end(), screen.begin(), screen.end());
    want.push_back("status 0");
    want.push_back(prompt);
    want = padded(want, 30);
    const auto shown = [](const Pane& p) { return without_summary(p.rows(), "status 0"); };
    const Pane pane = wait_for([&](const Pane& p) { return shown(p) == want; });
    ASSERT_TRUE(same_rows(shown(pane), want)) << pane.text();
    EXPECT_TRUE(no_colour(pane));
    expect_usable();
}

// Ctrl+C at the finish banner is the keyboard break, not a key: "*Break*" at
// the cursor, then the confirmation, which takes a key; the exit status is
// 130 and the reader is not started.
TEST_F(TerminalRun, CtrlCAtTheKeyWaitBreaksAndEndsWithStatus130) {
    make_news_drive();
    open_terminal(80, 25, "NEWS");
    if (HasFatalFailure()) return;

    type("siftweed; echo status $?");
    const std::vector<std::string> banner = banner_screen().rows(80, 25);
    Pane pane = wait_for_rows(banner);
    ASSERT_TRUE(same_rows(pane.rows(), banner)) << pane.text();

    press("C-c");
    const std::string question = "Hit any key to return to system";
    pane = wait_for([&](const Pane& p) { return p.find_row(question) != 0; });
    const int at = pane.find_row(question);
    ASSERT_NE(at, 0) << pane.text();
    EXPECT_EQ(pane.row(at - 1).rfind("*Break*", 0), 0u) << pane.text();

    pane = confirm("status 130");
    ASSERT_NE(pane.find_row("status 130"), 0) << pane.text();
    EXPECT_EQ(pane.row(pane.find_row("status 130") + 1), prompt) << pane.text();
    for (const auto& row : pane.rows()) EXPECT_EQ(row.find("READER.EXE"), std::string::npos) << pane.text();
    expect_usable();
}

// No READER.EXE in the reader's directory: after the key, the fatal error
// report below "Returning to Loftwing...", the confirmation, and status 1.
TEST_F(TerminalRun, MissingReaderGivesTheFatalReportAndEndsWithStatus1) {
    make_news_drive();
    fs::remove(path("LW/READER.EXE"));
    open_terminal(80, 25, "NEWS");
    if (HasFatalFailure()) return;

    type("siftweed; echo status $?");
    const std::vector<std::string> banner = banner_screen().rows(80, 25);
    Pane pane = wait_for_rows(banner);
    ASSERT_TRUE(same_rows(pane.rows(), banner)) << pane.text();

    press("x");
    const std::regex report("File not found in line 0 of module SIFTWEED at address [0-9A-F]{4}:[0-9A-F]{4}");
    const auto shown = [&](const Pane& p) {
        std::vector<std::string> rows = p.rows();
        if (std::regex_match(rows[2], report)) rows[2] = "<report>";
        return rows;
    };
    const std::vector<std::string> want =
        padded({"Returning to Loftwing...", "", "<report>", "", "Hit any key to return to system"}, 25);
    pane = wait_for([&](const Pane& p) { return shown(p) == want; });
    ASSERT_TRUE(same_rows(shown(pane), want)) << pane.text();

    pane = confirm("status 1");
    std::vector<std::string> top = shown(pane);
    top.resize(5);
    EXPECT_TRUE(same_rows(top, std::vector<std::string>(want.begin(), want.begin() + 5))) << pane.text();
    // Between the confirmation and the status, the words on standard error:
    // why the reader did not start, and where the log is.
    const int status_row = pane.find_row("status 1");
    ASSERT_NE(status_row, 0) << pane.text();
    std::string words;
    for (int r = 6; r < status_row; ++r) words += pane.row(r);
    EXPECT_NE(words.find("siftweed: the reader READER.EXE in C:\\LW"), std::string::npos) << pane.text();
    EXPECT_NE(words.find("could not be started: File not found (error 53)"), std::string::npos) << pane.text();
    EXPECT_NE(words.find("siftweed: every event of this run is in"), std::string::npos) << pane.text();
    EXPECT_EQ(pane.row(status_row + 1), prompt) << pane.text();
    expect_usable();
}

}  // namespace
}  // namespace e2e
