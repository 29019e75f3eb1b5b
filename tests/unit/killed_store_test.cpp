// The killed store's writer: every killed unit is found again through the
// group's index, at its place in the store file, with its number and kill
// text, however its numbers run; the files of a pruned run are written over
// and left holding exactly the new bytes, and a file with a second name is
// never written over. A group that kills nothing costs the store nothing,
// and the bytes kept are those of the file the scan read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "state/killed_store.h"
#include "state/store_manifest.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Unit {
    std::string bytes;  // the unit in the group file, with its line ends
    std::uint64_t number;
    siftweed::KillListId list;
    int entry;
    bool as_read;  // handed over as the line read (line mode), not as a range
};

std::string list_file_of(siftweed::KillListId list) {
    return list == siftweed::KillListId::global ? "siftweed.dat" : "comp.swl";
}
std::string text_of(const Unit& u) { return list_file_of(u.list) + " text " + std::to_string(u.entry); }

struct IndexCase {
    const char* name;
    std::vector<Unit> units;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class KilledIndex : public ::testing::TestWithParam<IndexCase> {};

// The group file holds each unit with a kept line in front of it; what the
// index says of each unit is what was handed to the writer.
TEST_P(KilledIndex, ReadsBackEveryUnit) {
    const testutil::TempDir dir;
    std::string group;
    std::vector<dos::ByteRange> ranges;
    for (const Unit& u : GetParam().units) {
        group += "kept\r\n";
        const auto first = static_cast<std::int64_t>(group.size());
        group += u.bytes;
        ranges.push_back({first, static_cast<std::int64_t>(group.size())});
    }
    dir.write("comp.dlu", group);
    const auto held = dos::host::HeldDirectory::open(dir.path().string());
    siftweed::KilledStore store(&held, {"run"});
    {
        siftweed::KilledGroupWriter writer(store, "comp.dlu", "C:\\comp.dlu", dir.file("comp.dlu"), false);
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const Unit& u = GetParam().units[i];
            const std::string line = u.bytes.substr(0, u.bytes.find_first_of("\r\n"));
            writer.add(ranges[i], u.number, u.list, list_file_of(u.list), u.entry, text_of(u),
                       u.as_read ? std::optional<std::string_view>(line) : std::nullopt);
        }
        writer.commit();
    }
    ASSERT_FALSE(store.failed()) << store.failure();
    const siftweed::RunManifest index = siftweed::read_manifest(dir.read("killed/run/index/comp.dlu"));
    const std::string kept = dir.read("killed/run/comp.dlu");
    ASSERT_EQ(index.killed.size(), GetParam().units.size());
    std::string all;
    for (std::size_t i = 0; i < index.killed.size(); ++i) {
        const Unit& u = GetParam().units[i];
        const siftweed::KilledEntry& k = index.killed[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(k.store_file, "comp.dlu");
        EXPECT_EQ(kept.substr(static_cast<std::size_t>(k.offset), static_cast<std::size_t>(k.length)), u.bytes);
        EXPECT_EQ(k.number, u.number);
        EXPECT_EQ(k.list_file, list_file_of(u.list));
        EXPECT_EQ(k.entry, u.entry);
        EXPECT_EQ(k.kill_text, text_of(u));
        all += u.bytes;
    }
    EXPECT_EQ(kept, all);

    // The group file as it stood when its units were kept, and where the
    // first of them stood in it.
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("comp.dlu").c_str(), &st), 0);
    ASSERT_EQ(index.originals.count("comp.dlu"), 1u);
    const siftweed::OriginalGroupFile& original = index.originals.at("comp.dlu");
    EXPECT_EQ(original.device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(original.inode, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_EQ(original.size, static_cast<std::int64_t>(group.size()));
    EXPECT_EQ(original.modified_ns, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    EXPECT_EQ(original.changed_ns, std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
    EXPECT_EQ(original.first_killed, ranges.front().first);
}

using siftweed::KillListId;
INSTANTIATE_TEST_SUITE_P(
    Numbers, KilledIndex,
    ::testing::Values(
        IndexCase{"Rising", {{"a\r\n", 2, KillListId::global, 3, true},
                             {"bb\r\n", 4, KillListId::global, 3, true},
                             {"ccc\r", 5, KillListId::group, 1, true},
                             {"d\r\n", 1000000007, KillListId::group, 12000, true}}},
        IndexCase{"SameNumberTwice", {{"x\r\n", 7, KillListId::group, 1, true}, {"y\r\n", 7, KillListId::global, 2, true}}},
        IndexCase{"FallingBetween", {{"Subject: one\r\nbody\r\n.\r\n", 10, KillListId::global, 1, false},
                                     {"Subject: two\r\n.\r\n", 3, KillListId::group, 2, false},
                                     {"Subject: three\r\n.\r\n", 4, KillListId::global, 1, false},
                                     {"Subject: four\r\n.\r\n", 1, KillListId::global, 1, false}}},
        IndexCase{"FirstNumberZero", {{"z\r\n", 0, KillListId::global, 1, true}, {"w\r\n", 0, KillListId::global, 1, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

class KilledGroup : public ::testing::Test {
protected:
    void SetUp() override { dir_.write("comp.dlu", "kept\r\nSubject: killed\r\n.\r\n"); }
    // The second message of comp.dlu, as the scan hands it over.
    static void add_killed_message(siftweed::KilledGroupWriter& writer) {
        writer.add({6, 28}, 2, siftweed::KillListId::global, "siftweed.dat", 1, "killed");
    }
    testutil::TempDir dir_;
    const dos::host::HeldDirectory held_ = dos::host::HeldDirectory::open(dir_.path().string());
    siftweed::KilledStore store_{&held_, {"run"}};
};

TEST_F(KilledGroup, ThatKillsNothingLeavesTheStoreUntouched) {
    siftweed::KilledGroupWriter writer(store_, "comp.dlu", "C:\\comp.dlu", dir_.file("comp.dlu"), false);
    EXPECT_TRUE(writer.commit());
    EXPECT_FALSE(fs::exists(dir_.path() / "killed")) << "the store was made";
}

// The bytes kept are those of the file the scan read from its start: a
// file that takes the group file's name before the first kill (renamed
// over it by a program that does not lock) gives none of its own.
TEST_F(KilledGroup, KeepsTheBytesOfTheFileItWasMadeFor) {
    {
        siftweed::KilledGroupWriter writer(store_, "comp.dlu", "C:\\comp.dlu", dir_.file("comp.dlu"), false);
        dir_.write("other.dlu", "other\r\nSubject: other one\r\n.\r\n");
        fs::rename(dir_.path() / "other.dlu", dir_.path() / "comp.dlu");
        add_killed_message(writer);
        EXPECT_TRUE(writer.commit());
    }
    EXPECT_EQ(dir_.read("killed/run/comp.dlu"), "Subject: killed\r\n.\r\n");
}

TEST_F(KilledGroup, WhoseFileStaysIsKept) {
    {
        siftweed::KilledGroupWriter writer(store_, "comp.dlu", "C:\\comp.dlu", dir_.file("comp.dlu"), false);
        add_killed_message(writer);
        EXPECT_TRUE(writer.commit());
    }
    EXPECT_EQ(dir_.read("killed/run/comp.dlu"), "Subject: killed\r\n.\r\n");
}

}  // namespace
