// Another user's traps in a sticky, world-writable folder such as /tmp: a FIFO or device at the
// output's name that would receive what the job writes, and a link that stands for a folder of
// the output's path. The job applies the kernel's protected-links rule to both, as it does to a
// link at the output's name. Other users' files are made with chown, so root is needed.
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "test_support/fifo_reader.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::ByteVector;
using test_support::read_bytes;
using test_support::sample_data;
using test_support::write_bytes;

const ByteVector password = bytes_of("shared");
constexpr CipherAlgorithm rc4 = 2;
constexpr uid_t other_user = 65534; // nobody, standing for another user of the machine
constexpr uid_t this_user = 0;

class SharedFolder : public test_support::TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        if (::geteuid() != 0) {
            GTEST_SKIP() << "another user's files need root";
        }
        write_bytes(source(), data);
    }

    fs::path source() const { return root / "source"; }

    // A fresh folder `shared` of `mode`, owned by `owner`.
    fs::path shared_folder(mode_t mode, uid_t owner) const {
        const auto shared = root / "shared";
        fs::remove_all(shared);
        fs::create_directory(shared);
        EXPECT_EQ(::chmod(shared.c_str(), mode), 0);
        EXPECT_EQ(::chown(shared.c_str(), owner, owner), 0);
        return shared;
    }

    JobOutcome encrypt_into(const fs::path& output, bool streams) const {
        return transform_stream(PipelineSettings {}, JobDirection::encrypt, source().string(),
            JobOutput { OutputPath { output.string(), true, streams } }, password, rc4);
    }

    const ByteVector data = sample_data(30000);
};

struct OwnerCase {
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t entry_owner;
    bool allowed;
};

// In /tmp the kernel's fs.protected_fifos guards only opens that may create the file; a stream
// output never creates one, so the job applies the owner rule itself: another user's FIFO there
// gets nothing (and is never opened, so it cannot hold the job), ours or the folder owner's does.
TEST_F(SharedFolder, AnotherUsersFifoInAStickyFolderGetsNothing) {
    const auto complete = encrypt_data(data, password, rc4);
    const OwnerCase cases[] = {
        { 01777, this_user, other_user, false }, // /tmp: a FIFO another user made
        { 01777, this_user, this_user, true }, { 01777, other_user, other_user, true }, // the folder owner's
        { 00777, this_user, other_user, true }, // not sticky
        { 01775, this_user, other_user, true }, // sticky, but not world-writable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "folder " << std::oct << c.folder_mode << std::dec << " of "
                                          << c.folder_owner << ", FIFO of " << c.entry_owner);
        const auto fifo = shared_folder(c.folder_mode, c.folder_owner) / "report.txt";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0622), 0);
        ASSERT_EQ(::chown(fifo.c_str(), c.entry_owner, c.entry_owner), 0);
        test_support::FifoReader reader(fifo);
        const auto outcome = encrypt_into(fifo, true);
        if (outcome != JobOutcome::success) {
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)); // ends the reader
        }
        const auto got = reader.take();
        EXPECT_EQ(outcome, c.allowed ? JobOutcome::success : JobOutcome::output_stream_refused);
        EXPECT_EQ(ByteVector(got.begin(), got.end()), c.allowed ? complete : ByteVector {});
    }
}

// The same FIFO reached through our own link from a folder of our own: the rule is the folder's
// the FIFO stands in.
TEST_F(SharedFolder, AnotherUsersFifoReachedThroughALinkIsRefusedAllTheSame) {
    const auto fifo = shared_folder(01777, this_user) / "report.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0622), 0);
    ASSERT_EQ(::chown(fifo.c_str(), other_user, other_user), 0);
    const auto link = root / "mine";
    fs::create_symlink(fifo, link);
    EXPECT_EQ(encrypt_into(link, true), JobOutcome::output_stream_refused);
}

// The kernel follows a link in the middle of a path whoever made it (fs.protected_symlinks
// guards the last part only), so another user's link in /tmp standing for a folder could send
// even root's job into the victim's own folder. Each folder of the path is followed by the job,
// under the rule, as a link at the name is.
TEST_F(SharedFolder, AnotherUsersLinkForAFolderOfThePathIsNotFollowed) {
    const auto victim_folder = root / "victim";
    const auto complete = encrypt_data(data, password, rc4);
    const OwnerCase cases[] = {
        { 01777, this_user, other_user, false },
        { 01777, this_user, this_user, true },
        { 01777, other_user, other_user, true },
        { 00777, this_user, other_user, true },
    };
    for (const auto& c : cases) {
        for (const bool deeper : { false, true }) {
            SCOPED_TRACE(::testing::Message()
                << "folder " << std::oct << c.folder_mode << std::dec << " of " << c.folder_owner << ", link of "
                << c.entry_owner << (deeper ? ", a folder further down" : ""));
            fs::remove_all(victim_folder);
            fs::create_directories(victim_folder / "sub");
            const auto victim_file = victim_folder / (deeper ? "sub/file" : "file");
            write_bytes(victim_file, bytes_of("victim data"));
            const auto shared = shared_folder(c.folder_mode, c.folder_owner);
            const auto link = shared / "dl";
            fs::create_symlink(victim_folder, link);
            ASSERT_EQ(::lchown(link.c_str(), c.entry_owner, c.entry_owner), 0);
            const auto output = deeper ? link / "sub" / "file" : link / "file";
            EXPECT_EQ(encrypt_into(output, false), c.allowed ? JobOutcome::success : JobOutcome::output_link_refused);
            EXPECT_EQ(read_bytes(victim_file), c.allowed ? complete : bytes_of("victim data"));
        }
    }
}

// A link of ours that leads into the shared folder, and from there through another user's link:
// the rule holds at every step of the walk, wherever the walk began.
TEST_F(SharedFolder, TheRuleHoldsAtEveryLinkOfTheWalk) {
    const auto victim_folder = root / "victim";
    fs::create_directories(victim_folder);
    write_bytes(victim_folder / "file", bytes_of("victim data"));
    const auto shared = shared_folder(01777, this_user);
    const auto planted = shared / "dl";
    fs::create_symlink(victim_folder, planted);
    ASSERT_EQ(::lchown(planted.c_str(), other_user, other_user), 0);
    fs::create_symlink(shared, root / "to-shared");
    EXPECT_EQ(encrypt_into(root / "to-shared" / "dl" / "file", false), JobOutcome::output_link_refused);
    fs::create_symlink("to-shared/dl", root / "relative");
    EXPECT_EQ(encrypt_into(root / "relative" / "file", false), JobOutcome::output_link_refused);
    EXPECT_EQ(read_bytes(victim_folder / "file"), bytes_of("victim data"));
}

} // namespace
} // namespace vaultrix
