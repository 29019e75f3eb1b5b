// Why a run deletes a file.
#pragma once

namespace siftweed {

// Named by the unwanted-group list; a group file of 0 bytes; a filtered
// group file of at most the small-file threshold.
enum class DeletionReason { unwanted, empty, small };

}  // namespace siftweed
