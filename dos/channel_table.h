// The channel table: files known by their numbers 1 to 255 while open, and
// the file operations that must know which files are open (deletion).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "dos/dos_fs.h"
#include "dos/numbered_names.h"
#include "dos/text_channel.h"
#include "host/file_batch.h"

namespace dos {

// Told of every file a removal deletes, by its host path: before the
// deletion (to keep a copy) and after it, whether it took place.
class DeletionWatch {
public:
    virtual ~DeletionWatch() = default;
    virtual void before_delete(const std::string& host_path) = 0;
    virtual void after_delete(const std::string& host_path, bool deleted) = 0;
};

class Channels {
public:
    static constexpr int first = 1;
    static constexpr int last = 255;

    explicit Channels(DosFileSystem& fs) : fs_(fs) {}

    // Opens an existing file for reading: 52 for a channel outside 1..255 or
    // an empty name, 55 when the channel is open, 76 missing directory, 75
    // access refused, 53 every other failure.
    void open_input(int number, std::string_view dos_name);
    // Creates a file for writing: 52, 55 (also when the file is open on
    // another channel), 76, 75 (read-only, not the user's to write, or no
    // ordinary file), 67 (no handle). The text is written as a new file that
    // takes the name, replacing what it held, when the channel is closed;
    // `durability` says how far its close flushes it (host_files.h).
    void open_output(int number, std::string_view dos_name,
                     host::Durability durability = host::Durability::synced);
    // The same for a file of a numbered series, found through `series`.
    // Closed, it reaches the disk and takes its name with others of a batch
    // (host/file_batch.h): when the batch is due, and at the latest before a
    // channel is opened for input, a file is deleted, or every channel is
    // closed or discarded. Its close raises also the errors of putting the
    // batch in place.
    void open_output(int number, std::string_view dos_name, NumberedNames& series);
    // An output that goes nowhere (host::NewFile::nowhere): opened with the
    // checks of open_output, its bytes counted (bytes_printed) and dropped;
    // closing it changes no file.
    void open_nowhere(int number, std::string_view dos_name);
    // Writes out the buffer, puts an output in place and frees the channel;
    // nothing when not open. Raises the error of a failing final write (the
    // name then keeps what it held) after the channel is freed.
    void close(int number);
    // Frees the channel; an output is dropped unwritten, its name keeps
    // what it held.
    void discard(int number) noexcept;
    // Frees every channel as discard() does; the closed files of a series
    // still take their names (they are complete).
    void discard_all() noexcept;
    // Closes every channel and puts the closed files of a series in place;
    // the first error of a final write is raised after all are closed.
    void close_all();

    bool is_open(int number) const;
    // The output open on a channel stays mode 0600 when it is put in place:
    // a work file whose final attributes come from the file it replaces
    // later. 52 when no output is open there.
    void stay_private(int number);

    // The channel for reading: 52 when not open, 62 when open for output.
    InputChannel& reader(int number);
    // The channel for printing: 52 when not open, 54 when open for input.
    OutputChannel& writer(int number);

    std::string_view read_line(int number);
    // End-of-file test: 52 when not open, 54 for a channel open for output.
    bool eof(int number);
    std::int64_t size(int number);    // 52 when not open
    // The host path of the file open on a channel (52 when not open).
    const std::string& host_path(int number) const;

    // Deletes every ordinary file matching a name or pattern, in order: 53
    // when nothing matches, 55 for a file that is open, 75 for a read-only
    // file; the files before the failing one stay deleted.
    void remove(std::string_view dos_name);
    // The same, with the files whose bare name `spared` holds for left out
    // (53 when nothing else matches); `watch`, when given, is told of each
    // deletion before and after it.
    void remove(std::string_view dos_name, const std::function<bool(std::string_view name)>& spared,
                DeletionWatch* watch = nullptr);
    // The same removal, with every check and every error, where each file is
    // only taken for deleted (DosFileSystem::act_as_deleted), none unlinked.
    void act_as_removing(std::string_view dos_name, const std::function<bool(std::string_view name)>& spared,
                         DeletionWatch* watch);

    DosFileSystem& fs() { return fs_; }
    // For words about a failure: the name given to the last open or
    // removal, or, when an operation on a channel failed since, the name the
    // channel was last opened with.
    const std::string& last_name() const { return last_name_; }

    // The input files read so far (and the open ones) that hold line feeds
    // not preceded by a carriage return: host path -> how many (the most of
    // any one reading).
    std::map<std::string, std::int64_t> lone_line_feeds() const;

private:
    // Frees an input channel, noting its lone line feeds.
    void release_input(int number) noexcept;
    std::map<std::string, std::int64_t> lone_line_feeds_;
    void check_number(int number) const;
    void open_output_file(int number, std::string_view dos_name, host::Durability durability, bool nowhere);
    void remove_files(std::string_view dos_name, const std::function<bool(std::string_view name)>& spared,
                      DeletionWatch* watch, bool for_real);
    bool is_open_host_path(const std::string& host_path) const;
    // Raises `error` for an operation on a channel, naming its file.
    [[noreturn]] void raise_on(int number, int error);
    // The checks of open_output before the name is resolved.
    void check_output(int number, std::string_view dos_name);
    // The closed files of a series take their names now.
    void put_batch_in_place();

    DosFileSystem& fs_;
    std::string last_name_;
    std::array<std::string, last + 1> names_{};  // by channel: the name of its last open
    std::array<std::unique_ptr<InputChannel>, last + 1> inputs_{};
    std::array<std::unique_ptr<OutputChannel>, last + 1> outputs_{};
    std::array<bool, last + 1> in_batch_{};  // by channel: an output of a series
    host::FileBatch batch_;
};

// Moves a complete file over another in one atomic rename, so that at every
// moment one of the two full texts stands under the target's name; the target
// lends the file its permissions and, where allowed, its owner, and the
// directory is flushed to disk afterwards.
void replace_file(const std::string& from_host_path, const std::string& to_host_path);

}  // namespace dos
