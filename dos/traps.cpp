#include "dos/traps.h"

#include <cstdio>
#include <string_view>

#include "dos/channel_table.h"

namespace dos {

Place Place::of(const SourcePlace& where) {
    // The segment identifies the source file, the offset the line in it.
    std::uint32_t hash = 2166136261u;
    for (const char* p = where.file_name(); *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    return {static_cast<std::uint16_t>(hash ^ (hash >> 16)), static_cast<std::uint16_t>(where.line())};
}

std::string Place::text() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X:%04X", segment, offset);
    return buf;
}

void Traps::handle(const Handling& handling, int number) {
    if (!handling) throw FatalError{number, place()};
    try {
        handling(number);
    } catch (const BasicError& e) {
        // An error raised while an error is being handled is not trapped.
        throw FatalError{e.number, place()};
    }
}

bool Traps::more(Channels& channels, int channel, Where where) {
    if (!channels.is_open(channel)) return false;
    return test([&] { return !channels.eof(channel); }, where);
}

}  // namespace dos
