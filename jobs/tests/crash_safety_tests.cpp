// A job that ends midway: the new file synced before it takes its name and the folder after, a
// kill -9 at any moment leaves the old output or the whole new one, and a signal removes the
// named temporary file.
#include "file_safety.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix::file_safety_testing {
namespace {

// The new file reaches the disk before it gets its name, and the folder after, so that both the
// contents and the name survive a power cut.
TEST_F(FileSafety, TheNewFileIsSyncedBeforeItIsInPlaceAndTheFolderAfter) {
    const auto source = root / "source";
    const auto data = sample_data(20000);
    write_bytes(source, data);
    const auto output = output_for(source);
    const auto complete = encrypt_data(data, password, rc4);
    for (const bool existing : { false, true }) {
        for (const bool unnamed : { true, false }) {
            SCOPED_TRACE(::testing::Message() << (existing ? "over an existing output" : "no output yet")
                                              << (unnamed ? "" : ", named temporary file"));
            fs::remove(output);
            if (existing) {
                write_bytes(output, bytes_of("old"));
            }
            struct Sync {
                bool folder;
                bool output_in_place;
            };
            std::vector<Sync> syncs;
            HookedDevice device;
            device.on_sync = [&](int fd) {
                struct stat status { };
                ::fstat(fd, &status);
                syncs.push_back({ S_ISDIR(status.st_mode), fs::exists(output) && read_bytes(output) == complete });
            };
            PipelineSettings settings;
            settings.device = &device;
            settings.unnamed_output = unnamed;
            ASSERT_EQ(transform_stream(settings, encrypt, source.string(), output.string(), password, rc4),
                JobOutcome::success);
            ASSERT_EQ(syncs.size(), 2u);
            EXPECT_FALSE(syncs[0].folder);
            EXPECT_FALSE(syncs[0].output_in_place);
            EXPECT_TRUE(syncs[1].folder);
            EXPECT_TRUE(syncs[1].output_in_place);
        }
    }
}

// A job killed by SIGKILL at some moment leaves the old output or the complete new one, and no
// other file. The child kills itself at exact points through the device, or is killed by the
// parent after a random delay.
TEST_F(FileSafety, KillNineLeavesTheOldOutputOrTheNewOneAndNothingElse) {
    const auto source = root / "source";
    const auto data = sample_data(24 << 20);
    write_bytes(source, data);
    const auto output = output_for(source);
    const auto old = sample_data(1000, 99);
    const auto complete = encrypt_data(data, password, rc4);
    struct Point {
        std::size_t after_bytes; // SIZE_MAX: at the sync; 0 with delay: a timed kill
        int delay_ms;
    };
    const Point points[]
        = { { 0, 0 }, { 1 << 20, 0 }, { 20 << 20, 0 }, { SIZE_MAX, 0 }, { 0, 5 }, { 0, 40 }, { 0, 120 }, { 0, 300 } };
    for (const auto& point : points) {
        SCOPED_TRACE(::testing::Message() << "after " << point.after_bytes << " bytes, delay " << point.delay_ms);
        write_bytes(output, old);
        const pid_t child = ::fork();
        if (child == 0) {
            HookedDevice device;
            if (point.delay_ms == 0) {
                device.on_write = [&](int, std::size_t written) {
                    if (point.after_bytes != SIZE_MAX && written >= point.after_bytes) {
                        ::raise(SIGKILL);
                    }
                };
                device.on_sync = [&](int) {
                    if (point.after_bytes == SIZE_MAX) {
                        ::raise(SIGKILL);
                    }
                };
            }
            PipelineSettings settings;
            settings.chunk_size = 1 << 20;
            settings.device = &device;
            ::_exit(
                static_cast<int>(transform_stream(settings, encrypt, source.string(), output.string(), password, rc4)));
        }
        if (point.delay_ms > 0) {
            ::usleep(static_cast<useconds_t>(point.delay_ms * 1000));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const auto now = read_bytes(output);
        const bool is_old = now == old;
        const bool is_new = now == complete;
        EXPECT_TRUE(is_old || is_new) << "a mix of " << now.size() << " bytes";
        if (point.delay_ms == 0) {
            EXPECT_TRUE(is_old);
        }
        EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "source", output.filename().string() }));
    }
}

// Where the file system has no unnamed files, the named temporary file goes when a signal ends
// the program midway.
TEST_F(FileSafety, ASignalRemovesTheNamedTemporaryFile) {
    const auto source = root / "source";
    write_bytes(source, sample_data(4 << 20));
    const auto output = output_for(source);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        SCOPED_TRACE(signal);
        write_bytes(output, bytes_of("old"));
        const int status = in_child([&] {
            HookedDevice device;
            device.on_write = [&](int, std::size_t written) {
                if (written > 0) {
                    ::raise(signal);
                }
            };
            PipelineSettings settings;
            settings.chunk_size = 1 << 20;
            settings.device = &device;
            settings.unnamed_output = false;
            return static_cast<int>(
                transform_stream(settings, encrypt, source.string(), output.string(), password, rc4));
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(read_bytes(output), bytes_of("old"));
        EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "source", output.filename().string() }));
    }
}

} // namespace
} // namespace vaultrix::file_safety_testing
