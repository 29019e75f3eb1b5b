// The console facade: keys from a string and from redirected standard input,
// the dump at every finish when standard output is no terminal, the mirror
// on a terminal (plain stream before the first clear, differences at absolute
// positions after it, colours), and the decoding of keys a terminal sends.
#include "console/console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "errors/control.h"
#include "console/keyboard.h"
#include "temp_dir.h"

namespace {

using dos::Console;

// Names the cases of a parameterized suite by their own `name`, whatever the case type. GoogleTest
// accepts letters, digits and underscores there, so the tables below write their names that way.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------- a console never shown

TEST(Headless, KeepsTheModelShowsNothingAndNoKeyComes) {
    auto console = Console::headless();
    EXPECT_FALSE(console->output_is_terminal());
    EXPECT_FALSE(console->input_is_terminal());
    // Output is captured around finish, since that is where a console whose output is redirected
    // writes its dump; this one must write nothing.
    testing::internal::CaptureStdout();
    console->cls();
    console->print("report");
    console->line_end();
    console->finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Cells are counted from 1, so the first letter of "report" is at row 1, column 1.
    EXPECT_EQ(console->model().cell(1, 1).ch, 'r');
    EXPECT_THROW(console->poll_key(), dos::NormalEnd);
}

// ---------------------------------------------------------------- keys of a test console

TEST(TestKeys, EachByteIsOneKeyThenTheKeyboardIsExhausted) {
    // The length is given because a string made from the bare literal would stop at the 0 byte,
    // which has to arrive as a key of its own.
    auto console = Console::for_test(std::string("a\0", 2));
    EXPECT_EQ(console->poll_key(), "a");
    EXPECT_EQ(console->poll_key(), std::string(1, '\0'));
    EXPECT_THROW(console->poll_key(), dos::NormalEnd);
}

TEST(TestKeys, WaitTakesExactlyOneKey) {
    auto console = Console::for_test("ab");
    // Takes the "a", so the next poll gives "b". With no key left, the second wait throws
    // NormalEnd instead of blocking for ever.
    console->wait_key();
    EXPECT_EQ(console->poll_key(), "b");
    EXPECT_THROW(console->wait_key(), dos::NormalEnd);
}

TEST(TestKeys, DiscardLeavesInputThatIsNoTerminal) {
    auto console = Console::for_test("k");
    console->discard_keys();
    EXPECT_EQ(console->poll_key(), "k");
}

TEST(TestKeys, PendingBreakComesBeforeAnyKey) {
    // Has to come before the signal is raised: without a handler SIGINT would end the test
    // program.
    dos::install_break_handler();
    auto console = Console::for_test("k");
    std::raise(SIGINT);
    EXPECT_THROW(console->poll_key(), dos::KeyboardBreak);
    // Leaves no break pending for the next poll or for later tests. That poll still gives "k", so
    // the break used up no key.
    dos::forget_break();
    EXPECT_EQ(console->poll_key(), "k");
}

TEST(TestKeys, ConsoleHasNoTerminalAndPrintsIntoTheModel) {
    auto console = Console::for_test("");
    EXPECT_FALSE(console->output_is_terminal());
    EXPECT_FALSE(console->input_is_terminal());
    console->print("a");
    // A number prints with a place for its sign in front and a blank behind, here " 7 ". The dump
    // shows "a 7", without the blanks at the end of the row.
    console->print_number(std::int64_t{7});
    console->line_end();
    console->finish();
    EXPECT_EQ(console->model().dump(), "a 7\n");
}

// ---------------------------------------------------------------- redirected standard streams

// Points a file descriptor of this process at a file for the lifetime of the
// object.
class Redirect {
public:
    // The old target is duplicated first so that it can be put back. Flushing all streams before
    // the switch sends text still in their buffers to where it belonged and not into the file.
    // Afterwards `fd` itself refers to the file, so the descriptor from open can be closed.
    Redirect(int fd, const std::string& path, int flags) : fd_(fd), saved_(::dup(fd)) {
        std::fflush(nullptr);
        const int file = ::open(path.c_str(), flags, 0644);
        ::dup2(file, fd);
        ::close(file);
    }
    // Text meant for the file must have reached the descriptor by now, since nothing is flushed
    // here before the old target returns.
    ~Redirect() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    int fd_;
    int saved_;
};

// Results are collected inside the block and checked after it, because standard output is the file
// until then and a failure message would end up in the dump.
TEST(RedirectedStreams, KeysAreInputBytesAndEveryFinishWritesTheDump) {
    testutil::TempDir dir;
    dir.write("keys", "xy");
    // The flags start at the opposite of what is expected, so a value that was never set fails the
    // checks.
    bool output_terminal = true, input_terminal = true, exhausted = false;
    std::string keys, written_while_running;
    {
        Redirect in(0, dir.file("keys"), O_RDONLY);
        Redirect out(1, dir.file("screen"), O_WRONLY | O_CREAT | O_TRUNC);
        // Declared after both redirections, so it finds the files when it starts and is destroyed
        // before the real streams are back.
        Console console;
        output_terminal = console.output_is_terminal();
        input_terminal = console.input_is_terminal();
        console.cls();
        console.print("Returning");
        console.line_end();
        console.refresh_now();
        keys += console.poll_key();
        keys += console.poll_key();
        try {
            console.poll_key();
        } catch (const dos::NormalEnd&) {
            exhausted = true;
        }
        // Read before the first finish, to show that neither refresh_now nor asking for keys
        // writes anything when the output is a file.
        written_while_running = dir.read("screen");
        console.finish();
        console.finish();  // as before a failed start of another program and at the end
    }
    EXPECT_FALSE(output_terminal);
    EXPECT_FALSE(input_terminal);
    EXPECT_EQ(keys, "xy");
    EXPECT_TRUE(exhausted);
    EXPECT_EQ(written_while_running, "");
    EXPECT_EQ(dir.read("screen"), "Returning\nReturning\n");
}

// ---------------------------------------------------------------- the terminal mirror

// A console on a terminal that is a string: what it sent since the last look.
struct Mirror {
    // The console keeps writing into this object's own string, so a Mirror must stay where it was
    // made.
    explicit Mirror(bool colour = false) : console(Console::for_test_with_terminal(sent, colour)) {}
    // Empties the string as it hands it over, so each look shows just what was sent since the one
    // before.
    std::string take() { return std::exchange(sent, std::string()); }
    // Changes to the screen may wait until a refresh, so one is forced before looking. Tests that
    // end with finish use take instead, because finish sends what is outstanding itself.
    std::string drawn() {
        console->refresh_now();
        return take();
    }

