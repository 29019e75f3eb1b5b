// The sink that takes down what a scan did for the run log and the killed
// store: messages or lines kept and killed, the hits of each kill text, and
// every killed unit, with its byte range in the group file and the kill text
// that took it (the first one in line mode), handed to the store's writer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/text_channel.h"
#include "state/state_files.h"
#include "state/killed_store.h"
#include "filter/scan_sink.h"
#include "state/store_manifest.h"

namespace siftweed {

class RunRecordSink final : public ScanSink {
public:
    // `group_list_file` names the group kill list (`<base>.swl`); `store` is
    // null when nothing is kept; the kill lists give the texts of the hits.
    RunRecordSink(std::string group_list_file, KilledGroupWriter* store, const KillList* global = nullptr,
                  const KillList* group = nullptr)
        : group_list_file_(std::move(group_list_file)), store_(store), global_(global), group_(group) {}

    // The group file being scanned: a killed unit still in its buffer is
    // handed to the store as read, so that the store need not read it again.
    void bytes_from(const dos::InputChannel& input) { input_ = &input; }

    void position(const ReadPosition& at) override {
        unit_start_ = read_;
        read_ = at.bytes;
    }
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
                        taken_by_.index + 1, *taken_text_, as_read(end.first_byte, end.end_byte));
    }
    void line_kept(std::string_view) override { ++kept_; }
    void line_killed(const Kill& first) override {
        ++killed_;
        if (store_)
            store_->add({unit_start_, read_}, first.number, first.hit.list, list_file(first.hit.list),
                        first.hit.index + 1, first.entry.text, as_read(unit_start_, read_).value_or(first.line));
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
    std::optional<std::string_view> as_read(std::int64_t first, std::int64_t end) const {
        return input_ ? input_->buffered(first, end) : std::nullopt;
    }

    std::string group_list_file_;
    const dos::InputChannel* input_ = nullptr;
    KilledGroupWriter* store_;
    const KillList* global_;
    const KillList* group_;
    std::int64_t read_ = 0;
    std::int64_t unit_start_ = 0;
    std::uint64_t kept_ = 0;
    std::uint64_t killed_ = 0;
    Hit taken_by_{KillListId::global, 0};
    const std::string* taken_text_ = nullptr;
    std::vector<std::uint64_t> global_hits_;
    std::vector<std::uint64_t> group_hits_;
};

}  // namespace siftweed
