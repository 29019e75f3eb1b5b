// swundo restore on a kept run whose manifest, group index and store file
// are any bytes: whatever the records say, restore and show write only
// plain files of the run's work directory and change nothing outside it and
// the run's own directory. The input is three parts separated by "\n--\n":
// manifest records (after the run record that names the work directory),
// the index of comp.dlu, and its store file; "%S" in the records stands for
// the scratch directory, so that they can name real places. Bit 0 of the
// control byte asks for a dry run.
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "host/held_directory.h"
#include "undo/kept_run.h"
#include "undo/restore.h"

namespace {

using namespace fuzz;
namespace fs = std::filesystem;

std::string with_places(std::string text) {
    const std::string root = scratch().string();
    for (std::size_t at = text.find("%S"); at != std::string::npos; at = text.find("%S", at + root.size()))
        text.replace(at, 2, root);
    return text;
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

// Every file below `dir`, relative to it, with its bytes.
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) files[fs::relative(it->path(), dir).string()] = "<link>";
        else if (it->is_regular_file()) files[fs::relative(it->path(), dir).string()] = read_file(it->path());
    }
    return files;
}

// A null stream for what swundo prints.
struct Silence {
    std::stringstream sink;
    std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
    std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());
    ~Silence() {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Input in = take_input(bytes, size);
    const std::vector<std::string> parts = split(in.data, "\n--\n", 3);
    empty_scratch();
    const fs::path root = scratch();
    const fs::path run = root / "state/killed/RUN";
    fs::create_directories(run / "index");
    fs::create_directories(run / "deleted");
    fs::create_directories(root / "state/killed/other");
    fs::create_directories(root / "news");
    fs::create_directories(root / "outside");
    write_file(run / "manifest", "run\tRUN\t2027-01-01T00:00:00+00:00\tC:\\NEWS\\\t" + (root / "news").string() +
                                     "\t-LW\n" + with_places(parts.size() > 0 ? parts[0] : ""));
    write_file(run / "index/comp.dlu", with_places(parts.size() > 1 ? parts[1] : ""));
    write_file(run / "comp.dlu", parts.size() > 2 ? parts[2] : "");
    write_file(run / "deleted/old.bak", "a kept file\r\n");
    write_file(root / "news/comp.dlu", "Subject: kept\r\n.\r\n");
    write_file(root / "outside/sentinel", "sentinel");
    write_file(root / "state/killed/other/secret", "secret");
    const auto outside_before = tree(root / "outside");
    const auto other_before = tree(root / "state/killed/other");

    {
        Silence quiet;
        const auto killed = dos::host::HeldDirectory::open((root / "state/killed").string());
        try {
            const swundo::KeptRun kept = swundo::read_kept_run(killed, "RUN");
            for (const auto& k : kept.manifest.killed) (void)swundo::first_line(kept, k);
            swundo::restore_run(kept, {}, in.control & 1);
        } catch (const dos::BasicError&) {
        }
    }

    FUZZ_CHECK((entries(root) == std::set<std::string>{"news", "outside", "state"}), "nothing made beside");
    FUZZ_CHECK((entries(root / "state") == std::set<std::string>{"killed"}), "nothing made in the state");
    FUZZ_CHECK((entries(root / "state/killed") == std::set<std::string>{"RUN", "other"}), "no other run made");
    FUZZ_CHECK(tree(root / "outside") == outside_before, "nothing outside changed");
    FUZZ_CHECK(tree(root / "state/killed/other") == other_before, "no other run changed");
    // The run's own records and killed bytes may hold the words of the files
    // outside it (the fuzzer learns them from the check below): then they
    // prove nothing.
    const bool run_holds_the_words =
        in.data.find("secret") != std::string::npos || in.data.find("sentinel") != std::string::npos;
    for (const auto& [name, text] : tree(root / "news")) {
        FUZZ_CHECK(name.find('/') == std::string::npos, "only files of the work directory itself");
        FUZZ_CHECK(text != "<link>", "no link made");
        FUZZ_CHECK(run_holds_the_words ||
                       (text.find("secret") == std::string::npos && text.find("sentinel") == std::string::npos),
                   "nothing read from outside the run");
    }
    return 0;
}
