/*
 * Raises numbered errors as exceptions and puts them into words. Both raise functions throw a
 * BasicError, which a step run by Traps catches to keep its host errno and pass its number to the
 * handling in force. The wording functions build on one another: bare message, message with
 * number, then the host's reason inside the same parentheses.
 */
#include "errors/error.h"

#include <cstring>

namespace dos {

// Leaves host_errno at 0, which the wording functions take as no reason to add.
void raise_error(int number) { throw BasicError{number}; }

void raise_host_error(int number, int host_errno) { throw BasicError{number, host_errno}; }

std::string host_reason(int host_errno) {
    if (host_errno == 0) return "";
    char buffer[256];
    // The GNU strerror_r gives its text (which may not be in `buffer`).
    return ::strerror_r(host_errno, buffer, sizeof buffer);
}

std::string_view error_message(int number) {
    switch (number) {
        case 5: return "Illegal function call";
        case 6: return "Overflow";
        case 7: return "Out of memory";
        case 9: return "Subscript out of range";
        case 13: return "Type mismatch";
        case 14: return "Out of string space";
        case 16: return "String formula too complex";
        case 19: return "No RESUME";
        case 52: return "Bad file name or number";
        case 53: return "File not found";
        case 54: return "Bad file mode";
        case 55: return "File already open";
        case 57: return "Device I/O error";
        case 58: return "File already exists";
        case 61: return "Disk full";
        case 62: return "Input past end of file";
        case 64: return "Bad file name";
        case 67: return "Too many files";
        case 70: return "Permission denied";
        case 71: return "Disk not ready";
        case 72: return "Disk-media error";
        case 74: return "Rename across disks";
        case 75: return "Path/File access error";
        case 76: return "Path not found";
        default: return "Unprintable error";
    }
}

std::string error_words(int number) {
    return std::string(error_message(number)) + " (error " + std::to_string(number) + ")";
}

std::string error_words(int number, int host_errno) {
    std::string words = error_words(number);
    const std::string reason = host_reason(host_errno);
    // The last character is the closing parenthesis, so inserting just before it turns "Disk full
    // (error 61)" into "Disk full (error 61: ...)". For errno 0 the reason is empty and the words
    // stay as they are.
    if (!reason.empty() && words.ends_with(")")) words.insert(words.size() - 1, ": " + reason);
    return words;
}

}  // namespace dos
