// Error traps. A program arms a trap whose handling takes over when a step
// fails: the failing step is abandoned at the failing operation and the run
// goes on with the next step. A special trap covers exactly one operation and
// replaces the armed handling for it alone. With no trap armed, or when the
// handling itself fails, the error is fatal and ends the program with the
// fatal error report (process.h).
//
// A stage written with this reads like its numbered steps:
//
//     traps.step([&] { channels.open_input(1, "kill-.grp"); });
//     while (traps.more(channels, 1)) { ... }
//     if (!traps.step(group_open_trap, [&] { open group file })) continue;
#pragma once
#include <cstdint>
#include <functional>
#include <source_location>
#include <string>

#include "errors/control.h"
#include "errors/error.h"

namespace dos {

class Channels;

// Where a step stands in the source. Compilers whose library lacks
// std::source_location (clang before 15 with libstdc++) get the same two
// facts from their builtins.
#if defined(__cpp_lib_source_location)
using SourcePlace = std::source_location;
#else
struct SourcePlace {
    static constexpr SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept {
        return SourcePlace{file, line};
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    const char* file_ = "";
    unsigned line_ = 0;
};
#endif

// The place of a failing step as the fatal error report shows it: two groups
// of four hexadecimal digits, stable for a given build.
struct Place {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    static Place of(const SourcePlace& where);
    std::string text() const;  // "XXXX:XXXX"
};

// An error that no trap handles: it ends the program with the fatal report.
struct FatalError {
    int number;
    Place place;
};

class Traps {
public:
    using Handling = std::function<void(int number)>;
    using Where = SourcePlace;

    // Arms the trap whose handling takes over failing steps from now on.
    void arm(Handling handling) { armed_ = std::move(handling); }
    // Leaves no trap armed: from now on every error is fatal.
    void disarm() { armed_ = nullptr; }

    // Runs one step. True when it completed; false when it failed and the
    // armed trap handled the failure.
    template <class Step>
    bool step(Step&& body, Where where = Where::current()) {
        return run(armed_, std::forward<Step>(body), where);
    }

    // Runs one operation under a special trap: `special` handles its failure
    // instead of the armed handling; afterwards the armed trap is in force.
    template <class Step>
    bool step(const Handling& special, Step&& body, Where where = Where::current()) {
        return run(special, std::forward<Step>(body), where);
    }

    // The test of a decision or loop. A failing test counts as held.
    template <class Test>
    bool test(Test&& condition, Where where = Where::current()) {
        bool result = true;
        run(armed_, [&] { result = condition(); }, where);
        return result;
    }

    // The test of a reading loop: "channel not at its end of file". A channel
    // that is not open counts as at its end, so the loop reads nothing.
    bool more(Channels& channels, int channel, Where where = Where::current());

    // Hands an error to the armed trap's handling, as if a step had failed
    // (for a special handling that also reports the error the usual way).
    // Nothing happens when no trap is armed.
    void report_to_armed(int number) const {
        if (armed_) armed_(number);
    }

    // The place of the step run last.
    Place place() const { return stepped_ ? Place::of(where_) : Place{}; }
    // The host's reason (errno) for the error handled last; 0 when the host
    // gave none.
    int last_host_errno() const { return last_host_errno_; }

private:
    template <class Step>
    bool run(const Handling& handling, Step&& body, const Where& where) {
        check_break();
        // Kept as it is: its report form is worked out only when asked for.
        where_ = where;
        stepped_ = true;
        try {
            body();
            return true;
        } catch (const BasicError& e) {
            last_host_errno_ = e.host_errno;
            handle(handling, e.number);
            return false;
        }
    }
    void handle(const Handling& handling, int number);

    Handling armed_;
    SourcePlace where_{};  // of the step run last, ...
    bool stepped_ = false;  // ... once there was one
    int last_host_errno_ = 0;
};

}  // namespace dos
