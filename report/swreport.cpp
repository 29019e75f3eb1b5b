#include "report/swreport.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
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

// The DOS path (ending in a backslash) of a host directory on one of the
// mapped drives; "" when it is no directory or lies on none.
std::string dos_directory_of(const dos::DosFileSystem& fs, const std::string& host_dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(host_dir, ec)) return "";
    const std::string path = std::filesystem::weakly_canonical(std::filesystem::absolute(host_dir), ec).string();
    if (ec) return "";
    for (const auto& [letter, root] : fs.drive_roots()) {
        const std::string prefix = root.ends_with('/') ? root : root + "/";
        if (path != root && !path.starts_with(prefix)) continue;
        std::string dos = std::string(1, letter) + ":\\";
        for (char c : path.substr(std::min(path.size(), prefix.size()))) dos += c == '/' ? '\\' : c;
        if (!dos.ends_with('\\')) dos += '\\';
        return dos;
    }
    return "";
}

// The run with the lists of `lists_from`, in a runtime of its own. Its
// finish stage moves to the reader's directory, as siftweed does: the
// working directory is put back for the report's own run. Raises
// ReportFailure for a list of `lists_from` that cannot be read.
std::optional<RunKills> replayed_kills(const CommandLine& line) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::optional<RunKills> kills;
    {
        dos::Runtime rt("SWREPORT", line.tail_args, dos::Console::silent(), dos::DosFileSystem::from_environment());
        rt.fs.keep_out_of_listings(siftweed::state_place_from_environment().directory);
        const std::string dir = dos_directory_of(rt.fs, line.with_lists);
        try {
            if (!dir.empty()) kills = replay_kills(rt, dir);
        } catch (const ReportFailure&) {
            std::filesystem::current_path(cwd);
            throw;
        }
    }
    std::filesystem::current_path(cwd);
    return kills;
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

    std::optional<RunKills> replayed;
    if (!line.with_lists.empty()) {
        try {
            replayed = replayed_kills(line);
        } catch (const ReportFailure& f) {
            return failed(f.file, f.reason);
        }
        if (!replayed) return failed(line.with_lists, "no directory on a DOS drive");
    }
    // siftweed's run sequence plays in a runtime of its own whose console
    // draws nothing and never waits for a key.
    dos::Runtime rt("SWREPORT", line.tail_args, dos::Console::silent(),
                     dos::DosFileSystem::from_environment());
    // siftweed's state is no file of the DOS side: no wildcard stands for it.
    rt.fs.keep_out_of_listings(siftweed::state_place_from_environment().directory);
    const auto printer = line.json ? make_json_printer(std::cout, std::string(dos::program_version)) : make_text_printer(std::cout);
    try {
        build_report(rt, {line.stale_days, line.list_killed, replayed ? &*replayed : nullptr, line.with_lists},
                     *printer);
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
