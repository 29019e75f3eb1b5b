// The channels and file names of a group file's processing: the group file
// is read on channel 1, the work file "killwork.zzz" (beside the group file)
// is written on channel 3, and a message too long for the message buffer
// passes through the spill file "siftweed.tmp" on channel 99.
#pragma once

namespace siftweed {

namespace channel {
inline constexpr int group_file = 1;
inline constexpr int work_file = 3;
inline constexpr int spill_file = 99;
}  // namespace channel

inline constexpr const char* work_file_name = "killwork.zzz";
inline constexpr const char* spill_file_name = "siftweed.tmp";

// A filtered group file of at most this many bytes is deleted (unless -ZERODLU).
inline constexpr int small_file_threshold = 10;

}  // namespace siftweed
