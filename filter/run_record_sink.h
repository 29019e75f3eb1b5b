// The sink that takes down what a scan did for the run log and the killed
// store: messages or lines kept and killed, the hits of each kill text, and
// every killed unit, with its byte range in the group file and the kill text
// that took it (the first one in line mode), handed to the store's writer.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "conventions/state_files.h"
#include "filter/killed_store.h"
#include "filter/scan_sink.h"
#include "filter/store_manifest.h"

namespace siftweed {

class RunRecordSink final : public ScanSink {
public:
    // `group_list_file` names the group kill list (`<base>.swl`).
    // `store` is null when nothing is kept.
    RunRecordSink(std::string group_list_file, bool line_mode, KilledGroupWriter* store)
        : group_list_file_(std::move(group_list_file)), mode_(line_mode ? "line" : "message"), store_(store) {}

    void position(const ReadPosition& at) override {
        unit_start_ = read_;
        read_ = at.bytes;
    }
    void hit(const Kill& kill) override { ++hits_[{kill.hit.list, kill.hit.index}]; }
    void message_killed(const Kill& kill) override { taken_by_ = entry_for(kill); }
    void message_end(const MessageEnd& end) override {
        if (!end.killed) {
            ++kept_;
            return;
        }
        ++killed_;
        if (store_) store_->add({end.first_byte, end.end_byte}, std::move(taken_by_));
    }
    void line_kept(std::string_view) override { ++kept_; }
    void line_killed(const Kill& first) override {
        ++killed_;
        if (store_) store_->add({unit_start_, read_}, entry_for(first));
    }

    std::uint64_t kept() const { return kept_; }
    std::uint64_t killed() const { return killed_; }
    // Hits per kill text: (list, 0-based entry) -> hits.
    const std::map<std::pair<KillListId, int>, std::uint64_t>& hits() const { return hits_; }

    std::string list_file(KillListId list) const { return list == KillListId::global ? "siftweed.dat" : group_list_file_; }

private:
    KilledEntry entry_for(const Kill& kill) const {
        KilledEntry k;
        k.mode = mode_;
        k.number = kill.number;
        k.list_file = list_file(kill.hit.list);
        k.entry = kill.hit.index + 1;
        k.kill_text = kill.entry.text;
        return k;
    }

    std::string group_list_file_;
    std::string mode_;
    std::int64_t read_ = 0;
    std::int64_t unit_start_ = 0;
    std::uint64_t kept_ = 0;
    std::uint64_t killed_ = 0;
    KilledEntry taken_by_;
    KilledGroupWriter* store_;
    std::map<std::pair<KillListId, int>, std::uint64_t> hits_;
};

}  // namespace siftweed
