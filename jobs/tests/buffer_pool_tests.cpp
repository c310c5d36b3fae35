// The pool that keeps a batch's buffers: a buffer taken out no longer counts against what it
// keeps, so a batch whose buffers fill the pool to its limit allocates them once.
#include "jobs/chunk_buffers.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vaultrix {
namespace {

TEST(ChunkBufferPool, APoolFullToItsLimitAllocatesOncePerBuffer) {
    constexpr std::size_t page = 4096;
    const struct {
        std::size_t kept_bytes;
        std::size_t buffers_per_job;
        std::size_t expected_allocations;
    } cases[] = {
        { 2 * page, 2, 2 }, // every buffer of a job fits: kept across the jobs
        { 1 * page, 2, 4 }, // one is kept; the other is allocated anew by every job
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kept_bytes << " bytes kept, " << c.buffers_per_job << " per job");
        ChunkBufferPool pool(c.kept_bytes);
        for (int job = 0; job < 3; ++job) {
            std::vector<ChunkBuffer> taken;
            for (std::size_t i = 0; i < c.buffers_per_job; ++i) {
                auto buffer = pool.take(page);
                ASSERT_TRUE(buffer.has_value());
                buffer->span(page)[0] = 1;
                taken.push_back(std::move(*buffer));
            }
            for (auto& buffer : taken) {
                pool.give_back(std::move(buffer));
            }
        }
        EXPECT_EQ(pool.allocations(), c.expected_allocations);
    }
}

} // namespace
} // namespace vaultrix
