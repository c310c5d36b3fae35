// The spool a DES container encrypted from a pipe waits in before it goes to a stream: in memory
// up to its bound, in a file in $TMPDIR beyond it, the same bytes either way; and the pages it
// hands to a pipe keep their bytes after the spool is gone.
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "jobs/output_spool.h"
#include "test_support/temporary_folder_variable.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vaultrix {
namespace {

using test_support::bytes_of;
using test_support::ByteVector;
using test_support::folder_entries;
using test_support::sample_data;
namespace fs = std::filesystem;

constexpr std::size_t mib = std::size_t { 1 } << 20;

// Every byte that arrives at the reading end of a pipe, read on a thread of its own.
class PipeReader {
public:
    PipeReader() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        write_end = ends[1];
        read_end_ = ends[0];
    }
    void start() {
        reader_ = std::thread([this] {
            std::vector<std::uint8_t> buffer(65536);
            ssize_t got = 0;
            while ((got = ::read(read_end_, buffer.data(), buffer.size())) > 0) {
                bytes_.insert(bytes_.end(), buffer.begin(), buffer.begin() + got);
            }
        });
    }
    ByteVector finish() {
        ::close(write_end);
        if (!reader_.joinable()) {
            start();
        }
        reader_.join();
        ::close(read_end_);
        return bytes_;
    }
    int write_end = -1;

private:
    int read_end_ = -1;
    std::thread reader_;
    ByteVector bytes_;
};

using test_support::TemporaryFolderVariable;

class Spool : public test_support::TestFolder { };

// Pieces that cross the spool's 4 MiB pages, a first block written over last, and one more
// written over a page's edge: in memory, spilled at the first write, and spilled half-way.
TEST_F(Spool, InMemoryOrSpilledTheStreamGetsTheSameBytes) {
    const TemporaryFolderVariable tmpdir(root);
    const auto data = sample_data(9 * mib + 12345, 3);
    const std::vector<std::size_t> pieces { 8, 3 * mib, 1, 4 * mib - 9, 2 * mib + 7 };
    const auto first = bytes_of("FIRSTBLK");
    const auto across = bytes_of("across a page edge");
    struct Case {
        std::size_t memory;
        bool spills;
    };
    for (const auto& [memory, spills] : { Case { 64 * mib, false }, Case { 0, true }, Case { 5 * mib, true } }) {
        SCOPED_TRACE(memory);
        OutputSpool spool(system_output_device(), memory);
        std::size_t at = 0;
        for (const auto piece : pieces) {
            ASSERT_EQ(spool.write(ByteView(data).subspan(at, piece)), JobOutcome::success);
            at += piece;
        }
        ASSERT_EQ(spool.write(ByteView(data).subspan(at)), JobOutcome::success);
        EXPECT_EQ(spool.spilled(), spills);
        ASSERT_EQ(spool.write_at(0, first), JobOutcome::success);
        ASSERT_EQ(spool.write_at(4 * mib - 5, across), JobOutcome::success);
        auto expected = data;
        std::copy(first.begin(), first.end(), expected.begin());
        std::copy(across.begin(), across.end(), expected.begin() + 4 * mib - 5);
        PipeReader pipe;
        pipe.start();
        EXPECT_EQ(spool.copy_to(pipe.write_end), JobOutcome::success);
        EXPECT_TRUE(pipe.finish() == expected);
    }
    EXPECT_EQ(folder_entries(root), std::vector<std::string> {}); // the spilled spools' files went with them
}

// What a pipe holds when nobody has read it yet stays right after the spool is gone and its
// memory is used again.
TEST_F(Spool, BytesInAPipeOutliveTheSpool) {
    const auto data = sample_data(mib / 2, 5);
    PipeReader pipe;
    ASSERT_GE(::fcntl(pipe.write_end, F_SETPIPE_SZ, static_cast<int>(mib)), static_cast<int>(data.size()));
    {
        OutputSpool spool(system_output_device(), 64 * mib);
        ASSERT_EQ(spool.write(data), JobOutcome::success);
        ASSERT_EQ(spool.copy_to(pipe.write_end), JobOutcome::success);
    }
    std::vector<ByteVector> reused;
    for (int i = 0; i < 8; ++i) {
        reused.emplace_back(4 * mib, static_cast<std::uint8_t>(0xA5));
    }
    EXPECT_TRUE(pipe.finish() == data);
}

// DES encryption from a pipe into a pipe needs no $TMPDIR while its container fits the memory
// bound; a longer one spills there, and without such a folder fails as a write, with nothing
// sent down the pipe.
TEST_F(Spool, OnlyAContainerBeyondTheBoundNeedsTheTemporaryFolder) {
    const TemporaryFolderVariable tmpdir(root / "no such folder");
    std::signal(SIGPIPE, SIG_IGN);
    const auto password = bytes_of("spool key");
    struct Case {
        std::size_t plaintext;
        std::size_t memory;
        JobOutcome outcome;
    };
    for (const auto& [plaintext, memory, outcome] : {
             Case { 0, 1024, JobOutcome::success },
             Case { 50'000, 64 * 1024, JobOutcome::success },
             Case { 50'000, 50'008, JobOutcome::success }, // the container exactly: length, data, fill
             Case { 50'000, 50'007, JobOutcome::spool_unusable },
             Case { 5 * mib, 16 * 1024, JobOutcome::spool_unusable },
         }) {
        SCOPED_TRACE(::testing::Message() << plaintext << " bytes, " << memory << " in memory");
        const auto data = sample_data(plaintext, 7);
        int source[2];
        ASSERT_EQ(::pipe2(source, O_CLOEXEC), 0);
        std::thread feeder([&] {
            std::size_t done = 0;
            while (done < data.size()) {
                const auto wrote = ::write(source[1], data.data() + done, data.size() - done);
                if (wrote <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(wrote);
            }
            ::close(source[1]);
        });
        PipelineSettings settings;
        settings.chunk_size = 4096;
        settings.spool_memory = memory;
        PipeReader piped;
        piped.start();
        EXPECT_EQ(transform_stream(settings, JobDirection::encrypt, SourceDescriptor { source[0] },
                      OutputDescriptor { piped.write_end }, password, 1),
            outcome);
        ::close(source[0]);
        feeder.join();
        const auto sent = piped.finish();
        if (outcome == JobOutcome::success) {
            EXPECT_TRUE(sent == encrypt_data(data, password, 1));
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

} // namespace
} // namespace vaultrix
