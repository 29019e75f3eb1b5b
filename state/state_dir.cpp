/*
 * Settles where the state directory lies, opens it under checks, and turns times into text and
 * back. state_place_from_environment yields a path, and open_state_directory answers a path with
 * either a held directory or a refusal in words; a BasicError on the way becomes part of that
 * text. local_iso_time and parse_iso_time are a pair: the run log writes its lines with the first
 * and prunes by the second, so their formats must change together.
 */
#include "state/state_dir.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

#include "errors/error.h"
#include "state/state_files.h"

namespace siftweed {

namespace {

// Unset and set to nothing come out alike, as an empty string.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

int keep_days_of(const std::string& text) {
    int days = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), days);
    // The whole text must be a number from 0 up: "7" gives 7, while "7d", "-1" and a number too
    // large for an int give 30.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || days < 0) return 30;
    return days;
}

}  // namespace

std::string home_in_user_database() {
    // getpwuid_r with a buffer of the size the system suggests.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small. It doubles until it holds 1 MiB, six times from
    // 16384, and a last try is made at that size.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // A failed lookup and a user without an entry both leave found null.
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return "";
    // pw_dir points into buffer, so the text is copied out before the buffer goes.
    return found->pw_dir;
}

StatePlace state_place_from_environment() {
    StatePlace place;
    const std::string keep = environment("SIFTWEED_KEEP_DAYS");
    place.keep_days = keep_days_of(keep);
    // For "off", keep_days has fallen back to 30, so keeping alone tells that nothing is kept.
    place.keeping = keep != "off";
    // The first usable setting wins. A relative XDG_STATE_HOME is passed over and HOME tried next,
    // while SIFTWEED_STATE_DIR is taken as it stands.
    if (std::string own = environment("SIFTWEED_STATE_DIR"); !own.empty())
        place.directory = own;
    else if (std::string xdg = environment("XDG_STATE_HOME"); !xdg.empty() && xdg[0] == '/')
        place.directory = xdg + "/siftweed";
    else if (std::string home = environment("HOME"); !home.empty())
        place.directory = home + "/.local/state/siftweed";
    else if (std::string own_home = home_in_user_database(); !own_home.empty())
        place.directory = own_home + "/.local/state/siftweed";
    return place;
}

StateAccess open_state_directory(const std::string& path, bool make) {
    StateAccess access;
    if (path.empty()) {
        access.refusal =
            "no state directory: neither SIFTWEED_STATE_DIR nor XDG_STATE_HOME nor HOME is set, and the user "
            "database names no home directory";
        return access;
    }
    const std::string where = "the state directory " + path;
    if (!make && !dos::host::entry_status(path)) {
        access.missing = true;
        access.refusal = where + " does not exist";
        return access;
    }
    try {
        dos::make_private_directories(path);
    } catch (const dos::BasicError& e) {
        access.refusal = where + " cannot be made: " + dos::error_words(e.number);
        return access;
    }
    // make_private_directories is content with whatever the path leads to, a link to a directory
    // included, so a link is looked for here.
    if (const auto entry = dos::host::entry_status(path); entry && entry->kind == dos::host::Kind::link) {
        access.refusal = where + " is a symbolic link";
        return access;
    }
    dos::host::HeldDirectory dir;
    try {
        dir = dos::host::HeldDirectory::open(path);
    } catch (const dos::BasicError& e) {
        access.refusal = where + " cannot be opened as a directory: " + dos::error_words(e.number);
        return access;
    }
    // Owner and mode come from the opened directory, not from its path, so they describe the very
    // directory that is handed over.
    const dos::host::Status st = dir.status();
    if (st.owner != dos::host::running_user()) {
        access.refusal = where + " belongs to another user (uid " + std::to_string(st.owner) + ")";
        return access;
    }
    // The write bits of group and others: 0775 has one of them and is changed, 0755 has none and
    // stays.
    if (st.mode & 022) {
        try {
            dir.set_mode(0700);
        } catch (const dos::BasicError& e) {
            access.refusal = where + " may be written by others and cannot be made private: " +
                             dos::error_words(e.number);
            return access;
        }
        access.note = where + " could be written by others; it was made private (mode 0700)";
    }
    // Moved only after the last check, so that every refusal above leaves access.directory not
    // held.
    access.directory = std::move(dir);
    return access;
}

std::string run_id_for(std::time_t start, long process_id) {
    std::tm local{};
    ::localtime_r(&start, &local);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0: 126 and 11 print as 202612.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%ld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, process_id);
    return text;
}

std::string local_iso_time(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    const long offset = local.tm_gmtoff / 60;
    // The sign is taken off before dividing, or both parts would carry it: -12600 seconds are -210
    // minutes, printed as -03:30.
    const long hours = (offset < 0 ? -offset : offset) / 60;
    const long minutes = (offset < 0 ? -offset : offset) % 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                  hours, minutes);
    return text;
}

std::time_t parse_iso_time(const std::string& text) {
    std::tm t{};
    char sign = 0;
    int oh = 0, om = 0;
    // All nine fields must be read, so a time ending in "Z" instead of an offset gives -1.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min, &t.tm_sec, &sign, &oh, &om) != 9 ||
        (sign != '+' && sign != '-'))
        return -1;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    const long offset = (oh * 60L + om) * 60L * (sign == '-' ? -1 : 1);
    // timegm takes the fields as UTC, so the offset is subtracted: 14:24:33+01:00 has offset 3600
    // and is 13:24:33 UTC, whatever the local zone is now.
    return ::timegm(&t) - offset;
}

}  // namespace siftweed
