// The sink that counts hits in the kill lists' history, in memory: every
// kill text that gains a hit gets one more hit and today's date as its
// last-hit date. The history files are saved from the lists afterwards
// (kill_lists.h). Not attached under -HIST.
#pragma once
#include "filter/kill_lists.h"
#include "filter/scan_sink.h"
#include "filter/today.h"

namespace siftweed {

class HistorySink final : public ScanSink {
public:
    // `group` may be an empty list when no group kill list is present.
    HistorySink(KillList& global, KillList& group, Today& today) : global_(global), group_(group), today_(today) {}

    void hit(const Kill& kill) override {
        KillEntry& entry = entry_of(global_, group_, kill.hit);
        entry.hits += 1;
        entry.last_hit = today_.text();
    }

private:
    KillList& global_;
    KillList& group_;
    Today& today_;
};

}  // namespace siftweed
