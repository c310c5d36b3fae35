// The streaming job core against the whole-buffer cipher: every size around a chunk's edges,
// pipes in and out, cancelling, and outputs whose write, sync or close fails.
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "jobs/output_naming.h"
#include "test_support/file_test_names.h"
#include "test_support/pipe_collector.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix {
namespace {

using namespace test_support::file_test_names;

const ByteVector password = bytes_of("streaming key");
constexpr auto encrypt = JobDirection::encrypt;
constexpr auto decrypt = JobDirection::decrypt;

ByteVector reference(JobDirection direction, const ByteVector& data, CipherAlgorithm algorithm) {
    return direction == encrypt ? encrypt_data(data, password, algorithm) : decrypt_data(data, password, algorithm);
}

// Fails the write once `budget` bytes have gone through, or the sync, or the close, as asked;
// does the real thing otherwise.
class FailingDevice final : public OutputDevice {
public:
    std::size_t budget = SIZE_MAX;
    bool fail_sync = false;
    bool fail_close = false;
    int error = EIO;

    int write(int fd, ByteView data) override {
        if (data.size() > budget) {
            system_output_device().write(fd, data.first(budget));
            budget = 0;
            return error;
        }
        budget -= data.size();
        return system_output_device().write(fd, data);
    }
    int sync(int fd) override { return fail_sync ? error : system_output_device().sync(fd); }
    int close(int fd) override {
        const int closed = system_output_device().close(fd);
        return fail_close ? error : closed;
    }
};

class Streaming : public test_support::TestFolder {
protected:
    fs::path source_file(const ByteVector& data) {
        write_bytes(root / "source", data);
        return root / "source";
    }
    fs::path output() const { return root / "output"; }
};

// Chunk sizes small enough that the sizes below cross several chunks, and DES chunks large
// enough to be split over the cores.
TEST_F(Streaming, EqualsTheWholeBufferCipherAroundEveryChunkEdge) {
    for (const std::size_t chunk : { std::size_t { 64 }, std::size_t { 4096 }, std::size_t { 256 } << 10 }) {
        PipelineSettings settings;
        settings.chunk_size = chunk;
        std::vector<std::size_t> sizes { 1, 3, 4, 5, 7, 8, 12, 13 };
        std::vector<std::size_t> edges { chunk, 2 * chunk, 3 * chunk };
        // A DES chunk is split over the cores in parts of 64 KiB or more: the second and last
        // chunk's parts end around these, whatever the number of cores.
        if (chunk > std::size_t { 64 } << 10) {
            for (std::size_t part = std::size_t { 64 } << 10; part < chunk; part += std::size_t { 64 } << 10) {
                edges.push_back(chunk + part);
            }
        }
        for (const std::size_t edge : edges) {
            for (std::size_t size = edge - 9; size <= edge + 9; ++size) {
                sizes.push_back(size); // for DES also puts the length field and the fill on the edge
            }
        }
        for (const std::size_t size : sizes) {
            const auto data = sample_data(size, static_cast<std::uint32_t>(size + chunk));
            for (const CipherAlgorithm algorithm : { des, rc4 }) {
                SCOPED_TRACE(
                    ::testing::Message() << "chunk " << chunk << ", size " << size << ", algorithm " << algorithm);
                const auto sealed = encrypt_data(data, password, algorithm);
                write_bytes(root / "plain", data);
                write_bytes(root / "sealed", sealed);
                ASSERT_EQ(transform_stream(
                              settings, encrypt, (root / "plain").string(), output().string(), password, algorithm),
                    JobOutcome::success);
                EXPECT_TRUE(read_bytes(output()) == sealed);
                ASSERT_EQ(transform_stream(
                              settings, decrypt, (root / "sealed").string(), output().string(), password, algorithm),
                    JobOutcome::success);
                EXPECT_TRUE(read_bytes(output()) == data);
            }
        }
    }
}

TEST_F(Streaming, ARandomLargeFileEqualsTheWholeBufferCipher) {
    std::mt19937_64 random(20261222);
    ByteVector data((std::size_t { 13 } << 20) + random() % 100000);
    for (auto& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    for (const CipherAlgorithm algorithm : { des, rc4 }) {
        for (const auto direction : { encrypt, decrypt }) {
            SCOPED_TRACE(::testing::Message() << "algorithm " << algorithm << ", direction " << int(direction));
            const auto input = direction == encrypt ? data : encrypt_data(data, password, algorithm);
            write_bytes(root / "input", input);
            ASSERT_EQ(transform_file(direction, (root / "input").string(), output().string(), password, algorithm),
                JobOutcome::success);
            EXPECT_TRUE(read_bytes(output()) == (direction == encrypt ? reference(encrypt, data, algorithm) : data));
        }
    }
}

// Writes `data` into a pipe from a thread and hands out the reading end.
class PipeFeeder {
public:
    explicit PipeFeeder(ByteVector data) {
        std::signal(SIGPIPE, SIG_IGN); // a job that refuses the pipe closes it before the end
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read_end = ends[0];
        writer_ = std::thread([data = std::move(data), fd = ends[1]] {
            std::size_t done = 0;
            while (done < data.size()) {
                const auto wrote = ::write(fd, data.data() + done, data.size() - done);
                if (wrote <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(wrote);
            }
            ::close(fd);
        });
    }
    ~PipeFeeder() {
        ::close(read_end);
        writer_.join();
    }
    int read_end = -1;

private:
    std::thread writer_;
};

using test_support::PipeCollector;

TEST_F(Streaming, PipesInAndOut) {
    PipelineSettings settings;
    settings.chunk_size = 4096;
    for (const std::size_t size :
        { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 4091 }, std::size_t { 4092 }, std::size_t { 100000 } }) {
        const auto data = sample_data(size, 7);
        for (const CipherAlgorithm algorithm : { des, rc4 }) {
            for (const auto direction : { encrypt, decrypt }) {
                SCOPED_TRACE(::testing::Message()
                    << size << " bytes, algorithm " << algorithm << ", direction " << int(direction));
                const auto input = direction == encrypt ? data : encrypt_data(data, password, algorithm);
                const auto expected = reference(direction, input, algorithm);
                // From a regular file's descriptor (read from its start whatever its offset) into a pipe.
                write_bytes(root / "input", input);
                const int file = ::open((root / "input").c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(file, 0);
                ::lseek(file, 0, SEEK_END);
                PipeCollector collector;
                EXPECT_EQ(transform_stream(settings, direction, SourceDescriptor { file },
                              OutputDescriptor { collector.write_end }, password, algorithm),
                    JobOutcome::success);
                ::close(file);
                EXPECT_TRUE(collector.finish() == expected);
                // From a pipe into a path: a DES container's first block, which holds the length,
                // is written last, over its place.
                {
                    PipeFeeder feeder(input);
                    ASSERT_EQ(transform_stream(settings, direction, SourceDescriptor { feeder.read_end },
                                  output().string(), password, algorithm),
                        JobOutcome::success);
                    EXPECT_TRUE(read_bytes(output()) == expected);
                    fs::remove(output());
                }
                // From a pipe into a pipe: the DES container waits in a spool until its first block
                // is known.
                PipeFeeder feeder(input);
                PipeCollector piped;
                EXPECT_EQ(transform_stream(settings, direction, SourceDescriptor { feeder.read_end },
                              OutputDescriptor { piped.write_end }, password, algorithm),
                    JobOutcome::success);
                EXPECT_TRUE(piped.finish() == expected);
            }
        }
    }
}

// The spool in $TMPDIR is only for DES encryption from a pipe into a pipe, past what the spool
// keeps in memory: with no such folder every other pipe job works, and that one fails as a write.
TEST_F(Streaming, OnlyAStreamOfAStreamedDesContainerNeedsASpool) {
    const char* old_tmpdir = std::getenv("TMPDIR");
    const std::string saved = old_tmpdir ? old_tmpdir : "";
    ::setenv("TMPDIR", (root / "no such folder").c_str(), 1);
    PipelineSettings settings;
    settings.chunk_size = 4096;
    settings.spool_memory = 16 * 1024;
    const auto data = sample_data(50'000, 11);
    for (const CipherAlgorithm algorithm : { des, rc4 }) {
        for (const auto direction : { encrypt, decrypt }) {
            SCOPED_TRACE(::testing::Message() << "algorithm " << algorithm << ", direction " << int(direction));
            const auto input = direction == encrypt ? data : encrypt_data(data, password, algorithm);
            {
                PipeFeeder feeder(input);
                EXPECT_EQ(transform_stream(settings, direction, SourceDescriptor { feeder.read_end }, output().string(),
                              password, algorithm),
                    JobOutcome::success);
                EXPECT_TRUE(read_bytes(output()) == reference(direction, input, algorithm));
                fs::remove(output());
            }
            PipeFeeder feeder(input);
            PipeCollector piped;
            const bool spooled = direction == encrypt && algorithm == des;
            EXPECT_EQ(transform_stream(settings, direction, SourceDescriptor { feeder.read_end },
                          OutputDescriptor { piped.write_end }, password, algorithm),
                spooled ? JobOutcome::spool_unusable : JobOutcome::success);
            EXPECT_EQ(piped.finish().empty(), spooled);
        }
    }
    if (old_tmpdir) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(folder_entries(root), std::vector<std::string> {});
}

TEST_F(Streaming, ADesContainerFromAPipeMustHaveTheSizeItsLengthFieldGives) {
    PipelineSettings settings;
    settings.chunk_size = 4096;
    JobFindings findings;
    settings.findings = &findings;
    const auto sealed = encrypt_data(sample_data(10000), password, des);
    const auto sealed_size = static_cast<std::uint64_t>(sealed.size());
    const struct {
        const char* name;
        ByteVector input;
        JobOutcome expected;
        std::uint64_t held; // of an incomplete stream
    } cases[] = {
        // A cut stream is told as cut while it holds at least half of the container.
        { "cut short by a block", ByteVector(sealed.begin(), sealed.end() - 8), JobOutcome::source_incomplete,
            sealed_size - 8 },
        { "cut to half", ByteVector(sealed.begin(), sealed.begin() + 5008), JobOutcome::source_incomplete, 5008 },
        { "cut below half", ByteVector(sealed.begin(), sealed.begin() + 4000), JobOutcome::not_decryptable, 0 },
        { "one block more",
            [&] {
                auto longer = sealed;
                longer.insert(longer.end(), 8, 0);
                return longer;
            }(),
            JobOutcome::not_decryptable, 0 },
        { "one byte more",
            [&] {
                auto longer = sealed;
                longer.push_back(0);
                return longer;
            }(),
            JobOutcome::not_decryptable, 0 },
        { "a partial block", ByteVector(sealed.begin(), sealed.begin() + 5), JobOutcome::not_decryptable, 0 },
        { "wrong password", encrypt_data(sample_data(10000), bytes_of("other"), des), JobOutcome::not_decryptable, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(output(), bytes_of("kept"));
        findings = {};
        PipeFeeder feeder(c.input);
        EXPECT_EQ(
            transform_stream(settings, decrypt, SourceDescriptor { feeder.read_end }, output().string(), password, des),
            c.expected);
        EXPECT_EQ(read_bytes(output()), bytes_of("kept"));
        if (c.expected == JobOutcome::source_incomplete) {
            EXPECT_EQ(findings.bytes_held, c.held);
            EXPECT_EQ(findings.bytes_expected, sealed_size);
        }
    }
}

TEST_F(Streaming, CancelLeavesTheOldOutputAndNothingElse) {
    const auto source = source_file(sample_data(1 << 20));
    for (const auto when : { "before the start", "between chunks", "between chunks, named temporary file" }) {
        SCOPED_TRACE(when);
        write_bytes(output(), bytes_of("old"));
        JobProgress progress;
        // A device that asks for the cancel once the first chunk is written.
        class CancellingDevice final : public OutputDevice {
        public:
            explicit CancellingDevice(JobProgress& progress)
                : progress_(progress) { }
            int write(int fd, ByteView data) override {
                const int result = system_output_device().write(fd, data);
                progress_.request_cancel();
                return result;
            }
            int sync(int fd) override { return system_output_device().sync(fd); }
            int close(int fd) override { return system_output_device().close(fd); }

        private:
            JobProgress& progress_;
        } device(progress);
        PipelineSettings settings;
        settings.chunk_size = 8192;
        settings.device = &device;
        settings.unnamed_output = std::string_view(when).find("named") == std::string_view::npos;
        if (std::string_view(when) == "before the start") {
            progress.request_cancel();
        }
        EXPECT_EQ(transform_stream(settings, encrypt, source.string(), output().string(), password, des, &progress),
            JobOutcome::cancelled);
        EXPECT_EQ(read_bytes(output()), bytes_of("old"));
        EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "output", "source" }));
    }
}

// The writer honours a cancel too: one that comes once the reader has taken the last chunk still
// keeps the old output. The source is a pipe, so the test sees when every byte has been read.
TEST_F(Streaming, CancelAfterTheLastChunkIsReadKeepsTheOldOutput) {
    const auto data = sample_data(3 * 4096 + 100);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::write(ends[1], data.data(), data.size()), static_cast<ssize_t>(data.size())); // fits the pipe
    ::close(ends[1]);
    write_bytes(output(), bytes_of("old"));
    JobProgress progress;
    // Holds the first write until the pipe is empty, then asks for the cancel.
    class CancelOnceReadDevice final : public OutputDevice {
    public:
        CancelOnceReadDevice(JobProgress& progress, int pipe)
            : progress_(progress)
            , pipe_(pipe) { }
        int write(int fd, ByteView data) override {
            if (!progress_.cancel_requested()) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                int unread = 1;
                while (::ioctl(pipe_, FIONREAD, &unread) == 0 && unread > 0
                    && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                EXPECT_EQ(unread, 0) << "the reader did not take the last chunk";
                progress_.request_cancel();
            }
            return system_output_device().write(fd, data);
        }
        int sync(int fd) override { return system_output_device().sync(fd); }
        int close(int fd) override { return system_output_device().close(fd); }

    private:
        JobProgress& progress_;
        int pipe_;
    } device(progress, ends[0]);
    PipelineSettings settings;
    settings.chunk_size = 4096;
    settings.ring_size = 8; // room for every chunk: the reader never waits for the writer
    settings.device = &device;
    EXPECT_EQ(
        transform_stream(settings, encrypt, SourceDescriptor { ends[0] }, output().string(), password, rc4, &progress),
        JobOutcome::cancelled);
    ::close(ends[0]);
    EXPECT_EQ(read_bytes(output()), bytes_of("old"));
    EXPECT_EQ(folder_entries(root), std::vector<std::string> { "output" });
}

// A failed write, sync or close never replaces the old output and leaves no file behind.
TEST_F(Streaming, FailedWriteSyncOrCloseKeepsTheOldOutput) {
    const auto data = sample_data(300000);
    const auto source = source_file(data);
    const struct {
        const char* name;
        std::size_t budget;
        bool fail_sync;
        bool fail_close;
        int error;
        JobOutcome expected;
    } cases[] = {
        { "no byte written", 0, false, false, EIO, JobOutcome::write_failed },
        { "fails after a chunk and a half", 6144, false, false, ENOSPC, JobOutcome::disk_full },
        { "fails on the last byte", 299999, false, false, EFBIG, JobOutcome::output_too_large },
        { "sync fails", SIZE_MAX, true, false, EIO, JobOutcome::write_failed },
        { "close fails", SIZE_MAX, false, true, EDQUOT, JobOutcome::disk_full },
    };
    for (const bool existing : { true, false }) {
        for (const bool unnamed : { true, false }) {
            for (const auto& c : cases) {
                SCOPED_TRACE(::testing::Message()
                    << c.name << (existing ? ", over an existing output" : ", no output yet")
                    << (unnamed ? "" : ", named temporary file"));
                fs::remove(output());
                if (existing) {
                    write_bytes(output(), bytes_of("old"));
                }
                FailingDevice device;
                device.budget = c.budget;
                device.fail_sync = c.fail_sync;
                device.fail_close = c.fail_close;
                device.error = c.error;
                PipelineSettings settings;
                settings.chunk_size = 4096;
                settings.device = &device;
                settings.unnamed_output = unnamed;
                EXPECT_EQ(
                    transform_stream(settings, encrypt, source.string(), output().string(), password, rc4), c.expected);
                if (existing) {
                    EXPECT_EQ(read_bytes(output()), bytes_of("old"));
                    EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "output", "source" }));
                } else {
                    EXPECT_EQ(folder_entries(root), std::vector<std::string> { "source" });
                }
            }
        }
    }
}

