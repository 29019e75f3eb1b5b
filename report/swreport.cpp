#include "report/swreport.h"

#include <iostream>
#include <string>
#include <vector>

#include "dos/error.h"
#include "program/process.h"
#include "state/state_dir.h"
#include "report/command_line.h"
#include "report/printers.h"
#include "report/report_builder.h"

namespace swreport {

namespace {

int failed(const std::string& what, const std::string& reason) {
    std::cout.flush();
    std::cerr << "swreport: " << what << ": " << reason << "\n";
    return 1;
}

}  // namespace

int run(int argc, const char* const* argv) {
    std::ios::sync_with_stdio(false);
    CommandLine line;
    try {
        line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        if (!e.message.empty()) std::cerr << "swreport: " << e.message << "\n";
        std::cerr << "Try 'swreport --help'.\n";
        return 2;
    }
    if (line.help) {
        std::cout << help_text();
        return std::cout.flush() ? 0 : 1;
    }
    if (line.version) return dos::print_version("swreport");

    // siftweed's run sequence plays in a runtime of its own whose console
    // draws nothing and never waits for a key.
    dos::Runtime rt("SWREPORT", line.tail_args, dos::Console::silent(),
                     dos::DosFileSystem::from_environment());
    // siftweed's state is no file of the DOS side: no wildcard stands for it.
    rt.fs.keep_out_of_listings(siftweed::state_place_from_environment().directory);
    const auto printer = line.json ? make_json_printer(std::cout, std::string(dos::program_version)) : make_text_printer(std::cout);
    try {
        build_report(rt, {line.stale_days, line.list_killed}, *printer);
    } catch (const ReportFailure& f) {
        return failed(f.file, f.reason);
    } catch (const dos::BasicError& e) {
        return failed("error", reason_of(e.number));
    } catch (const dos::FatalError& e) {
        return failed("error", reason_of(e.number));
    }
    // Files whose line feeds end no line (Unix line ends): told after the
    // text report.
    if (!line.json)
        for (const auto& [host_path, count] : rt.channels.lone_line_feeds())
            std::cout << "note: " << host_path << " holds " << count << " line feed" << (count == 1 ? "" : "s")
                      << " without carriage returns; such a line feed ends no line there\n";
    if (!std::cout.flush()) return failed("standard output", "cannot be written");
    return 0;
}

}  // namespace swreport
