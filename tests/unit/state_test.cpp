// The state siftweed keeps beside the DOS drive: the manifest's records read
// back as written, whatever bytes the names and kill texts hold; where the
// state directory is; the log's times and its pruning.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "state/state_files.h"
#include "state/run_log.h"
#include "state/state_dir.h"
#include "state/store_manifest.h"
#include "temp_dir.h"

namespace {

TEST(Manifest, RecordsReadBackAsWritten) {
    const std::string awkward = "tab\there\\n not a line end\\\r\nand bytes \x82\x01";
    std::string text = siftweed::manifest_line("run", {"20261223-142433-1", "2026-12-23T14:24:33+01:00", "C:\\NEWS\\",
                                                        "/srv/news", awkward});
    text += siftweed::manifest_line("deleted", {"deleted/old.bak", "33", "unwanted", "C:\\NEWS\\old.bak", "/srv/news/old.bak"});
    text += siftweed::manifest_line("group", {"comp.dlu", "C:\\NEWS\\comp.dlu", "/srv/news/comp.dlu", "message"});
    text += siftweed::manifest_line("list", {"3", "comp.swl"});
    std::string killed = "text";
    siftweed::append_field(killed, "comp.swl");
    siftweed::append_field(killed, std::int64_t(1));
    siftweed::append_field(killed, awkward);
    killed += "\nk";
    siftweed::append_field(killed, std::int64_t(117));
    siftweed::append_field(killed, std::int64_t(3));
    siftweed::append_field(killed, "3");
    siftweed::append_field(killed, std::int64_t(1));
    killed += "\nk";
    siftweed::append_field(killed, std::int64_t(110));
    siftweed::append_field(killed, std::int64_t(2));
    siftweed::append_field(killed, "3");
    siftweed::append_field(killed, std::int64_t(1));
    text += killed + "\n";
    text += "k\t1\t2";  // cut by a failed write: no line end

    const siftweed::RunManifest m = siftweed::read_manifest(text);
    EXPECT_EQ(m.id, "20261223-142433-1");
    EXPECT_EQ(m.work_dir_dos, "C:\\NEWS\\");
    EXPECT_EQ(m.tail, awkward);
    ASSERT_EQ(m.deleted.size(), 1u);
    EXPECT_EQ(m.deleted[0].size, 33);
    EXPECT_EQ(m.deleted[0].host_path, "/srv/news/old.bak");
    ASSERT_EQ(m.killed.size(), 2u);
    EXPECT_EQ(m.killed[0].offset, 0);
    EXPECT_EQ(m.killed[0].length, 117);
    EXPECT_EQ(m.killed[0].number, 3u);
    const siftweed::KilledEntry& k = m.killed[1];
    EXPECT_EQ(k.store_file, "comp.dlu");
    EXPECT_EQ(k.group_host, "/srv/news/comp.dlu");
    EXPECT_EQ(k.mode, "message");
    EXPECT_EQ(k.offset, 117);
    EXPECT_EQ(k.length, 110);
    EXPECT_EQ(k.number, 5u);
    EXPECT_EQ(k.list_file, "comp.swl");
    EXPECT_EQ(k.entry, 1);
    EXPECT_EQ(k.kill_text, awkward);
}

// A damaged index (a disk error, an edit) may give a unit any numbers: one
// whose place cannot be in a file (a negative length, an end past every
// offset) is passed over, and the units after it stand where the last one
// read ended; a range is read as far as the file goes, however long the
// length asked for.
TEST(Manifest, UnitsThatCannotBeInAFileArePassedOver) {
    std::string text = siftweed::manifest_line("group", {"comp.udr", "C:\\NEWS\\comp.udr", "/srv/news/comp.udr", "line"});
    text += siftweed::manifest_line("list", {"0", "siftweed.dat"});
    text += siftweed::manifest_line("k", {"-5", "1", "0", "1"});                    // a negative length
    text += siftweed::manifest_line("k", {"4", "7", "0", "2"});
    text += siftweed::manifest_line("k", {"9223372036854775807", "1", "0", "1"});  // the end past every offset
    text += siftweed::manifest_line("k", {"6", "1", "0", "3"});
    text += siftweed::manifest_line("k", {"9223372036854775797", "1", "0", "4"});  // up to the largest offset
    const siftweed::RunManifest m = siftweed::read_manifest(text);
    ASSERT_EQ(m.killed.size(), 3u);
    EXPECT_EQ(m.killed[0].offset, 0);
    EXPECT_EQ(m.killed[0].length, 4);
    EXPECT_EQ(m.killed[0].number, 7u);
    EXPECT_EQ(m.killed[1].offset, 4);
    EXPECT_EQ(m.killed[1].number, 8u);
    EXPECT_EQ(m.killed[1].entry, 3);
    EXPECT_EQ(m.killed[2].offset, 10);
    EXPECT_EQ(m.killed[2].length, INT64_MAX - 10);
    EXPECT_EQ(m.killed[2].number, 9u);
    EXPECT_EQ(m.killed[2].entry, 4);

    testutil::TempDir dir;
    dir.write("store", "0123456789");
    const auto held = dos::host::HeldDirectory::open(dir.path().string());
    EXPECT_EQ(dos::read_file_range(held, "store", 4, INT64_MAX), "456789");
    EXPECT_EQ(dos::read_file_range(held, "store", 20, 5), "");
    EXPECT_EQ(dos::read_file_range(held, "store", -3, 5), "");
}

// A number field is a tab and the number's decimal form, for every length of
// it; the field's returned end is exact, and nothing in front of it changes.
// A deleted record is written before the deletion; an "undeleted" record
// after it takes it back when the file stayed.
TEST(Manifest, AnUndeletedRecordTakesItsDeletedRecordBack) {
    std::string text = siftweed::manifest_line("run", {"id", "time", "C:\\NEWS\\", "/news", "-LW"});
    text += siftweed::manifest_line("deleted", {"deleted/a.bak", "3", "unwanted", "C:\\NEWS\\A.BAK", "/news/a.bak"});
    text += siftweed::manifest_line("deleted", {"deleted/b.bak", "4", "unwanted", "C:\\NEWS\\B.BAK", "/news/b.bak"});
    text += siftweed::manifest_line("undeleted", {"deleted/a.bak"});
    const siftweed::RunManifest m = siftweed::read_manifest(text);
    ASSERT_EQ(m.deleted.size(), 1u);
    EXPECT_EQ(m.deleted[0].store_file, "deleted/b.bak");
}

// The record of the group file a run read belongs to the group record in
// front of it; an index of an older siftweed has none, and a record cut
// short or without a group in front of it counts for nothing.
TEST(Manifest, TheOriginalGroupFileBelongsToItsGroup) {
    const siftweed::OriginalGroupFile read{66306, 1234567, 4096, 1798975574678585682, 1798975574678585690, 117};
    const std::string group = siftweed::manifest_line("group", {"comp.dlu", "C:\\NEWS\\comp.dlu", "/news/comp.dlu", "message"}) +
                              siftweed::manifest_line("list", {"0", "siftweed.dat"}) +
                              siftweed::manifest_line("k", {"40", "1", "0", "1"});
    const siftweed::RunManifest with = siftweed::read_manifest(group + siftweed::manifest_line("original", siftweed::original_fields(read)));
    ASSERT_EQ(with.originals.count("comp.dlu"), 1u);
    const siftweed::OriginalGroupFile& o = with.originals.at("comp.dlu");
    EXPECT_EQ(o.device, read.device);
    EXPECT_EQ(o.inode, read.inode);
    EXPECT_EQ(o.size, read.size);
    EXPECT_EQ(o.modified_ns, read.modified_ns);
    EXPECT_EQ(o.changed_ns, read.changed_ns);
    EXPECT_EQ(o.first_killed, read.first_killed);
    EXPECT_EQ(with.killed.size(), 1u);

    EXPECT_TRUE(siftweed::read_manifest(group).originals.empty());
    EXPECT_TRUE(siftweed::read_manifest(group + "original\t66306\t1234567\t4096\n").originals.empty());
    EXPECT_TRUE(siftweed::read_manifest(siftweed::manifest_line("original", siftweed::original_fields(read))).originals.empty());
}

// A number field is a tab and the number's decimal form, for every length of
// it; the field's returned end is exact, and nothing in front of it changes.
TEST(Manifest, NumberFieldsAreDecimal) {
    std::vector<std::uint64_t> values = {0, UINT32_MAX, std::uint64_t(UINT32_MAX) + 1, UINT64_MAX};
    for (std::uint64_t power = 1; power <= 10000000000000000000u; power *= 10) {
        values.push_back(power - 1);
        values.push_back(power);
        values.push_back(power + 1);
        // This adds numbers with mixed digits: 1000 gives 7333. For the highest power the sum
        // wraps, which is defined for unsigned values and just yields one more number to test.
        values.push_back(power * 7 + power / 3);
        // 10^19 is the highest power of ten that 64 bits hold. Another multiplication would wrap
        // to a smaller number, and the loop condition could not be relied on to end the loop.
        if (power > UINT64_MAX / 10) break;
    }
    for (const std::uint64_t value : values) {
        // The field is written from index 1, so the '#' at index 0 shows whether anything in front
        // of it was touched.
        std::string buffer(2 + siftweed::number_field_size, '#');
        char* const end = siftweed::put_number_field(buffer.data() + 1, value);
        const std::string expected = "\t" + std::to_string(value);
        EXPECT_EQ(buffer[0], '#') << value;
        EXPECT_EQ(std::string(buffer.data() + 1, end), expected) << value;
    }
}

struct PlaceCase {
    const char* name;
    const char* state_dir;  // nullptr: unset
    const char* xdg;
    const char* home;
    const char* keep;
    std::string directory;
    int keep_days;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class StatePlace : public ::testing::TestWithParam<PlaceCase> {
protected:
    // The environment belongs to the whole process, so the old values are kept for TearDown. They
    // are copied because a later setenv may invalidate the pointer from getenv; nullopt marks a
    // variable that was unset, which is not the same as empty.
    void SetUp() override {
        for (const char* v : {"SIFTWEED_STATE_DIR", "XDG_STATE_HOME", "HOME", "SIFTWEED_KEEP_DAYS"}) {
            const char* old = std::getenv(v);
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    static void set(const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The expected directory of a case without HOME: the home directory of the
// user database.
constexpr const char* from_user_database = "<user database>";

TEST_P(StatePlace, FromTheEnvironment) {
    const PlaceCase& c = GetParam();
    set("SIFTWEED_STATE_DIR", c.state_dir);
    set("XDG_STATE_HOME", c.xdg);
    set("HOME", c.home);
    set("SIFTWEED_KEEP_DAYS", c.keep);
    const siftweed::StatePlace place = siftweed::state_place_from_environment();
    if (c.directory == from_user_database) {
        ASSERT_FALSE(siftweed::home_in_user_database().empty()) << "the user database names no home";
        EXPECT_EQ(place.directory, siftweed::home_in_user_database() + "/.local/state/siftweed");
    } else {
        EXPECT_EQ(place.directory, c.directory);
    }
    EXPECT_EQ(place.keep_days, c.keep_days);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, StatePlace,
    ::testing::Values(PlaceCase{"OwnFirst", "/s", "/x", "/h", nullptr, "/s", 30},
                      PlaceCase{"ThenXdg", nullptr, "/x", "/h", "7", "/x/siftweed", 7},
                      PlaceCase{"RelativeXdgIgnored", nullptr, "rel", "/h", "0", "/h/.local/state/siftweed", 0},
                      PlaceCase{"ThenHome", "", "", "/h", "-1", "/h/.local/state/siftweed", 30},
                      PlaceCase{"BadKeepDays", nullptr, nullptr, "/h", "7days", "/h/.local/state/siftweed", 30},
                      PlaceCase{"WithoutHomeTheUserDatabase", nullptr, nullptr, nullptr, nullptr, from_user_database, 30},
                      PlaceCase{"EmptyHomeTheUserDatabase", nullptr, nullptr, "", nullptr, from_user_database, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsoTime, ReadsBackTheInstant) {
    for (const std::time_t t : {std::time_t(0), std::time_t(1766499873), std::time(nullptr)}) {
        const std::string text = siftweed::local_iso_time(t);
        EXPECT_EQ(siftweed::parse_iso_time(text), t) << text;
    }
    // An offset of -05:30 is behind UTC, so it is added: 14:24:33 + 5:30 = 19:54:33.
    EXPECT_EQ(siftweed::parse_iso_time("2026-12-23T14:24:33-05:30"), siftweed::parse_iso_time("2026-12-23T19:54:33+00:00"));
    EXPECT_EQ(siftweed::parse_iso_time("not a time"), -1);
}

TEST(RunLog, PruneDropsOnlyOlderLines) {
    testutil::TempDir dir;
    const std::string old_line = siftweed::local_iso_time(1000) + " id1 run start\n";
    const std::string new_line = siftweed::local_iso_time(5000) + " id2 run start\n";
    dir.write("siftweed.log", old_line + "a line without a time\n" + new_line);
    const auto held = dos::host::HeldDirectory::open(dir.path().string());
    siftweed::RunLog log(&held, "id3");
    log.prune(3000);
    EXPECT_EQ(dir.read("siftweed.log"), "a line without a time\n" + new_line);
    log.write("one\nevent\x1b[2J");
    EXPECT_NE(dir.read("siftweed.log").find(" id3 one\\x0Aevent\\x1B[2J\n"), std::string::npos);
    EXPECT_FALSE(log.failed());
}

TEST(RunLog, AFailureIsNotedNotRaised) {
    testutil::TempDir dir;
    std::filesystem::create_directory(dir.path() / "siftweed.log");
    const auto held = dos::host::HeldDirectory::open(dir.path().string());
    siftweed::RunLog log(&held, "id");
    log.write("event");
    EXPECT_TRUE(log.failed());
    EXPECT_NE(log.failure().find("error"), std::string::npos);
}

// The lines of a run, as the log holds them (each after its time and id).
std::vector<std::string> events_of(const std::string& log, const std::string& id) {
    std::vector<std::string> events;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" " + id + " ");
        if (at != std::string::npos) events.push_back(line.substr(at + id.size() + 2));
    }
    return events;
}

// Two runs at once, each with its log open between lines: every line of
// both is there, none written over the other's.
TEST(RunLog, RunsAtOnceKeepEachOthersLines) {
    testutil::TempDir dir;
    const auto held = dos::host::HeldDirectory::open(dir.path().string());
    siftweed::RunLog first(&held, "id1");
    siftweed::RunLog second(&held, "id2");
    first.write("one");
    second.write("two");
    first.write("three");
    second.write("four");
    const std::string log = dir.read("siftweed.log");
    EXPECT_EQ(events_of(log, "id1"), (std::vector<std::string>{"one", "three"})) << log;
    EXPECT_EQ(events_of(log, "id2"), (std::vector<std::string>{"two", "four"})) << log;
}

// Another run's prune puts a new log in place while this run's log is open:
// this run's next lines go to the new one.
TEST(RunLog, ALineAfterAnotherRunsPruneGoesToTheNewLog) {
    testutil::TempDir dir;
    const auto held = dos::host::HeldDirectory::open(dir.path().string());
    siftweed::RunLog running(&held, "id1");
    running.write("before the prune");
    siftweed::RunLog pruning(&held, "id2");
    pruning.prune(std::numeric_limits<std::time_t>::max());
    running.write("after the prune");
    EXPECT_EQ(events_of(dir.read("siftweed.log"), "id1"), (std::vector<std::string>{"after the prune"}));
    EXPECT_FALSE(running.failed());
}

}  // namespace
