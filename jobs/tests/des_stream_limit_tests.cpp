// DES encrypts at most 2^31 - 12 bytes from a stream too, where the count is known only as it
// is read: a stream of exactly that many is taken to its end, one byte more is refused.
#include "cipher/password_cipher.h"
#include "jobs/chunk_work.h"
#include "jobs/job_source.h"
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vaultrix {
namespace {

using test_support::bytes_of;

// Writes `count` zero bytes into the pipe `fd` and closes it.
void feed_zeros(int fd, std::uint64_t count) {
    const std::vector<char> zeros(1 << 20);
    while (count > 0) {
        const auto wrote = ::write(fd, zeros.data(), std::min<std::uint64_t>(count, zeros.size()));
        if (wrote <= 0) {
            break;
        }
        count -= static_cast<std::uint64_t>(wrote);
    }
    ::close(fd);
}

TEST(DesStreamLimit, AStreamOfTheLargestSizeIsTakenAndOneByteMoreRefused) {
    const struct {
        std::uint64_t size;
        JobOutcome expected;
    } cases[] = {
        { max_des_plaintext, JobOutcome::success },
        { max_des_plaintext + 1, JobOutcome::des_source_too_large },
    };
    constexpr std::size_t chunk = 16 << 20;
    std::vector<std::uint8_t> buffer(chunk);
    std::signal(SIGPIPE, SIG_IGN); // the refused stream's writer finds its reader gone
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        ::fcntl(pipe_ends[0], F_SETPIPE_SZ, 1 << 20); // fewer wake-ups; the default works too
        std::thread writer(feed_zeros, pipe_ends[1], c.size);
        auto opened = JobSourceReader::from_descriptor(pipe_ends[0]);
        ASSERT_EQ(opened.outcome, JobOutcome::success);
        // Only the reading decides: the chunks are not ciphered.
        ChunkWork work(JobDirection::encrypt, des_algorithm, bytes_of("limit"), chunk, std::nullopt);
        JobOutcome outcome = JobOutcome::success;
        for (std::size_t index = 0;; ++index) {
            const auto filled = work.fill(index, buffer, opened.reader);
            outcome = filled.outcome;
            if (outcome != JobOutcome::success || filled.last) {
                break;
            }
        }
        ::close(pipe_ends[0]); // a refused stream is not read to its end
        writer.join();
        EXPECT_EQ(outcome, c.expected);
    }
}

} // namespace
} // namespace vaultrix
