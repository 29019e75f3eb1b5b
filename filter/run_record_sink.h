// The sink that takes down what a scan did for the run log and the killed
// store: messages or lines kept and killed, the hits of each kill text, and
// every killed unit, with its byte range in the group file and the kill text
// that took it (the first one in line mode), handed to the store's writer
// with its bytes as read. A killed message's bytes come from the held
// message (held_message.h), which the work file's sink fills before this
// sink hears of the message's end.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/state_files.h"
#include "state/killed_store.h"
#include "filter/held_message.h"
#include "filter/scan_sink.h"
#include "state/store_manifest.h"

namespace siftweed {

class RunRecordSink final : public ScanSink {
public:
    // `group_list_file` names the group kill list (`<base>.swl`); `held` is
    // the message being read (when null, a killed message is copied from
    // the group file); the kill lists give the texts of the hits. Nothing
    // is kept until keep_in() names a store.
    RunRecordSink(std::string group_list_file, const HeldMessage* held, const KillList* global = nullptr,
                  const KillList* group = nullptr)
        : group_list_file_(std::move(group_list_file)), held_(held), global_(global), group_(group) {}

    // Where the killed units go from now on (null: nowhere).
    void keep_in(KilledGroupWriter* store) { store_ = store; }

    void hit(const Kill& kill) override {
        auto& hits = kill.hit.list == KillListId::global ? global_hits_ : group_hits_;
        const auto index = static_cast<std::size_t>(kill.hit.index);
        if (hits.size() <= index) hits.resize(index + 1);
        ++hits[index];
    }
    void message_killed(const Kill& kill) override {
        taken_by_ = kill.hit;
        taken_text_ = &kill.entry.text;
    }
    void message_end(const MessageEnd& end) override {
        if (!end.killed) {
            ++kept_;
            return;
        }
        ++killed_;
        if (store_)
            store_->add({end.first_byte, end.end_byte}, end.number, taken_by_.list, list_file(taken_by_.list),
                        taken_by_.index + 1, *taken_text_, held_ ? held_->whole_bytes() : std::nullopt);
    }
    void line_kept(const dos::Line&) override { ++kept_; }
    void line_killed(const Kill& first) override {
        ++killed_;
        if (store_)
            store_->add({first.line.first_byte, first.line.end_byte()}, first.number, first.hit.list,
                        list_file(first.hit.list), first.hit.index + 1, first.entry.text, first.line.bytes);
    }

    std::uint64_t kept() const { return kept_; }
    std::uint64_t killed() const { return killed_; }
    // Hits of each kill text of a list, by 0-based entry (shorter when the
    // last entries had none).
    const std::vector<std::uint64_t>& hits(KillListId list) const {
        return list == KillListId::global ? global_hits_ : group_hits_;
    }

    std::string_view list_file(KillListId list) const {
        return list == KillListId::global ? std::string_view("siftweed.dat") : std::string_view(group_list_file_);
    }
    // The kill text of a list's 0-based entry ("" when the list is not known).
    std::string_view text(KillListId list, std::size_t index) const {
        const KillList* kills = list == KillListId::global ? global_ : group_;
        return kills && index < kills->entries.size() ? std::string_view(kills->entries[index].text) : "";
    }

private:
    std::string group_list_file_;
    const HeldMessage* held_;
    KilledGroupWriter* store_ = nullptr;
    const KillList* global_;
    const KillList* group_;
    std::uint64_t kept_ = 0;
    std::uint64_t killed_ = 0;
    Hit taken_by_{KillListId::global, 0};
    const std::string* taken_text_ = nullptr;
    std::vector<std::uint64_t> global_hits_;
    std::vector<std::uint64_t> group_hits_;
};

}  // namespace siftweed
