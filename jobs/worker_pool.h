// The threads that share a DES chunk's blocks: one per core the process may use, started once
// for the process and shared by every job running in it.
#pragma once

#include <cstddef>
#include <functional>

namespace vaultrix {

// Runs task(0) .. task(count - 1) on the pool's threads and the calling thread, and returns when
// all have ended; on the calling thread alone while the pool's threads cannot be started (no
// memory or no thread left), and the next call tries again. Throws std::bad_alloc when there is
// no memory to hand out the tasks. Safe to call from several threads at once. The tasks MUST NOT
// throw: one that throws on a pool thread ends the process.
void run_on_all_cores(std::size_t count, const std::function<void(std::size_t)>& task);

// How many threads run_on_all_cores spreads over (the pool's and the caller's).
std::size_t core_count();

} // namespace vaultrix
