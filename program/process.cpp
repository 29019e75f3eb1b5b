#include "program/process.h"

#include <chrono>
#include <iostream>
#include <new>
#include <stdexcept>
#include <thread>

#include "errors/control.h"
#include "errors/error.h"
#include "dos/system_text.h"
#include "dos/text.h"

namespace dos {

Runtime::Runtime(std::string module_name, std::vector<std::string> arguments,
                 std::unique_ptr<Console> console_in, DosFileSystem file_system)
    : module(std::move(module_name)),
      args(std::move(arguments)),
      console_owner(std::move(console_in)),
      console(*console_owner),
      fs(std::move(file_system)),
      channels(fs) {
    std::vector<const char*> argv{"program"};
    for (const auto& a : args) argv.push_back(a.c_str());
    tail = command_tail(static_cast<int>(argv.size()), argv.data());
}

void Runtime::say_closing_words() {
    for (const std::string& line : closing_words) std::cerr << line << '\n';
    std::cerr.flush();
    closing_words.clear();
}

void Runtime::start_program(const ProgramStart& start) {
    channels.close_all();
    console.finish();
    say_closing_words();
    exec_program(start.program, start.args);
}

namespace {

void close_all_quietly(Runtime& rt) {
    try {
        rt.channels.close_all();
    } catch (const BasicError&) {
    }
}

// After the report or "*Break*": when both keyboard and screen are the
// console, the user confirms before the program ends.
void confirm_on_console(Runtime& rt) {
    if (!(rt.console.input_is_terminal() && rt.console.output_is_terminal())) return;
    try {
        rt.console.line_end();
        rt.console.print("Hit any key to return to system");
        rt.console.refresh_now();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        rt.console.discard_keys();
        rt.console.wait_key();
        rt.console.line_end();
    } catch (...) {
        // A break or the end of the keyboard during this wait ends it too.
    }
}

void fatal_report(Runtime& rt, int number, const Place& place) {
    std::string module = rt.module;
    module.resize(8, ' ');
    rt.console.line_end();
    rt.console.print(std::string(error_message(number)) + " in line 0 of module " + module +
                     " at address " + place.text());
    rt.console.line_end();
    close_all_quietly(rt);
    confirm_on_console(rt);
}

void break_report(Runtime& rt) {
    // The break has been taken: the confirmation below waits for a key of its own.
    forget_break();
    rt.console.discard_keys();
    rt.console.print("*Break*");
    // What was being written is dropped: every file keeps its old text, and
    // no work or spill file stays behind.
    rt.channels.discard_all();
    confirm_on_console(rt);
}

// The error number of an exception that no step could take.
int error_for_exception() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return err::out_of_memory;
    } catch (const std::length_error&) {
        return err::out_of_memory;
    } catch (...) {
        return err::illegal_function_call;
    }
}

}  // namespace

int run_program(Runtime& rt, const ProgramBody& body) {
    int status = 0;
    try {
        body(rt);
        rt.channels.close_all();
        status = rt.status_at_end;
    } catch (const FatalError& fatal) {
        fatal_report(rt, fatal.number, fatal.place);
        status = 1;
    } catch (const BasicError& error) {
        // Raised outside any step: no trap takes it.
        fatal_report(rt, error.number, rt.traps.place());
        status = 1;
    } catch (const KeyboardBreak& request) {
        break_report(rt);
        status = 128 + request.signal;
    } catch (const NormalEnd&) {
        status = 0;
    } catch (const EarlyEnd& end) {
        status = end.status;
    } catch (...) {
        // Out of memory, or any other failure of the program itself: the
        // same report and the same way out, so the terminal is given back.
        const int number = error_for_exception();
        try {
            fatal_report(rt, number, rt.traps.place());
        } catch (...) {
            rt.channels.discard_all();
        }
        status = 1;
    }
    close_all_quietly(rt);
    rt.console.finish();
    rt.say_closing_words();
    return status;
}

bool version_asked(int argc, const char* const* argv) {
    return argc == 2 && std::string_view(argv[1]) == "--version";
}

int print_version(std::string_view program) {
    std::cout << lower(program) << ' ' << program_version << '\n';
    return std::cout.flush() ? 0 : 1;
}

int run_program(std::string module_name, int argc, const char* const* argv, const ProgramBody& body) {
    // "--version" alone is no command tail: the program prints its name and
    // version before anything else happens.
    if (version_asked(argc, argv)) return print_version(module_name);
    install_break_handler();
    std::vector<std::string> args(argv + 1, argv + argc);
    Runtime rt(std::move(module_name), std::move(args), std::make_unique<Console>(),
               DosFileSystem::from_environment());
    return run_program(rt, body);
}

}  // namespace dos
