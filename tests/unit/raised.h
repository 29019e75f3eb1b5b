// The error number a runtime operation raises, for tests of its failures.
#pragma once
#include <functional>

#include "errors/error.h"

namespace testutil {

// The number of the error the operation raised, or 0 when it completed.
inline int error_raised_by(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const dos::BasicError& e) {
        return e.number;
    }
    return 0;
}

}  // namespace testutil