// An output device that throws (a fault the job cannot foresee) ends the job as a failure, on
// the calling thread (a source within one chunk) and on the writer thread of the ring alike.
TEST_F(Streaming, ExceptionFromTheOutputDeviceIsAFailureThatKeepsTheOldOutput) {
    class ThrowingDevice final : public OutputDevice {
    public:
        bool throw_in_sync = false;
        bool throw_a_number = false; // not a std::exception
        int write(int fd, ByteView data) override {
            if (!throw_in_sync) {
                raise();
            }
            return system_output_device().write(fd, data);
        }
        int sync(int fd) override {
            if (throw_in_sync) {
                raise();
            }
            return system_output_device().sync(fd);
        }
        int close(int fd) override { return system_output_device().close(fd); }

    private:
        void raise() const {
            if (throw_a_number) {
                throw 42;
            }
            throw std::runtime_error("device fault");
        }
    };
    for (const std::size_t size : { std::size_t { 3000 }, std::size_t { 300000 } }) {
        const auto source = source_file(sample_data(size));
        for (const bool in_sync : { false, true }) {
            for (const bool number : { false, true }) {
                for (const bool unnamed : { true, false }) {
                    SCOPED_TRACE(::testing::Message() << size << " bytes, throws in " << (in_sync ? "sync" : "write")
                                                      << (number ? ", an int" : ", a std::runtime_error")
                                                      << (unnamed ? "" : ", named temporary file"));
                    write_bytes(output(), bytes_of("old"));
                    ThrowingDevice device;
                    device.throw_in_sync = in_sync;
                    device.throw_a_number = number;
                    PipelineSettings settings;
                    settings.chunk_size = 4096;
                    settings.device = &device;
                    settings.unnamed_output = unnamed;
                    EXPECT_EQ(transform_stream(settings, encrypt, source.string(), output().string(), password, rc4),
                        JobOutcome::unexpected_error);
                    EXPECT_EQ(read_bytes(output()), bytes_of("old"));
                    EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "output", "source" }));
                }
            }
        }
    }
}

