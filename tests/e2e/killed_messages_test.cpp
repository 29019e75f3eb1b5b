// Killed messages in the store, byte for byte as the group file held them,
// whatever their lines' ends and however long they are: held whole while
// read, spilled before the kill, grown past what the store holds in memory
// once killed, the last one without its line end. The kept messages around
// them reach the group file with CR LF line ends and an empty line each.
#include <string>
#include <vector>

#include "harness.h"
#include "safety_net.h"

namespace e2e {
namespace {

// A message as the group file holds it and as the work file writes it.
struct Message {
    std::string bytes;
    std::string written;  // with the empty line after it
    bool killed;
};

// `lines` lines of text `text` and a number, with CR LF, then the "." line.
Message plain(const std::string& text, int lines, bool killed) {
    std::string bytes;
    for (int i = 1; i <= lines; ++i) bytes += text + " " + std::to_string(i) + "\r\n";
    bytes += ".\r\n";
    return {bytes, bytes + "\r\n", killed};
}

struct KilledCase {
    const char* name;
    std::vector<Message> messages;
};

std::ostream& operator<<(std::ostream& os, const KilledCase& c) { return os << c.name; }

const std::string zero_byte(1, '\0');

// Lines read with a lone CR, a 0 byte, or a line feed inside.
const Message odd_killed{"From: a\rSubject: KILLME" + zero_byte + " now\r\nbody\n inside\r\n.\r\n", "", true};
const Message odd_kept{"From: b\rtext" + zero_byte + "\r\n.\r\n", "From: b\r\ntext\r\n.\r\n\r\n", false};
// 1200 lines, of which the first 1000 go to the spill file before the kill.
const Message spilled_killed = [] {
    Message m = plain("line of a long message", 1100, true);
    m.bytes = m.bytes.substr(0, m.bytes.size() - 3) + "KILLME late\r\n" + plain("more", 99, true).bytes;
    return m;
}();
// Killed by its first line, then more than a megabyte.
const Message large_killed = [] {
    Message m = plain(std::string(1000, 'x'), 1500, true);
    m.bytes = "KILLME first\r\n" + m.bytes;
    return m;
}();

class StoreHoldsKilledMessages : public SafetyNet, public ::testing::WithParamInterface<KilledCase> {};

TEST_P(StoreHoldsKilledMessages, AsTheGroupFileHeldThem) {
    std::string group, kept, killed;
    for (const Message& m : GetParam().messages) {
        group += m.bytes;
        (m.killed ? killed : kept) += m.killed ? m.bytes : m.written;
    }
    write("news/siftweed.grp", "big.dlu\r\n");
    write("news/big.swl", "KILLME\r\n");
    write("news/big.dlu", group);

    ASSERT_EQ(run_example().status, 0);

    EXPECT_EQ(read("news/big.dlu"), kept);
    EXPECT_EQ(stored("big.dlu"), killed);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, StoreHoldsKilledMessages,
    ::testing::Values(
        KilledCase{"OddLineEnds", {plain("kept", 2, false), odd_killed, odd_kept, odd_killed}},
        KilledCase{"SpilledBeforeTheKill", {plain("kept", 3, false), spilled_killed, plain("after", 2, false)}},
        KilledCase{"LargerThanHeldOnceKilled", {large_killed, plain("kept", 3, false), large_killed}},
        KilledCase{"LastMessageWithoutLineEnd",
                   {plain("kept", 1, false), Message{"a\r\nKILLME at the end", "", true}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