    std::string sent;  // before the console, which writes into it
    std::unique_ptr<Console> console;
};

// `print` is a plain function pointer, which the lambdas in the table convert to because they
// capture nothing.
struct StreamCase {
    const char* name;
    void (*print)(Console&);
    const char* sent;
};

std::ostream& operator<<(std::ostream& os, const StreamCase& c) { return os << c.name; }

class StreamBeforeFirstClear : public testing::TestWithParam<StreamCase> {};

// Colour is on in every case, so the cases that never change it also show that no colour code is
// sent without need.
TEST_P(StreamBeforeFirstClear, IsWhatIsPrintedAtTheTerminalCursor) {
    const StreamCase& c = GetParam();
    Mirror m(true);
    c.print(*m.console);
    EXPECT_EQ(m.drawn(), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamBeforeFirstClear,
    testing::Values(
        StreamCase{"lines",
                   [](Console& c) {
                       c.print("Hello");
                       c.line_end();
                       c.print("World");
                   },
                   "Hello\r\nWorld"},
        StreamCase{"numbers",
                   [](Console& c) {
                       // The 3 prints as " 3 " and the -1 as "-1 ", the minus taking the place of
                       // the leading blank; together they make " 3 -1 ".
                       c.print_number(dos::Single{3});
                       c.print_number(std::int64_t{-1});
                   },
                   " 3 -1 "},
        StreamCase{"item_that_does_not_fit_starts_a_line",
                   [](Console& c) {
                       // 75 + 8 = 83 characters do not fit in the 80 columns of a row, so the
                       // second item moves to the next line whole instead of being split.
                       c.print(std::string(75, 'x'));
                       c.print("abcdefgh");
                   },
                   "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\nabcdefgh"},
        StreamCase{"cursor_placement_sends_nothing",
                   [](Console& c) {
                       // Before the first clear the output is a stream from wherever the
                       // terminal's cursor stood, so a screen position has no meaning there and
                       // none is sent.
                       c.locate(5, 5);
                       c.print("a");
                   },
                   "a"},
        StreamCase{"code_page_437_as_glyphs", [](Console& c) { c.print("\xDB\x01"); },
                   "\xE2\x96\x88\xE2\x98\xBA"},
        StreamCase{"colours_and_back_to_the_terminal_default",
                   [](Console& c) {
                       // Colour 14 becomes the bright yellow 93. Going back to 7 sends a plain
                       // reset, which gives the user's own default colour rather than a fixed
                       // grey.
                       c.color(14);
                       c.print("a");
                       c.color(7);
                       c.print("b");
                   },
                   "\x1b[0;93ma\x1b[0mb"},
        StreamCase{"blinking", [](Console& c) {
                       // 20 is 16 + 4: the 16 asks for blinking, attribute 5, and the 4 is red,
                       // attribute 31. No background is sent before the first clear.
                       c.color(20);
                       c.print("a");
                   },
                   "\x1b[0;5;31ma"}),
    case_name<StreamCase>);

// The first finish ends the open line and shows the cursor. The second finds the line ended
// already and sends the cursor code alone.
TEST(StreamBeforeFirstClear, FinishEndsTheLineOnce) {
    Mirror m;
    m.console->print("Hello");
    m.console->finish();
    EXPECT_EQ(m.take(), "Hello\r\n\x1b[?25h");
    m.console->finish();
    EXPECT_EQ(m.take(), "\x1b[?25h");
}

TEST(ScreenAfterClear, SendsOnlyTheDifferences) {
    Mirror m;
    m.console->print("help");
    m.console->line_end();
    m.console->cls();
    m.console->locate(5, 10);
    m.console->print("abc");
    // The stream so far, then the terminal cleared and the screen drawn.
    EXPECT_EQ(m.drawn(), "help\r\n\x1b[H\x1b[2J\x1b[5;10Habc");
    // Of "abc" at columns 10 to 12 just the b changes, so one position and one letter are sent.
    m.console->locate(5, 11);
    m.console->print("X");
    EXPECT_EQ(m.drawn(), "\x1b[5;11HX");
    // Nothing has changed since the last look, so not even the cursor position is repeated.
    EXPECT_EQ(m.drawn(), "");
    // Moving the cursor is a change by itself. The text printed next then needs no position,
    // because the terminal's cursor is already there.
    m.console->locate(2, 1);
    EXPECT_EQ(m.drawn(), "\x1b[2;1H");
    m.console->print("ab");
    EXPECT_EQ(m.drawn(), "ab");
    // Rewriting a cell with what it shows sends nothing for it.
    m.console->locate(2, 1);
    m.console->print("aZ");
    m.console->locate(2, 1);
    // The "a" is unchanged, so drawing starts at column 2 with the Z. The cursor belongs at column
    // 1 of the same row, which a carriage return reaches without a full position.
    EXPECT_EQ(m.drawn(), "\x1b[2;2HZ\r");
}

TEST(ScreenAfterClear, ScrollingRedrawsTheMovedRows) {
    Mirror m;
    m.console->cls();
    m.console->locate(24, 1);
    m.console->print("bottom");
    // The result is thrown away: this look merely brings the terminal up to date, so that the next
    // one shows the effect of the scroll alone.
    m.drawn();
    m.console->line_end();
    // The terminal is not told to scroll. The text that moved up is written on row 23, and its old
    // place on row 24 is covered with six blanks, one for each letter of "bottom".
    EXPECT_EQ(m.drawn(), "\x1b[23;1Hbottom\x1b[24;1H      \r");
}

TEST(ScreenAfterClear, FinishPutsTheCursorBelowTheScreenAndDrawingGoesOn) {
    Mirror m;
    m.console->cls();
    m.console->locate(3, 1);
    m.console->print("a");
    m.console->locate(1, 1);
    m.console->finish();
    // Row 3 is the lowest with text, so the cursor ends on row 4, although the model's own cursor
    // was at row 1. The terminal still shows the screen, so the later "b" goes out as a plain
    // difference.
    EXPECT_EQ(m.take(), "\x1b[H\x1b[2J\x1b[3;1Ha\x1b[1;1H\x1b[4;1H\x1b[?25h");
    m.console->locate(3, 2);
    m.console->print("b");
    EXPECT_EQ(m.drawn(), "\x1b[3;2Hb");
}

// With text on row 25 the cursor can go below it only by a line end, which can scroll the
// terminal. What it shows is then no longer certain, so the next drawing clears it and sends
// everything again.
TEST(ScreenAfterClear, FinishBelowRowTwentyFiveRedrawsAfterwardsInFull) {
    Mirror m;
    m.console->cls();
    m.console->locate(25, 1);
    m.console->print("status");
    m.console->finish();
    EXPECT_EQ(m.take(), "\x1b[H\x1b[2J\x1b[25;1Hstatus\r\n\x1b[?25h");
    m.console->locate(1, 1);
    EXPECT_EQ(m.drawn(), "\x1b[H\x1b[2J\x1b[25;1Hstatus\x1b[1;1H");
}

struct ColourCase {
    const char* name;
    int colour;
    const char* escape;
};

std::ostream& operator<<(std::ostream& os, const ColourCase& c) { return os << c.name; }

class ScreenColour : public testing::TestWithParam<ColourCase> {};

TEST_P(ScreenColour, MapsThePcColourOntoAnsi) {
    const ColourCase& c = GetParam();
    Mirror m(true);
    // The clear matters to the result: from then on the black background 40 is sent along with the
    // foreground.
    m.console->cls();
    m.console->color(c.colour);
    m.console->locate(3, 3);
    m.console->print("x");
    // The attributes in force where the x is written.
    const std::string sent = m.drawn();
    const std::size_t x = sent.find('x');
    ASSERT_NE(x, std::string::npos);
    // Searches backwards from the x for the nearest attribute code, since others may have been
    // sent earlier.
    const std::size_t sgr = sent.rfind("\x1b[0", x);
    ASSERT_NE(sgr, std::string::npos);
    // The length runs from the escape byte through the closing m. For "\x1b[0;34;40m" the m is 9
    // bytes after the start, which gives 10 bytes.
    EXPECT_EQ(sent.substr(sgr, sent.find('m', sgr) + 1 - sgr), c.escape);
}

// The PC and ANSI number their colours with red and blue exchanged: 1 is 34 and 4 is 31, while 2
// stays green as 32. Colours 8 to 15 are the bright ones from 90 on, so 14 = 8 + 6 is 93. From 16
// on the colour blinks: 17 = 16 + 1 is blinking blue. Here 7 is sent as 37, unlike in the stream
// before the first clear.
INSTANTIATE_TEST_SUITE_P(
    Colours, ScreenColour,
    testing::Values(ColourCase{"black", 0, "\x1b[0;30;40m"}, ColourCase{"blue", 1, "\x1b[0;34;40m"},
                    ColourCase{"green", 2, "\x1b[0;32;40m"}, ColourCase{"cyan", 3, "\x1b[0;36;40m"},
                    ColourCase{"red", 4, "\x1b[0;31;40m"}, ColourCase{"magenta", 5, "\x1b[0;35;40m"},
                    ColourCase{"brown", 6, "\x1b[0;33;40m"}, ColourCase{"light_grey", 7, "\x1b[0;37;40m"},
                    ColourCase{"dark_grey", 8, "\x1b[0;90;40m"}, ColourCase{"light_blue", 9, "\x1b[0;94;40m"},
                    ColourCase{"light_green", 10, "\x1b[0;92;40m"}, ColourCase{"light_cyan", 11, "\x1b[0;96;40m"},
                    ColourCase{"light_red", 12, "\x1b[0;91;40m"}, ColourCase{"light_magenta", 13, "\x1b[0;95;40m"},
                    ColourCase{"yellow", 14, "\x1b[0;93;40m"}, ColourCase{"bright_white", 15, "\x1b[0;97;40m"},
                    ColourCase{"blinking_blue", 17, "\x1b[0;5;34;40m"},
                    ColourCase{"blinking_bright_white", 31, "\x1b[0;5;97;40m"}),
    case_name<ColourCase>);

// Sets a colour both before and after the clear, as the two stages draw differently. Finding the
// "b" shows that the missing codes are not due to missing output.
TEST(ScreenColour, WithoutColourNoColourCodesAreSent) {
    Mirror m(false);
    m.console->color(14);
    m.console->print("a");
    m.console->cls();
    m.console->color(17);
    m.console->print("b");
    m.console->finish();
    const std::string sent = m.take();
    EXPECT_EQ(sent.find("\x1b[0;"), std::string::npos) << sent;
    EXPECT_NE(sent.find('b'), std::string::npos);
}

// ---------------------------------------------------------------- keys from a terminal

struct KeyCase {
    const char* name;
    std::string bytes;
    // True when no more bytes will follow, so an unfinished sequence has to be settled now instead
    // of waited for.
    bool complete;
    // How many bytes the key took from the front; 0 means that more bytes are needed to decide.
    std::size_t used;
    // Empty together with a `used` above 0 means that the bytes were dropped without giving a key.
    std::string key;
};

std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.name; }

class TerminalKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeys, DecodeToPcKeys) {
    const KeyCase& c = GetParam();
    // Starts with a text no case expects, so a dropped sequence passes only if decode_key really
    // empties the key. When it asks for more bytes, the key is not looked at.
    std::string key = "unchanged";
    EXPECT_EQ(dos::decode_key(c.bytes, c.complete, key), c.used);
    if (c.used != 0) {
        EXPECT_EQ(key, c.key);
    }
}