// A path holding a zero byte names no file: its own outcome, for the source and the output.
TEST_F(Streaming, PathWithAZeroByteIsItsOwnFailure) {
    const auto source = source_file(sample_data(100));
    using namespace std::string_literals;
    const std::string with_nul = (root / "x").string() + "\0y"s;
    EXPECT_EQ(transform_file(encrypt, with_nul, output().string(), password, rc4), JobOutcome::path_has_nul);
    EXPECT_EQ(transform_file(encrypt, source.string(), with_nul, password, rc4), JobOutcome::path_has_nul);
    EXPECT_EQ(folder_entries(root), std::vector<std::string> { "source" });
}

TEST_F(Streaming, SeveralJobsAtOnceInOneProcess) {
    constexpr int jobs = 6;
    std::vector<ByteVector> inputs;
    for (int i = 0; i < jobs; ++i) {
        inputs.push_back(
            sample_data((std::size_t { 3 } << 20) + static_cast<std::size_t>(i) * 1001, static_cast<std::uint32_t>(i)));
        write_bytes(root / ("in" + std::to_string(i)), inputs.back());
    }
    std::vector<JobOutcome> outcomes(jobs);
    std::vector<std::thread> threads;
    PipelineSettings settings;
    settings.chunk_size = 256 << 10;
    for (int i = 0; i < jobs; ++i) {
        threads.emplace_back([&, i] {
            outcomes[i] = transform_stream(settings, encrypt, (root / ("in" + std::to_string(i))).string(),
                (root / ("out" + std::to_string(i))).string(), password, i % 2 ? rc4 : des);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < jobs; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(outcomes[i], JobOutcome::success);
        EXPECT_TRUE(
            read_bytes(root / ("out" + std::to_string(i))) == encrypt_data(inputs[i], password, i % 2 ? rc4 : des));
    }
}

// The jobs of a batch share one pool: every buffer a job gives up is wiped, whether it succeeded
// or failed, and the jobs after the first allocate none of their own. Several at once, too.
TEST_F(Streaming, ABatchReusesItsBuffersWipedBetweenJobs) {
    ChunkBufferPool pool;
    PipelineSettings settings;
    settings.chunk_size = 64 << 10;
    settings.buffers = &pool;
    struct Case {
        std::size_t size;
        CipherAlgorithm algorithm;
        JobDirection direction;
    };
    const Case cases[] = {
        { 4096, des, encrypt }, { 4096, rc4, encrypt }, { 5000, des, decrypt }, // one buffer each
        { 1 << 20, des, encrypt }, { (1 << 20) + 13, rc4, decrypt }, { 300'001, des, decrypt }, // a ring
    };
    const auto run_batch = [&](std::string_view round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << round << ": " << c.size << " bytes, algorithm " << c.algorithm
                                              << ", direction " << int(c.direction));
            const auto data = sample_data(c.size, static_cast<std::uint32_t>(c.size));
            const auto input = c.direction == encrypt ? data : encrypt_data(data, password, c.algorithm);
            EXPECT_EQ(transform_stream(
                          settings, c.direction, source_file(input).string(), output().string(), password, c.algorithm),
                JobOutcome::success);
            EXPECT_TRUE(read_bytes(output()) == reference(c.direction, input, c.algorithm));
            fs::remove(output());
        }
    };
    const auto all_kept_are_zero = [&] {
        std::size_t kept = 0;
        bool zero = true;
        pool.for_each_kept([&](const ChunkBuffer& buffer) {
            ++kept;
            const auto bytes = buffer.contents();
            zero = zero && std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
        });
        return kept > 0 && zero;
    };
    // The caller hears when a job's buffers are back, wiped, before the job syncs its output.
    int released = 0;
    settings.buffers_released = [&] {
        ++released;
        EXPECT_TRUE(all_kept_are_zero());
        EXPECT_FALSE(fs::exists(output()));
    };
    run_batch("first");
    EXPECT_EQ(released, static_cast<int>(std::size(cases)));
    const auto allocated = pool.allocations();
    EXPECT_LE(allocated, 4u + 3u); // one ring and a buffer per small size
    EXPECT_TRUE(all_kept_are_zero());
    run_batch("second");
    EXPECT_EQ(pool.allocations(), allocated);
    EXPECT_TRUE(all_kept_are_zero());

    // A job that fails after it has ciphered a chunk gives its buffers back wiped too.
    FailingDevice failing;
    failing.budget = 100'000;
    auto failing_settings = settings;
    failing_settings.device = &failing;
    EXPECT_EQ(transform_stream(failing_settings, encrypt, source_file(sample_data(1 << 20, 9)).string(),
                  output().string(), password, des),
        JobOutcome::write_failed);
    EXPECT_EQ(released, 2 * static_cast<int>(std::size(cases))); // not after a failure
    EXPECT_EQ(pool.allocations(), allocated);
    EXPECT_TRUE(all_kept_are_zero());

    // Jobs on several threads at once share the pool; the buffers they hold together are new ones.
    settings.buffers_released = nullptr;
    std::vector<std::thread> threads;
    std::vector<JobOutcome> outcomes(4);
    const auto data = sample_data(200'000, 3);
    write_bytes(root / "shared", data);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        threads.emplace_back([&, i] {
            outcomes[i] = transform_stream(settings, encrypt, (root / "shared").string(),
                (root / ("out" + std::to_string(i))).string(), password, i % 2 ? rc4 : des);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i], JobOutcome::success);
        EXPECT_TRUE(read_bytes(root / ("out" + std::to_string(i))) == encrypt_data(data, password, i % 2 ? rc4 : des));
    }
    EXPECT_TRUE(all_kept_are_zero());
}

} // namespace
} // namespace vaultrix
