// Numbered errors. Every failing operation of the runtime raises exactly one
// of these; what happens next is decided by the error trap in force (traps.h).
#pragma once
#include <string>
#include <string_view>

namespace dos {

// An error raised by a runtime operation, carrying its DOS error number,
// and for a failed call of the host, the host's own reason (errno; 0 when
// there is none), for the words about a failure.
struct BasicError {
    int number;
    int host_errno = 0;
};

// The error numbers the runtime raises.
namespace err {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int subscript_out_of_range = 9;
inline constexpr int type_mismatch = 13;
inline constexpr int no_resume = 19;
inline constexpr int bad_file_name_or_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int bad_file_mode = 54;
inline constexpr int file_already_open = 55;
inline constexpr int device_io_error = 57;
inline constexpr int file_already_exists = 58;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_file_name = 64;
inline constexpr int too_many_files = 67;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int rename_across_disks = 74;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
}  // namespace err

[[noreturn]] void raise_error(int number);
// Raises `number` with the host's reason beside it.
[[noreturn]] void raise_host_error(int number, int host_errno);
// The host's reason in words ("Permission denied"); "" for 0.
std::string host_reason(int host_errno);

// The message the fatal error report shows for an error number;
// "Unprintable error" for numbers without one.
std::string_view error_message(int number);
// The message and the number, as the words about a failure name an error:
// "File not found (error 53)".
std::string error_words(int number);
// The same with the host's reason beside the number, when there is one:
// "Path/File access error (error 75: Permission denied)".
std::string error_words(int number, int host_errno);

}  // namespace dos