// Keys without a character are two bytes, a 0 and then the scan code. The braces build the string
// from both characters, so the 0 does not end it.
std::string scan(char code) { return std::string{'\0', code}; }

// A lone escape byte may be the Escape key or the start of a sequence: it uses 0 bytes while more
// can come and is the key itself once the input is complete. Bytes after a finished key stay for
// the next call, as the x after page down, where 4 of 5 bytes are used. UTF-8 letters turn into
// their code page 437 byte, C3 A9 into 82, and one without such a byte is dropped whole.
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalKeys,
    testing::Values(
        KeyCase{"letter", "ab", false, 1, "a"}, KeyCase{"enter", "\r", false, 1, "\r"},
        KeyCase{"backspace", "\x7f", false, 1, "\b"},
        KeyCase{"arrow_up", "\x1b[A", false, 3, scan(0x48)},
        KeyCase{"arrow_down_application_mode", "\x1bOB", false, 3, scan(0x50)},
        KeyCase{"f1", "\x1bOP", false, 3, scan(0x3B)},
        KeyCase{"f1_linux_console", "\x1b[[A", false, 4, scan(0x3B)},
        KeyCase{"f5", "\x1b[15~", false, 5, scan(0x3F)},
        KeyCase{"f10", "\x1b[21~", false, 5, scan(0x44)},
        KeyCase{"f12", "\x1b[24~", false, 5, scan(char(0x86))},
        KeyCase{"page_down_then_a_letter", "\x1b[6~x", false, 4, scan(0x51)},
        KeyCase{"delete", "\x1b[3~", false, 4, scan(0x53)},
        KeyCase{"ctrl_right_modifier_ignored", "\x1b[1;5C", false, 6, scan(0x4D)},
        KeyCase{"unknown_sequence_dropped_whole", "\x1b[99~a", false, 5, ""},
        KeyCase{"escape_may_start_a_sequence", "\x1b", false, 0, ""},
        KeyCase{"escape_alone", "\x1b", true, 1, "\x1b"},
        KeyCase{"cut_sequence_waits", "\x1b[1", false, 0, ""},
        KeyCase{"cut_sequence_dropped_at_the_end", "\x1b[1", true, 3, ""},
        KeyCase{"escape_then_letter_is_two_keys", "\x1bx", false, 1, "\x1b"},
        KeyCase{"utf8_letter_in_code_page_437", "\xC3\xA9", false, 2, "\x82"},
        KeyCase{"utf8_cut_waits", "\xC3", false, 0, ""},
        KeyCase{"utf8_outside_code_page_437_dropped", "\xE2\x82\xAC", false, 3, ""}),
    case_name<KeyCase>);

