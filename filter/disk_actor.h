// siftweed's actor: it does to the files what the run asks (run_actor.h).
#pragma once
#include "filter/run_actor.h"

namespace dos {
struct ProgramStart;
struct Runtime;
}

namespace siftweed {

// The work file opened by one call is found again by the replacement through its fixed channel in
// the runtime, not through a member.
class DiskActor final : public RunActor {
public:
    explicit DiskActor(dos::Runtime& rt) : rt_(rt) {}

    WildcardListing wildcard_listing() const override { return WildcardListing::through_interpreter; }
    void delete_files(std::string_view dos_name, const Spared& spared, DeletionReason why,
                      dos::DeletionWatch* watch) override;
    std::string open_work_file(const std::string& dos_name) override;
    void remove_work_file(const std::string& dos_name) override;
    // Returns the bytes late writers appended; above 0 the group stage filters the group again, at
    // most three more times.
    std::int64_t replace_group_file(const GroupReplacement& replacement) override;
    // Empty when the open or the size query fails, and the small-file deletion is then skipped.
    std::optional<std::int64_t> size_after_replacement(const std::string& dos_name) override;
    void save_history(const HistoryFile& file, const KillList& list) override;
    const KillList* history_saved(const std::string&) const override { return nullptr; }
    void open_chain_file(int channel, const std::string& dos_name) override;
    void start_reader(const dos::ProgramStart& start) override;
    // True would make the group stage close the group file unfiltered.
    bool text_not_held(const std::string&) const override { return false; }

private:
    dos::Runtime& rt_;
};

}  // namespace siftweed
