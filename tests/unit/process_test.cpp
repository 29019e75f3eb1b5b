// The process entry: how a program ends, and what it leaves on the screen.
#include "program/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <regex>

#include "errors/control.h"
#include "errors/error.h"
#include "temp_dir.h"

namespace {

struct Ended {
    int status;
    std::string screen;
};

// Runs the body on a scratch drive C: with the given keys typed ahead. With the default, no keys,
// the first wait for a key already finds the keyboard exhausted.
Ended run(const dos::ProgramBody& body, std::string keys = "") {
    testutil::TempDir dir;
    dos::Runtime rt("LWSPLIT", {}, dos::Console::for_test(std::move(keys)),
                     dos::DosFileSystem({{'C', dir.path().string()}}, dir.path().string()));
    // The screen is read only after run_program returns, because the fatal error report and the
    // break mark are written on the way out.
    const int status = dos::run_program(rt, body);
    return {status, rt.console.model().dump()};
}

TEST(ProgramEnd, NormalEndIsStatusZero) {
    EXPECT_EQ(run([](dos::Runtime&) {}).status, 0);
}

TEST(ProgramEnd, FatalErrorReportIsWordedExactlyAndEndsWithStatusOne) {
    const Ended e = run([](dos::Runtime& rt) {
        // The step below raises 52; the handler receives it and, as 52 is not 53, raises 19 in
        // turn. An error raised inside the handler ends the program, and the report names that
        // second error, "No RESUME".
        rt.traps.arm([](int n) {
            if (n != 53) dos::raise_error(19);
        });
        rt.traps.step([] { dos::raise_error(52); });
    });
    EXPECT_EQ(e.status, 1);
    // regex_match must cover the whole screen, so the line breaks and the two blanks before "at"
    // count. Only the address is left open, as two groups of four hex digits.
    EXPECT_TRUE(std::regex_match(
        e.screen, std::regex("\nNo RESUME in line 0 of module LWSPLIT  at address [0-9A-F]{4}:[0-9A-F]{4}\n")))
        << e.screen;
}

TEST(ProgramEnd, ErrorWithoutMessageIsUnprintable) {
    const Ended e = run([](dos::Runtime& rt) { rt.traps.step([] { dos::raise_error(99); }); });
    EXPECT_NE(e.screen.find("Unprintable error in line 0 of module"), std::string::npos);
}

TEST(ProgramEnd, ExhaustedKeyboardEndsAsANormalEnd) {
    const Ended e = run([](dos::Runtime& rt) {
        rt.console.print("waiting");
        // Control does not come back from this call once the keys have run out, so "never" stays
        // off the screen.
        rt.console.wait_key();
        rt.console.print("never");
    });
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.screen, "waiting\n");
}

// Failures of the program itself, not raised as numbered errors, take the
// same way out: the fatal error report and status 1.
struct Escape {
    const char* name;
    std::function<void()> raise;
    const char* message;
};

void PrintTo(const Escape& c, std::ostream* os) { *os << c.name; }

class EscapingException : public ::testing::TestWithParam<Escape> {};

TEST_P(EscapingException, EndsWithTheFatalErrorReport) {
    const Ended e = run([](dos::Runtime& rt) {
        // This handler simply returns, which shows that an armed trap does not let the program run
        // on past the failed step.
        rt.traps.arm([](int) {});
        rt.traps.step([] { GetParam().raise(); });
        rt.console.print("never");
    });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.screen.find("never"), std::string::npos);
    EXPECT_NE(e.screen.find(std::string(GetParam().message) + " in line 0 of module LWSPLIT"), std::string::npos)
        << e.screen;
}

// Reserving more than max_size() throws std::length_error, not std::bad_alloc, yet both must be
// reported as "Out of memory"; another exception becomes "Illegal function call".
INSTANTIATE_TEST_SUITE_P(ProgramEnd, EscapingException, ::testing::Values(
    Escape{"OutOfMemory", [] { throw std::bad_alloc(); }, "Out of memory"},
    Escape{"TextTooLong", [] { std::string().reserve(std::string().max_size() + 1); }, "Out of memory"},
    Escape{"AnyOther", [] { throw std::runtime_error("x"); }, "Illegal function call"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramEnd, ARequestToEndEndsLikeABreakWith128PlusItsNumber) {
    // Must come before the raise, since the default action of these signals would end the test
    // process itself.
    dos::install_break_handler();
    for (const int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
        const Ended e = run([sig](dos::Runtime& rt) {
            std::raise(sig);
            // The signal only leaves a request behind; the step is where it takes effect, before
            // the step's own work, so "next step" is not printed.
            rt.traps.step([&] { rt.console.print("next step"); });
        });
        // The request is kept for the whole process, not in the Runtime, so it is cleared here
        // before the next run. SIGTERM, number 15, gives status 143.
        dos::forget_break();
        EXPECT_EQ(e.status, 128 + sig);
        EXPECT_EQ(e.screen, "*Break*\n");
    }
}

TEST(ProgramEnd, KeyboardBreakShowsBreakAndEndsWithStatus130) {
    dos::install_break_handler();
    const Ended e = run([](dos::Runtime& rt) {
        rt.console.print("working");
        rt.console.line_end();
        std::raise(SIGINT);
        // A break is no numbered error: the armed handler does not keep the program going, and the
        // status is 128 + 2 for SIGINT.
        rt.traps.arm([](int) {});
        rt.traps.step([&] { rt.console.print("next step"); });
    });
    dos::forget_break();
    EXPECT_EQ(e.status, 130);
    EXPECT_EQ(e.screen, "working\n*Break*\n");
}

}  // namespace
