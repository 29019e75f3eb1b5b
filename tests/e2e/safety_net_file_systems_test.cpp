// The run log, the killed store and swundo from end to end with the state
// directory on a file system of its own: one that is full, and one that
// nothing reaches by a rename or a second name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "harness.h"
#include "safety_net.h"

namespace e2e {
namespace {

// The state directory on a tmpfs of its own (which needs root; the test is
// skipped without it), unmounted after the test.
class StateOnItsOwnFileSystem : public SafetyNet {
protected:
    void mount_state(const std::string& options) {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system for the state needs root";
        fs::create_directories(state_dir());
        const std::string command = "mount -t tmpfs -o " + options + " tmpfs '" + state_dir().string() + "'";
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot mount a tmpfs: " << command;
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) std::system(("umount '" + state_dir().string() + "'").c_str());
        SafetyNet::TearDown();
    }

private:
    bool mounted_ = false;
};

// No store, no kill: a state directory on a full file system, and one that
// cannot be made, leave every group file and every deletable file as it
// was; the groups show the store's error, and standard error says why.
class SafetyNetFullStore : public StateOnItsOwnFileSystem {
protected:
    void SetUp() override {
        SafetyNet::SetUp();
        mount_state("size=16k");
        if (IsSkipped()) return;
        std::ofstream filler(state_dir() / "filler", std::ios::binary);
        const std::string chunk(1024, 'f');
        for (int i = 0; i < 64 && filler; ++i) filler << chunk;
    }
};

TEST_F(SafetyNetFullStore, NeitherKillsNorDeletes) {
    const RunResult full = run_example();
    const Tree with_full_store = snapshot(true);

    fs::remove_all(path("news"));
    fs::copy(EXAMPLE_NEWS_DIR, path("news"), fs::copy_options::recursive);
    const RunResult no_store = run_example({{"SIFTWEED_STATE_DIR", path("news/old.bak").string() + "/state"}});

    for (const auto& [name, bytes] : original_)
        if (name.starts_with("news/")) {
            EXPECT_EQ(with_full_store.at(name), bytes) << name << " with a full store";
            EXPECT_EQ(read(name), bytes) << name << " without a store";
        }
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(no_store.status, 2);
    EXPECT_NE(full.screen.find(" 61 "), std::string::npos) << full.screen;
    EXPECT_NE(no_store.screen.find(" 75 "), std::string::npos) << no_store.screen;
    for (const RunResult* r : {&full, &no_store})
        EXPECT_NE(r->errors.find("nothing was killed or deleted"), std::string::npos) << r->errors;
}

// The state directory on a file system of its own, so that nothing moves
// between it and the drive by a rename or a second name: every file is
// copied.
class SafetyNetOtherFileSystem : public StateOnItsOwnFileSystem {
protected:
    void SetUp() override {
        SafetyNet::SetUp();
        mount_state("size=8m,mode=0777");
    }
    static mode_t mode_of(const fs::path& file) {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
        return st.st_mode & 07777;
    }
};

// A deleted file kept as a copy, and put back as one, has its own mode again.
TEST_F(SafetyNetOtherFileSystem, ARestoredFileKeepsItsMode) {
    ASSERT_EQ(::chmod(path("news/old.bak").c_str(), 0640), 0);
    ASSERT_EQ(run_example().status, 0);
    ASSERT_FALSE(exists("news/old.bak"));

    EXPECT_EQ(undo({"restore", run_id(), "old.bak"}).status, 0);

    EXPECT_EQ(read("news/old.bak"), original_.at("news/old.bak"));
    EXPECT_EQ(mode_of(path("news/old.bak")), 0640u);
}

// A deleted file that cannot be read is not kept, and the log and standard
// error say so; the files deleted after it are kept all the same. Run as the
// unprivileged user 65534, for whom a file of mode 0200 cannot be read.
TEST_F(SafetyNetOtherFileSystem, AnUnreadableDeletedFileIsPassedOver) {
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs setpriv";
    write("news/a.bak", "not to be read");
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    for (const auto& e : fs::recursive_directory_iterator(path("news")))
        ASSERT_EQ(::chown(e.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(path("news").c_str(), 65534, 65534), 0);
    // The state directory is that user's own.
    ASSERT_EQ(::chown(state_dir().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(state_dir().c_str(), 0700), 0);
    ASSERT_EQ(::chmod(path("news/a.bak").c_str(), 0200), 0);  // not read-only, yet unreadable
    RunOptions options;
    options.cwd = "news";

    const RunResult r = run("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", SIFTWEED_BIN, "-LW"},
                            options);

    EXPECT_EQ(r.status, 2) << r.screen << r.errors;
    EXPECT_FALSE(exists("news/a.bak"));
    EXPECT_FALSE(exists("news/old.bak"));
    EXPECT_EQ(stored("deleted/old.bak"), original_.at("news/old.bak"));
    EXPECT_FALSE(fs::exists(run_dir() / "deleted/a.bak"));
    const std::string news = path("news").string();
    const std::string words = "the deleted file a.bak (" + news +
                              "/a.bak) was not kept: it cannot be read: Path/File access error (error 75)";
    EXPECT_NE(log().find("problem: " + words), std::string::npos) << log();
    EXPECT_NE(log().find("deleted by the unwanted-group list: old.bak (" + news + "/old.bak), 33 bytes, kept as deleted/old.bak"),
              std::string::npos)
        << log();
    EXPECT_NE(r.errors.find("siftweed: " + words + "\n"), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace e2e
