// Memory running out inside a job, at each of its allocations in turn, on whichever of its
// threads makes it (the caller's, the reader's, the writer's, the DES pool's): the job must end
// with the out-of-memory outcome, or succeed where the failed request had a way round it, and
// never let std::bad_alloc out, end the program, or touch the output. A window runs the job on
// a worker thread; an exception escaping it would reach the user-interface thread instead of
// becoming the failure message.
//
// This program replaces the allocation functions (own executable, so no other test meets them).
#include "cipher/password_cipher.h"
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "jobs/output_naming.h"
#include "test_support/file_test_names.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Counts down the allocations while armed; the one that reaches 0 fails. Aligned requests (the
// chunk buffers, asked for without exceptions) take their own path and are not counted.
std::atomic<bool> armed { false };
std::atomic<long> allocations_left { 0 };
std::atomic<long> allocations_seen { 0 };

void* allocate(std::size_t size) {
    if (armed.load(std::memory_order_relaxed)) {
        allocations_seen.fetch_add(1, std::memory_order_relaxed);
        if (allocations_left.fetch_sub(1, std::memory_order_relaxed) == 0) {
            return nullptr;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* memory = allocate(size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace vaultrix {
namespace {

using namespace test_support::file_test_names;

// How a job run in a child process ended.
struct Attempt {
    bool crashed = false; // killed by a signal (std::terminate) or an unexpected exit
    bool escaped = false; // an exception left the job
    bool failure_reached = false; // the job made the allocation that was to fail
    JobOutcome outcome = JobOutcome::write_failed;
};

// Runs `job` in a child process, on a thread of its own as a window runs it, with its
// allocation number `failing` failing. Each child starts from the parent's state, in which no
// job has run: what a job sets up once per process (the DES pool) is set up in every child.
template <typename Job> Attempt run_in_child(long failing, Job job) {
    constexpr int escaped_code = 100;
    constexpr int reached_bit = 64;
    const pid_t child = ::fork();
    if (child == 0) {
        int code = escaped_code;
        std::thread worker([&] {
            allocations_seen = 0;
            allocations_left = failing;
            armed = true;
            try {
                const JobOutcome outcome = job();
                armed = false;
                code = static_cast<int>(outcome) | (allocations_seen > failing ? reached_bit : 0);
            } catch (...) {
                armed = false;
            }
        });
        worker.join();
        ::_exit(code);
    }
    int status = 0;
    Attempt attempt;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        attempt.crashed = true;
        return attempt;
    }
    const int code = WEXITSTATUS(status);
    attempt.escaped = code == escaped_code;
    attempt.failure_reached = (code & reached_bit) != 0;
    attempt.outcome = static_cast<JobOutcome>(code & (reached_bit - 1));
    return attempt;
}

struct JobCase {
    const char* name;
    JobDirection direction;
    CipherAlgorithm algorithm;
    std::size_t size;
};

class AllocationFailure : public test_support::TestFolder { };

TEST_F(AllocationFailure, EveryFailedAllocationIsTheOutOfMemoryOutcomeAndKeepsTheOutput) {
    const ByteVector password = bytes_of("pw");
    // Several chunks, so the reader, writer and (for DES) the pool's threads all run; each child
    // starts the DES pool, so its start fails at each of its allocations too.
    PipelineSettings settings;
    settings.chunk_size = 256 << 10; // four parts for the DES pool
    const std::size_t large = 3 * settings.chunk_size + 3;
    const JobCase cases[] = {
        { "DES encrypt", JobDirection::encrypt, 1, large },
        { "DES decrypt", JobDirection::decrypt, 1, large },
        { "RC4 encrypt", JobDirection::encrypt, 2, large },
        { "RC4 decrypt", JobDirection::decrypt, 2, large },
        { "DES encrypt, one chunk", JobDirection::encrypt, 1, 1000 },
    };
    const ByteVector earlier = bytes_of("earlier output");
    for (const JobCase& job : cases) {
        SCOPED_TRACE(job.name);
        const ByteVector plain = sample_data(job.size);
        const ByteVector ciphered = encrypt_data(plain, password, job.algorithm);
        const bool encrypting = job.direction == JobDirection::encrypt;
        const fs::path source = root / "source";
        write_bytes(source, encrypting ? plain : ciphered);
        const fs::path output = output_file_path(job.direction, root.string(), source.string());
        const ByteVector& expected = encrypting ? ciphered : plain;
        const std::string source_path = source.string();
        const std::string output_path = output.string();

        // Fails allocation number `failing` of the job, counting from 0, until a job gets through
        // without reaching it.
        for (long failing = 0;; ++failing) {
            SCOPED_TRACE(::testing::Message() << "allocation " << failing << " failing");
            write_bytes(output, earlier);
            const Attempt attempt = run_in_child(failing, [&] {
                return transform_stream(settings, job.direction, source_path, output_path, password, job.algorithm);
            });
            ASSERT_FALSE(attempt.crashed) << "the job ended the program";
            ASSERT_FALSE(attempt.escaped) << "an exception left the job";
            ASSERT_EQ(folder_entries(root).size(), 2U); // the source and the output, nothing else
            if (attempt.outcome == JobOutcome::success) {
                ASSERT_EQ(read_bytes(output), expected);
            } else {
                ASSERT_EQ(attempt.outcome, JobOutcome::out_of_memory);
                ASSERT_EQ(read_bytes(output), earlier);
            }
            if (!attempt.failure_reached) {
                EXPECT_EQ(attempt.outcome, JobOutcome::success);
                EXPECT_GT(failing, 0);
                break;
            }
        }
        fs::remove(output);
    }
}

} // namespace
} // namespace vaultrix
