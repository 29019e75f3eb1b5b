// swreport's actor (filter/run_actor.h): siftweed's run sequence plays in it
// and nothing changes. Every file is opened for reading only; a file the run
// would write (a work file, a history, "lw.chn") goes nowhere, its bytes
// counted; a file it would delete is only taken for deleted, so that the
// run's later lookups, matches and listings miss it as they would. What the
// run would have saved in a history it reads back later is answered from
// memory; a group file it would have replaced and reads again is told as
// such (its new text is not held).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "filter/run_actor.h"

namespace dos {
struct ProgramStart;
struct Runtime;
}

namespace swreport {

// A file the run would delete.
struct Deletion {
    std::string host_path;
    std::string dos_name;  // the directory of the name given + the name on disk
    std::int64_t size = 0;
    siftweed::DeletionReason why;
};

class RecordingActor : public siftweed::RunActor {
public:
    explicit RecordingActor(dos::Runtime& rt) : rt_(rt) {}

    siftweed::WildcardListing wildcard_listing() const override { return siftweed::WildcardListing::in_memory; }
    void delete_files(std::string_view dos_name, const Spared& spared, siftweed::DeletionReason why,
                      dos::DeletionWatch* watch) override;
    std::string open_work_file(const std::string& dos_name) override;
    void remove_work_file(const std::string& dos_name) override;
    std::int64_t replace_group_file(const siftweed::GroupReplacement& replacement) override;
    std::optional<std::int64_t> size_after_replacement(const std::string& dos_name) override;
    void save_history(const siftweed::HistoryFile& file, const siftweed::KillList& list) override;
    const siftweed::KillList* history_saved(const std::string& dos_name) const override;
    void open_chain_file(int channel, const std::string& dos_name) override;
    void start_reader(const dos::ProgramStart& start) override;
    bool text_not_held(const std::string& group_host) const override { return replaced_.count(group_host) > 0; }

    // The size of a group file's filtered text, once the run has replaced it.
    std::optional<std::int64_t> size_of_replaced(const std::string& group_host) const {
        const auto it = replaced_.find(group_host);
        return it == replaced_.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }

protected:
    // Told of every file the run would delete, after its checks passed.
    virtual void deleted(const Deletion&) {}

    dos::Runtime& rt_;

private:
    std::map<std::string, std::int64_t> replaced_;          // group host path -> size of its filtered text
    std::map<std::string, siftweed::KillList> histories_;  // history host path -> the list saved there
    std::optional<std::int64_t> last_replaced_size_;
};

// 0 when the file opens for reading, else the error number of opening it;
// it is closed again at once.
int open_error(dos::Runtime& rt, const std::string& dos_name);

}  // namespace swreport
