// What the next job's sweep takes for a dead job's hidden file: not a name alone. A file named
// like a leftover is removed only when it is this user's, 0600 with a single name and unlocked,
// as a job's new file is until it has its final name; a user's own file of that name, another
// user's (root's sweep in /tmp), or one with a second name stays.
#include "jobs/file_transform.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::write_bytes;

constexpr uid_t other_user = 65534;
constexpr std::string_view leftover = ".vaultrix-0123456789abcdef.tmp";

class SweepTrust : public test_support::TestFolder { };

TEST_F(SweepTrust, OnlyWhatLooksLikeADeadJobsFileIsRemoved) {
    const struct {
        const char* name;
        mode_t mode;
        bool other_owner;
        bool second_name;
        bool removed;
    } cases[] = {
        { "a dead job's file", 0600, false, false, true },
        { "a user's own notes of that name", 0644, false, false, false },
        { "a file with a second name", 0600, false, true, false },
        { "another user's file", 0600, true, false, false },
    };
    write_bytes(root / "source", bytes_of("data"));
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.other_owner && ::geteuid() != 0) {
            continue; // another user's file needs root
        }
        // A folder of its own per case: the sweep reads a folder once a minute per process.
        const auto folder = root / ("case" + std::to_string(index++));
        fs::create_directory(folder);
        const auto hidden = folder / leftover;
        write_bytes(hidden, bytes_of("contents"));
        ASSERT_EQ(::chmod(hidden.c_str(), c.mode), 0);
        if (c.other_owner) {
            ASSERT_EQ(::chown(hidden.c_str(), other_user, other_user), 0);
        }
        if (c.second_name) {
            fs::create_hard_link(hidden, folder / "kept.txt");
        }
        ASSERT_EQ(transform_file(
                      JobDirection::encrypt, (root / "source").string(), (folder / "out").string(), bytes_of("pw"), 2),
            JobOutcome::success);
        EXPECT_EQ(fs::exists(hidden), !c.removed);
    }
}

} // namespace
} // namespace vaultrix
