// Concurrency and load: two runs on different directories at the same time
// give what they give one after the other; a run over 500 group files filters
// every one of them; a 1 GB group file is filtered in bounded memory.
#include <sys/statvfs.h>

#include <fstream>
#include <map>
#include <memory>

#include "child.h"
#include "group_files.h"
#include "harness.h"

namespace e2e {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

class LoadDrive : public TempDrive {
protected:
    // The files below `dir`, named relative to it.
    Tree files_below(const std::string& dir) const {
        Tree tree;
        for (const auto& entry : fs::recursive_directory_iterator(path(dir)))
            if (entry.is_regular_file())
                tree[fs::relative(entry.path(), path(dir)).string()] = read(fs::relative(entry.path(), root_).string());
        return tree;
    }

    Launch launch(const std::string& drive, const std::vector<std::string>& args) const {
        return {.binary = SIFTWEED_BIN, .args = args, .drive = path(drive), .cwd = path(drive + "/HOME"),
                .screen_file = path(drive + ".screen")};
    }

    // A drive of its own in `drive`: the current directory HOME and the work
    // directory NEWS, with group files, kill lists and histories that differ
    // with `seed`, so that any mixing of two runs shows in the results.
    void make_drive(const std::string& drive, int seed) const {
        write(drive + "/HOME/siftweed.grp", crlf({"*.dlu", "lines.udr"}));
        write(drive + "/HOME/siftweed.dat", crlf({std::string(kill_text), "Record " + std::to_string(seed) + "1"}));
        for (int g = 1; g <= 4; ++g) {
            const std::string name = "g" + std::to_string(g);
            write(drive + "/HOME/" + name + ".swl", crlf({"Message " + std::to_string(seed * g) + " line"}));
            write(drive + "/NEWS/" + name + ".dlu", message_group(20000 + 1000 * seed, 6, 40 + g, 3 + seed).before);
        }
        write(drive + "/NEWS/lines.udr", line_group(100000, 30 + seed, 5 + seed).before);
    }
};


TEST_F(LoadDrive, TwoRunsAtOnceAsOneAfterTheOther) {
    for (const std::string prefix : {"ONE", "TWO"}) {
        make_drive("SEQ" + prefix, prefix == "ONE" ? 1 : 2);
        make_drive("PAR" + prefix, prefix == "ONE" ? 1 : 2);
    }
    const std::vector<std::string> args = {"-LW", "DIR[\\NEWS]"};

    std::map<std::string, Ended> ended;
    for (const std::string drive : {"SEQONE", "SEQTWO"}) ended[drive] = Child(launch(drive, args)).wait();
    {
        Child one(launch("PARONE", args));
        Child two(launch("PARTWO", args));
        ended["PARONE"] = one.wait();
        ended["PARTWO"] = two.wait();
    }

    for (const std::string prefix : {"ONE", "TWO"}) {
        const Ended& seq = ended["SEQ" + prefix];
        const Ended& par = ended["PAR" + prefix];
        EXPECT_EQ(seq.status, 0) << seq.screen;
        EXPECT_EQ(par.status, 0) << par.screen;
        EXPECT_EQ(seq.screen, par.screen) << prefix;
        const Tree seq_files = files_below("SEQ" + prefix);
        const Tree par_files = files_below("PAR" + prefix);
        ASSERT_EQ(seq_files.size(), par_files.size()) << prefix;
        for (const auto& [name, bytes] : seq_files) {
            ASSERT_EQ(par_files.count(name), 1u) << prefix << ": " << name;
            EXPECT_TRUE(par_files.at(name) == bytes) << prefix << ": " << name << " differs";
        }
    }
    EXPECT_NE(files_below("SEQONE").at("NEWS/g1.dlu"), files_below("SEQTWO").at("NEWS/g1.dlu"));
}

// 500 group files, listed by one wildcard entry: each is filtered and gets
// its history; none is left out (for lack of file handles, say).
TEST_F(LoadDrive, FiveHundredGroupFiles) {
    const GroupText text = message_group(6, 4, 40, 3);
    for (int g = 0; g < 500; ++g) {
        const std::string name = "group" + std::to_string(1000 + g);
        write("NEWS/" + name + ".dlu", text.before);
        write("HOME/" + name + ".swl", crlf({"Message 5 line"}));
    }
    write("HOME/siftweed.grp", crlf({"*.dlu"}));
    write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
    RunOptions in_home;
    in_home.cwd = "HOME";

    const RunResult result = siftweed({"-LW", "DIR[\\NEWS]"}, in_home);

    EXPECT_EQ(result.status, 0) << result.screen;
    // Messages 3 and 6 hold the global kill text, message 5 the group's.
    const std::size_t fifth = text.after.find("Message 5 line");
    const std::string expected = text.after.substr(0, fifth) + text.after.substr(text.after.find(".\r\n\r\n", fifth) + 5);
    int filtered = 0;
    int histories = 0;
    for (int g = 0; g < 500; ++g) {
        const std::string name = "group" + std::to_string(1000 + g);
        filtered += read("NEWS/" + name + ".dlu") == expected;
        histories += read("HOME/" + name + ".khf").find("Message 5 line\r\n 1 ") == 0;
    }
    EXPECT_EQ(filtered, 500);
    EXPECT_EQ(histories, 500);
}

// A 1 GB group file of ordinary messages: filtered whole, in memory that does
// not grow with the file. Needs about 2 GB of free disk space.
TEST_F(LoadDrive, OneGigabyteGroupFileInBoundedMemory) {
    if (address_sanitizer) GTEST_SKIP() << "memory is measured in a build without AddressSanitizer; skipped";
    constexpr std::uint64_t block_count = 1024;
    const GroupText block = message_group(2400, 8, 60, 5);  // about 1 MB
    const std::uint64_t size = block.before.size() * block_count;
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(root_.c_str(), &disk), 0);
    if (static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < 2 * size + (256u << 20))
        GTEST_SKIP() << "needs " << (2 * size >> 20) << " MiB of free disk space; skipped";

    fs::create_directories(path("HOME"));
    fs::create_directories(path("NEWS"));
    write("HOME/siftweed.grp", crlf({"huge.dlu"}));
    write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
    {
        std::ofstream out(path("NEWS/huge.dlu"), std::ios::binary);
        for (std::uint64_t i = 0; i < block_count; ++i) out.write(block.before.data(), static_cast<std::streamsize>(block.before.size()));
    }

    Child child({.binary = SIFTWEED_BIN, .args = {"-LW", "DIR[\\NEWS]"}, .drive = root_, .cwd = path("HOME"),
                 .screen_file = path("screen")});
    const Ended ended = child.wait();

    EXPECT_EQ(ended.status, 0) << ended.screen;
    EXPECT_LT(ended.max_rss_kib, 64 * 1024) << "peak resident memory in KiB";
    ASSERT_EQ(fs::file_size(path("NEWS/huge.dlu")), block.after.size() * block_count);
    std::ifstream in(path("NEWS/huge.dlu"), std::ios::binary);
    std::string piece(block.after.size(), '\0');
    std::uint64_t same = 0;
    for (std::uint64_t i = 0; i < block_count; ++i) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        same += piece == block.after;
    }
    EXPECT_EQ(same, block_count) << "blocks of the filtered text as expected";
}

}  // namespace
}  // namespace e2e
