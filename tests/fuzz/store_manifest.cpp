// The index of a run's killed store, read back by swundo. Any bytes read as
// an index give units that can stand in a file (no negative place, no end
// past the largest offset), and reading each of them from a small store
// file gives at most the bytes it holds there, without a crash. Records
// written from what was read read back the same.
#include <cstdint>
#include <string>

#include "state/state_files.h"
#include "state/store_manifest.h"
#include "fuzz_support.h"

namespace {

using namespace fuzz;

void read_units(const std::string& data) {
    const siftweed::RunManifest m = siftweed::read_manifest(data);
    static const dos::host::HeldDirectory store = [] {
        write_file(scratch() / "store", "0123456789abcdef");
        return dos::host::HeldDirectory::open(scratch().string());
    }();
    for (const siftweed::KilledEntry& k : m.killed) {
        FUZZ_CHECK(k.offset >= 0 && k.length >= 0 && k.length <= INT64_MAX - k.offset, "a unit's place");
        const std::string bytes = dos::read_file_range(store, "store", k.offset, k.length);
        FUZZ_CHECK(static_cast<std::int64_t>(bytes.size()) <= k.length && bytes.size() <= 16, "bytes read");
    }
}

void write_again(const std::string& data) {
    const auto records = siftweed::parse_manifest(data);
    std::string written;
    for (const siftweed::ManifestRecord& r : records) written += siftweed::manifest_line(r.kind, r.fields);
    const auto again = siftweed::parse_manifest(written);
    FUZZ_CHECK(again.size() == records.size(), "every record reads back");
    for (std::size_t i = 0; i < records.size(); ++i) {
        FUZZ_CHECK(again[i].kind == records[i].kind, "a record's kind");
        FUZZ_CHECK(again[i].fields == records[i].fields, "a record's fields");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Input in = take_input(bytes, size);
    read_units(in.data);
    write_again(in.data);
    return 0;
}
