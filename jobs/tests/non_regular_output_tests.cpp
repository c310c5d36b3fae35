// What stands at a job's output's name when it is no regular file: devices, FIFOs and sockets.
#include "file_safety.h"
#include "test_support/fifo_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace vaultrix::file_safety_testing {
namespace {

// What stands at the output's name when it is no regular file: the window's jobs, and outputs
// named after their source, refuse it whatever it is; a stream output writes into a character
// device or FIFO (through a link too) and still refuses a block device or socket. What is
// refused is never opened, so a FIFO without a reader cannot hold the job.
TEST_F(FileSafety, ANonRegularFileAtTheOutputIsRefusedOrWrittenInto) {
    const auto source = root / "source";
    const auto data = sample_data(50000);
    write_bytes(source, data);
    const auto complete = encrypt_data(data, password, rc4);
    enum class Kind { fifo, socket, character_device, block_device };
    const struct {
        Kind kind;
        bool streams;
        bool through_link;
        JobOutcome expected;
    } cases[] = {
        { Kind::fifo, false, false, JobOutcome::output_not_regular },
        { Kind::fifo, false, true, JobOutcome::output_not_regular },
        { Kind::fifo, true, false, JobOutcome::success },
        { Kind::fifo, true, true, JobOutcome::success },
        { Kind::socket, false, false, JobOutcome::output_not_regular },
        { Kind::socket, true, false, JobOutcome::output_not_regular },
        { Kind::character_device, false, false, JobOutcome::output_not_regular },
        { Kind::character_device, true, false, JobOutcome::success },
        { Kind::character_device, true, true, JobOutcome::success },
        { Kind::block_device, false, false, JobOutcome::output_not_regular },
        { Kind::block_device, true, true, JobOutcome::output_not_regular },
    };
    const auto node = root / "node";
    const auto link = root / "link";
    const auto make_node = [&](Kind kind) {
        switch (kind) {
        case Kind::fifo:
            return ::mkfifo(node.c_str(), 0600) == 0;
        case Kind::socket: {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", node.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return bound;
        }
        case Kind::character_device: // the numbers of /dev/null; it must open (no nodev mount)
            if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
                return false;
            }
            if (const int fd = ::open(node.c_str(), O_WRONLY); fd >= 0) {
                return ::close(fd) == 0;
            }
            return false;
        case Kind::block_device: // never opened
            return ::mknod(node.c_str(), S_IFBLK | 0600, ::makedev(7, 250)) == 0;
        }
        return false;
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << (c.streams ? ", as a stream" : "")
                                          << (c.through_link ? ", through a link" : ""));
        fs::remove(node);
        fs::remove(link);
        if (!make_node(c.kind)) {
            continue; // devices need root and a file system that allows them
        }
        ++made;
        if (c.through_link) {
            fs::create_symlink(node, link);
        }
        struct stat before { };
        ASSERT_EQ(::lstat(node.c_str(), &before), 0);
        std::optional<test_support::FifoReader> reader;
        if (c.kind == Kind::fifo) {
            reader.emplace(node);
        }
        PipelineSettings settings;
        const auto outcome = transform_with_rules(settings, source, c.through_link ? link : node, true, c.streams);
        if (reader) {
            if (outcome != JobOutcome::success) {
                ::close(::open(node.c_str(), O_WRONLY | O_NONBLOCK)); // a writer that comes and goes ends the reader
            }
            const auto got = reader->take();
            EXPECT_EQ(ByteVector(got.begin(), got.end()), c.streams ? complete : ByteVector {});
        }
        EXPECT_EQ(outcome, c.expected);
        struct stat after { };
        ASSERT_EQ(::lstat(node.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(hidden_files(root), std::vector<std::string> {});
    }
    EXPECT_GE(made, 5) << "FIFOs and sockets can be made anywhere";
}

} // namespace
} // namespace vaultrix::file_safety_testing
