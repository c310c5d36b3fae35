// A source that changes while a job reads it, or is cut short and put back, is a failure.
#include "file_safety.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix::file_safety_testing {
namespace {

TEST_F(FileSafety, ASourceThatChangesWhileItIsReadIsAFailure) {
    const auto source = root / "source";
    const auto output = output_for(source);
    const struct {
        const char* name;
        std::size_t size;
        std::function<void()> change;
    } cases[] = {
        { "shrinks", 256 << 10, [&] { fs::resize_file(source, 100 << 10); } },
        // The size the job expects is no chunk's start: only the short read can end the job.
        { "shrinks, no whole number of chunks", (256 << 10) + 1000, [&] { fs::resize_file(source, 100 << 10); } },
        { "grows", 256 << 10, [&] { std::ofstream(source, std::ios::binary | std::ios::app) << "more"; } },
        { "rewritten in place", 256 << 10,
            [&] {
                const timespec times[2] = { { 0, UTIME_OMIT }, { 1, 0 } };
                ::utimensat(AT_FDCWD, source.c_str(), times, 0);
            } },
        { "small file shrinks", 3000, [&] { fs::resize_file(source, 1000); } },
        { "rewritten in place, its modification time put back", 256 << 10,
            [&] {
                struct stat before { };
                ::stat(source.c_str(), &before);
                const int fd = ::open(source.c_str(), O_WRONLY);
                const auto other = sample_data(4096, 7);
                EXPECT_EQ(::pwrite(fd, other.data(), other.size(), 0), 4096);
                ::close(fd);
                const timespec times[2] = { before.st_atim, before.st_mtim };
                ::utimensat(AT_FDCWD, source.c_str(), times, 0);
            } },
    };
    for (const auto& c : cases) {
        for (const CipherAlgorithm algorithm : { des, rc4 }) {
            SCOPED_TRACE(::testing::Message() << c.name << ", algorithm " << algorithm);
            write_bytes(source, sample_data(c.size));
            write_bytes(output, bytes_of("old"));
            HookedDevice device;
            bool changed = false;
            device.on_write = [&](int, std::size_t) {
                if (!std::exchange(changed, true)) {
                    c.change();
                }
            };
            PipelineSettings settings;
            settings.chunk_size = 8192;
            settings.device = &device;
            EXPECT_EQ(within_deadline([&](JobProgress* progress) {
                return transform_stream(
                    settings, encrypt, source.string(), output.string(), password, algorithm, progress);
            }),
                JobOutcome::source_changed);
            EXPECT_EQ(read_bytes(output), bytes_of("old"));
            EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "source", output.filename().string() }));
        }
    }
}

// A source cut short while it is read and then put back, size and modification time and all,
// before the job ends: only the short read shows it. DES encryption writes whole chunks however
// short the read, so the job reaches the point where the source is put back.
TEST_F(FileSafety, ASourceCutShortAndPutBackWhileItIsReadIsAFailure) {
    const auto source = root / "source";
    const auto output = output_for(source);
    write_bytes(source, sample_data(256 << 10));
    write_bytes(output, bytes_of("old"));
    struct stat before { };
    ASSERT_EQ(::stat(source.c_str(), &before), 0);
    HookedDevice device;
    device.on_write = [&](int, std::size_t written) {
        if (written == 0) {
            fs::resize_file(source, 100 << 10);
        }
        if (written >= 160 << 10 && fs::file_size(source) != 256 << 10) {
            fs::resize_file(source, 256 << 10);
            const timespec times[2] = { before.st_atim, before.st_mtim };
            ::utimensat(AT_FDCWD, source.c_str(), times, 0);
        }
    };
    PipelineSettings settings;
    settings.chunk_size = 8192;
    settings.device = &device;
    EXPECT_EQ(transform_stream(settings, encrypt, source.string(), output.string(), password, des),
        JobOutcome::source_changed);
    EXPECT_EQ(read_bytes(output), bytes_of("old"));
    EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "source", output.filename().string() }));
}

} // namespace
} // namespace vaultrix::file_safety_testing
