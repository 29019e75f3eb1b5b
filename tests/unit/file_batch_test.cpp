// A batch of new files: nothing shows under the names until the batch is
// put in place, then every file does, whole; a dropped batch leaves the
// names as they were and no hidden file behind.
#include "host/file_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "errors/error.h"
#include "temp_dir.h"

namespace dos::host {
namespace {

namespace fs = std::filesystem;

NewFile written(const std::string& path, const std::string& text) {
    NewFile file = NewFile::create(path);
    write_all(file.fd(), text.data(), text.size());
    return file;
}

std::size_t entry_count(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(FileBatch, NamesTakeTheirTextsWhenPutInPlace) {
    testutil::TempDir dir;
    dir.write("B", "old");
    FileBatch batch;
    batch.add(written(dir.file("A"), "first"), 5);
    batch.add(written(dir.file("B"), "second"), 6);
    EXPECT_FALSE(fs::exists(dir.path() / "A"));
    EXPECT_EQ(dir.read("B"), "old");
    batch.put_in_place();
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(dir.read("A"), "first");
    EXPECT_EQ(dir.read("B"), "second");
    EXPECT_EQ(entry_count(dir.path()), 2u);
}

TEST(FileBatch, ADroppedBatchLeavesTheNamesAndNothingHidden) {
    testutil::TempDir dir;
    dir.write("B", "old");
    {
        FileBatch batch;
        batch.add(written(dir.file("A"), "first"), 5);
        batch.add(written(dir.file("B"), "second"), 6);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "A"));
    EXPECT_EQ(dir.read("B"), "old");
    EXPECT_EQ(entry_count(dir.path()), 1u);
}

TEST(FileBatch, AFailingRenameKeepsThoseBeforeAndDropsTheRest) {
    testutil::TempDir dir;
    FileBatch batch;
    batch.add(written(dir.file("A"), "first"), 5);
    batch.add(written(dir.file("B"), "second"), 6);
    batch.add(written(dir.file("C"), "third"), 5);
    fs::create_directory(dir.path() / "B");  // no file can take its name
    dir.write("B/inside", "x");
    EXPECT_THROW(batch.put_in_place(), BasicError);
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(dir.read("A"), "first");
    EXPECT_TRUE(fs::is_directory(dir.path() / "B"));
    EXPECT_FALSE(fs::exists(dir.path() / "C"));
    EXPECT_EQ(entry_count(dir.path()), 2u);
}

TEST(FileBatch, DueAtItsCountOfFiles) {
    testutil::TempDir dir;
    FileBatch batch;
    EXPECT_FALSE(batch.due());
    for (std::size_t i = 0; i < FileBatch::most_files; ++i) {
        EXPECT_FALSE(batch.due()) << i;
        batch.add(written(dir.file("P" + std::to_string(i)), "x"), 1);
    }
    EXPECT_TRUE(batch.due());
    batch.put_in_place();
    EXPECT_EQ(entry_count(dir.path()), FileBatch::most_files);
}

TEST(FileBatch, DueAtItsCountOfBytes) {
    testutil::TempDir dir;
    FileBatch batch;
    batch.add(written(dir.file("A"), "x"), FileBatch::most_bytes - 1);
    EXPECT_FALSE(batch.due());
    batch.add(written(dir.file("B"), "x"), 1);
    EXPECT_TRUE(batch.due());
}

}  // namespace
}  // namespace dos::host