// ---------------------------------------------------------------- a terminal that goes away

// A pseudo-terminal whose other side (the terminal window) is closed: the
// keyboard is gone at once and for good, where before it only had no key.
TEST(GoneTerminal, KeysTypedBeforeComeThenTheKeyboardIsGone) {
    // O_NOCTTY, here and for the other side, keeps the pair from becoming the controlling terminal
    // of the test program, which could otherwise be sent a hangup signal when the window closes.
    const int window = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(window, 0);
    // Granting and unlocking must both come before the terminal side can be opened.
    ASSERT_EQ(::grantpt(window), 0);
    ASSERT_EQ(::unlockpt(window), 0);
    const int terminal = ::open(::ptsname(window), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    {
        dos::TerminalKeyboard keyboard(terminal);
        // Comes before the "a" is typed: in its usual line mode a terminal holds back what is
        // typed until Enter.
        keyboard.enter_key_mode();
        ASSERT_EQ(::write(window, "a", 1), 1);
        keyboard.wait_for_input(1000);
        EXPECT_EQ(keyboard.poll(), "a");
        // An empty answer alone says just that there is no key now; gone() tells an idle keyboard
        // from a lost one.
        EXPECT_EQ(keyboard.poll(), "");
        EXPECT_FALSE(keyboard.gone());
        ::close(window);
        EXPECT_EQ(keyboard.poll(), "");
        EXPECT_TRUE(keyboard.gone());
        // Asked again to show that the loss is lasting and that polling a lost keyboard still
        // returns quietly. The block then ends the keyboard while its descriptor is still open.
        EXPECT_EQ(keyboard.poll(), "");
        EXPECT_TRUE(keyboard.gone());
    }
    ::close(terminal);
}

}  // namespace
