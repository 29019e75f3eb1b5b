// Today's date text (MM-DD-YYYY), taken from the system date when asked for
// and taken again only when the clock has moved on by a second.
#pragma once
#include <ctime>
#include <string>

#include "dos/system_text.h"

namespace siftweed {

class Today {
public:
    const std::string& text() {
        const std::time_t now = std::time(nullptr);
        if (now != taken_) {
            text_ = dos::date_text();
            taken_ = now;
        }
        return text_;
    }

private:
    std::time_t taken_ = -1;
    std::string text_;
};

}  // namespace siftweed
