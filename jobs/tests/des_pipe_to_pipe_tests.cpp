// DES encryption from a pipe into a pipe, whose chunks are read and ciphered right in the pages
// of the spool they wait in: the container equals the one made from a file whether it stays in
// memory or spills (and the pages become a ring), the pages handed to the pipe keep their bytes
// after the job, and a reader that goes away early ends the job as a failed write.
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "test_support/file_test_names.h"
#include "test_support/pipe_collector.h"
#include "test_support/temporary_folder_variable.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vaultrix {
namespace {

using namespace test_support::file_test_names;
using test_support::PipeCollector;

const ByteVector password = bytes_of("pipe to pipe");
constexpr std::size_t mib = std::size_t { 1 } << 20;

ByteVector random_bytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    ByteVector data(size);
    for (auto& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    return data;
}

// Writes `data` into a pipe from a thread; the job reads the other end.
class Feeder {
public:
    explicit Feeder(const ByteVector& data) {
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read_end = ends[0];
        writer_ = std::thread([&data, fd = ends[1]] {
            for (std::size_t done = 0; done < data.size();) {
                const auto wrote = ::write(fd, data.data() + done, data.size() - done);
                if (wrote <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(wrote);
            }
            ::close(fd);
        });
    }
    ~Feeder() {
        ::close(read_end);
        writer_.join();
    }
    int read_end = -1;

private:
    std::thread writer_;
};

using test_support::TemporaryFolderVariable;

class DesPipeToPipe : public test_support::TestFolder {
protected:
    JobOutcome encrypt_stream(const PipelineSettings& settings, const ByteVector& data, ByteVector& sent) {
        Feeder feeder(data);
        PipeCollector piped;
        const auto outcome = transform_stream(settings, JobDirection::encrypt, SourceDescriptor { feeder.read_end },
            OutputDescriptor { piped.write_end }, password, des);
        sent = piped.finish();
        return outcome;
    }
};

// At the real chunk size, through the system's own writes (pages handed to the pipe), in
// memory and past a bound a few chunks long, where the spool's pages go round as a ring: the
// same bytes as the container made from the file, and as the whole-buffer cipher.
TEST_F(DesPipeToPipe, ALargeStreamEqualsTheContainerOfTheFile) {
    const TemporaryFolderVariable tmpdir(root);
    const auto data = random_bytes(33 * mib + 5, 30);
    write_bytes(root / "plain", data);
    ASSERT_EQ(
        transform_file(JobDirection::encrypt, (root / "plain").string(), (root / "sealed").string(), password, des),
        JobOutcome::success);
    const auto from_file = read_bytes(root / "sealed");
    EXPECT_TRUE(from_file == encrypt_data(data, password, des));
    for (const std::size_t memory : { std::size_t { 48 } * mib, std::size_t { 9 } * mib }) {
        SCOPED_TRACE(::testing::Message() << memory << " bytes in memory");
        PipelineSettings settings;
        settings.spool_memory = memory;
        ByteVector sent;
        EXPECT_EQ(encrypt_stream(settings, data, sent), JobOutcome::success);
        EXPECT_TRUE(sent == from_file);
    }
}

// Plaintext from a pipe goes into each chunk 4 bytes behind where it was read (the length field
// comes first), so every chunk carries its last bytes into the next: sizes around every chunk
// edge, where the stream's end falls among those bytes, into a pipe and into a file.
TEST_F(DesPipeToPipe, EveryChunkEdgeOfAStreamGivesTheWholeBufferContainer) {
    for (const std::size_t chunk : { std::size_t { 8 }, std::size_t { 64 }, std::size_t { 4096 } }) {
        PipelineSettings settings;
        settings.chunk_size = chunk;
        std::vector<std::size_t> sizes { 0, 1, 3, 4, 5, 8, 13 };
        for (const std::size_t edge : { chunk, 2 * chunk, 3 * chunk }) {
            for (std::size_t size = edge - std::min<std::size_t>(edge, 9); size <= edge + 9; ++size) {
                sizes.push_back(size);
            }
        }
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(::testing::Message() << "chunk " << chunk << ", " << size << " bytes");
            const auto data = sample_data(size, static_cast<std::uint32_t>(size * 7 + chunk));
            const auto expected = encrypt_data(data, password, des);
            ByteVector sent;
            EXPECT_EQ(encrypt_stream(settings, data, sent), JobOutcome::success);
            EXPECT_TRUE(sent == expected);
            Feeder feeder(data);
            ASSERT_EQ(transform_stream(settings, JobDirection::encrypt, SourceDescriptor { feeder.read_end },
                          (root / "sealed").string(), password, des),
                JobOutcome::success);
            EXPECT_TRUE(read_bytes(root / "sealed") == expected);
            fs::remove(root / "sealed");
        }
    }
}

// Containers around the memory bound and far past it, at small chunks so that the ring of
// pages turns many times: the bytes are right whether the spool spilled or not, and only a
// container longer than the bound needs $TMPDIR (without it the job fails as its write).
TEST_F(DesPipeToPipe, TheBoundDecidesTheSpillAndEitherWayTheBytesAreRight) {
    constexpr std::size_t chunk = 4096;
    struct Case {
        std::size_t memory;
        std::size_t plaintext;
    };
    const std::vector<Case> cases {
        { 0, 0 }, { 0, 1 },
        { 3 * chunk, 3 * chunk - 4 }, // the container fills the bound; the stream's end comes in a chunk of its own
        { 3 * chunk, 3 * chunk - 3 }, // one byte more: the fill takes it past the bound
        { 3 * chunk, 3 * chunk - 11 }, // in memory, rounded up to the bound exactly
        { 3 * chunk, 3 * chunk - 12 }, { 3 * chunk + 104, 3 * chunk + 100 }, // a bound within a chunk, filled
        { 3 * chunk + 104, 3 * chunk + 101 }, { 3 * chunk, 40 * chunk + 17 }, // the pages of four chunks turn ten times
        { 5 * chunk, 6 * chunk - 20 }, // the chunk that spills ends the stream
        { 5 * chunk, 6 * chunk - 4 }, // the end comes after the spill, in a page used before
    };
    PipelineSettings settings;
    settings.chunk_size = chunk;
    for (const auto& [memory, plaintext] : cases) {
        SCOPED_TRACE(::testing::Message() << plaintext << " bytes, " << memory << " in memory");
        settings.spool_memory = memory;
        const auto data = sample_data(plaintext, static_cast<std::uint32_t>(plaintext + memory));
        const auto expected = encrypt_data(data, password, des);
        ByteVector sent;
        {
            const TemporaryFolderVariable tmpdir(root);
            EXPECT_EQ(encrypt_stream(settings, data, sent), JobOutcome::success);
            EXPECT_TRUE(sent == expected);
        }
        const TemporaryFolderVariable tmpdir(root / "no such folder");
        const bool fits = expected.size() <= memory;
        EXPECT_EQ(encrypt_stream(settings, data, sent), fits ? JobOutcome::success : JobOutcome::spool_unusable);
        EXPECT_TRUE(fits ? sent == expected : sent.empty());
    }
}

// A pipe that nobody reads until the job is over, and whose reader meanwhile finds the job's
// memory given to others: what it then reads is the container still.
TEST_F(DesPipeToPipe, PagesInThePipeKeepTheirBytesAfterTheJob) {
    const auto data = sample_data(700'000, 9);
    for (const std::size_t chunk : { std::size_t { 4096 }, std::size_t { 4 } * mib }) {
        SCOPED_TRACE(::testing::Message() << "chunk " << chunk);
        PipelineSettings settings;
        settings.chunk_size = chunk;
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ASSERT_GE(::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(mib)), static_cast<int>(mib));
        {
            Feeder feeder(data);
            ASSERT_EQ(transform_stream(settings, JobDirection::encrypt, SourceDescriptor { feeder.read_end },
                          OutputDescriptor { ends[1] }, password, des),
                JobOutcome::success);
        }
        ::close(ends[1]);
        std::vector<ByteVector> reused;
        for (int i = 0; i < 8; ++i) {
            reused.emplace_back(4 * mib, static_cast<std::uint8_t>(0x5A));
        }
        ByteVector sent;
        std::uint8_t buffer[1 << 16];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
            sent.insert(sent.end(), buffer, buffer + got);
        }
        ::close(ends[0]);
        EXPECT_TRUE(sent == encrypt_data(data, password, des));
    }
}

// The reader takes the first MiB and closes its end: the job ends as a failed write (SIGPIPE
// ignored, as the command line has it), and what was read is the container's start.
TEST_F(DesPipeToPipe, AReaderThatLeavesEarlyFailsTheWrite) {
    std::signal(SIGPIPE, SIG_IGN);
    const auto data = random_bytes(20 * mib, 31);
    const auto expected = encrypt_data(data, password, des);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ByteVector read_first;
    std::thread reader([&] {
        std::uint8_t buffer[1 << 16];
        while (read_first.size() < mib) {
            const auto got = ::read(ends[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            read_first.insert(read_first.end(), buffer, buffer + got);
        }
        ::close(ends[0]);
    });
    Feeder feeder(data);
    EXPECT_EQ(transform_stream(PipelineSettings {}, JobDirection::encrypt, SourceDescriptor { feeder.read_end },
                  OutputDescriptor { ends[1] }, password, des),
        JobOutcome::write_failed);
    reader.join();
    ::close(ends[1]);
    ASSERT_GE(read_first.size(), mib);
    EXPECT_TRUE(std::equal(read_first.begin(), read_first.end(), expected.begin()));
}

} // namespace
} // namespace vaultrix
