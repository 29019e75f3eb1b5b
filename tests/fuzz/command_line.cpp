// The command line: the command tail made from any arguments, the six
// options and the work directory of "DIR[" ... "]" against a plain model of
// their rules, including the malformed forms that fail with error 5.
//
// Data: the arguments, separated by bytes of value 0.
#include <cstdint>

#include "filter/error_policy.h"
#include "filter/run_options.h"
#include "fuzz_support.h"

namespace {

using namespace fuzz;

std::string model_tail(const std::vector<std::string>& args) {
    std::string raw;
    for (std::size_t i = 0; i < args.size(); ++i) raw += (i ? " " : "") + args[i];
    raw = raw.substr(0, raw.find_first_of(std::string_view("\r\0", 2)));
    raw.erase(0, raw.find_first_not_of(' ') == std::string::npos ? raw.size() : raw.find_first_not_of(' '));
    return fold_a_to_z(raw.substr(0, 127));
}

struct ModelDirectory {
    std::string work_dir;
    bool failed = false;  // error 5 was shown
};

// Positions count from 1; a slice of negative length fails and stores
// nothing; a test of the character at a position below 1 fails and counts as
// held, so the backslash is appended.
ModelDirectory model_work_directory(const std::string& tail) {
    ModelDirectory m;
    const std::size_t dir = tail.find("DIR[");
    if (dir == std::string::npos) return m;
    const long start = static_cast<long>(dir) + 1 + 4;
    const std::size_t bracket = tail.find(']');
    const long end = (bracket == std::string::npos ? 0 : static_cast<long>(bracket) + 1) - 1;
    const long length = end - start + 1;
    if (length < 0)
        m.failed = true;
    else
        m.work_dir = tail.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
    if (end < 1) {
        m.failed = true;
        m.work_dir += "\\";
    } else if (tail[static_cast<std::size_t>(end - 1)] != '\\') {
        m.work_dir += "\\";
    }
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Input in = take_input(bytes, size);
    if (in.data.size() > 4096) return 0;
    auto args = split(in.data, std::string_view("\0", 1), 9);
    while (!args.empty() && args.back().empty()) args.pop_back();

    auto rt = scratch_runtime(args);
    const std::string& tail = rt->tail;
    FUZZ_CHECK(tail == model_tail(args), "command tail");

    const siftweed::RunOptions o = siftweed::recognise_options(tail);
    auto has = [&](const char* text) { return tail.find(text) != std::string::npos; };
    FUZZ_CHECK(o.no_return_to_reader == has("-LW") && o.no_sample == has("-SAMPLE") && o.no_history == has("-HIST") &&
                   o.case_fold == has("-CASE") && o.no_small_file_deletion == has("-ZERODLU") &&
                   o.no_unwanted_deletion == has("-KILLGRP"),
               "options");

    siftweed::arm_default_trap(rt->traps, rt->console);
    const std::string work_dir = siftweed::read_work_directory(rt->traps, tail);
    const ModelDirectory model = model_work_directory(tail);
    FUZZ_CHECK(work_dir == model.work_dir, "work directory");
    const auto& screen = rt->console.model();
    const bool shown = screen.cell(22, 1).ch == ' ' && screen.cell(22, 2).ch == '5' && screen.cell(22, 3).ch == ' ';
    FUZZ_CHECK(shown == model.failed, "error 5 at row 22, column 1");
    return 0;
}
