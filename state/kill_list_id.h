// Which of a group's two kill lists a kill text comes from: the global list
// ("siftweed.dat") or the group's own. The killed store records it with
// every unit it keeps.
#pragma once

namespace siftweed {

enum class KillListId { global, group };

}  // namespace siftweed
