// The shared pool of worker threads across fork: a child has none of the parent's threads.
#include "jobs/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix {
namespace {

std::size_t run_tasks(std::size_t count) {
    std::atomic<std::size_t> ran { 0 };
    run_on_all_cores(count, [&](std::size_t) { ran.fetch_add(1); });
    return ran.load();
}

// A forking test program (a job under a memory limit, a job killed midway) used the pool
// before; its child, with none of the pool's threads, could wait for them for ever: a fork
// while they were waking from the last batch left their wake-ups owed in the child. Forks right
// after batches, many times, meet that moment.
TEST(WorkerPool, AForkedChildRunsTasksAfterTheParentsPoolRan) {
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(run_tasks(64), 64u);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(10); // a hang ends the child by SIGALRM, not the test program
            ::_exit(run_tasks(64) == 64 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ": the child ended by signal " << WTERMSIG(status);
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace
} // namespace vaultrix
