#include "state/state_dir.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace siftweed {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

int keep_days_of(const std::string& text) {
    int days = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || days < 0) return 30;
    return days;
}

}  // namespace

StatePlace state_place_from_environment() {
    StatePlace place;
    place.keep_days = keep_days_of(environment("SIFTWEED_KEEP_DAYS"));
    if (std::string own = environment("SIFTWEED_STATE_DIR"); !own.empty())
        place.directory = own;
    else if (std::string xdg = environment("XDG_STATE_HOME"); !xdg.empty() && xdg[0] == '/')
        place.directory = xdg + "/siftweed";
    else if (std::string home = environment("HOME"); !home.empty())
        place.directory = home + "/.local/state/siftweed";
    return place;
}

std::string run_id_for(std::time_t start, long process_id) {
    std::tm local{};
    ::localtime_r(&start, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%ld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, process_id);
    return text;
}

std::string local_iso_time(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    const long offset = local.tm_gmtoff / 60;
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
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min, &t.tm_sec, &sign, &oh, &om) != 9 ||
        (sign != '+' && sign != '-'))
        return -1;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    const long offset = (oh * 60L + om) * 60L * (sign == '-' ? -1 : 1);
    return ::timegm(&t) - offset;
}

}  // namespace siftweed
