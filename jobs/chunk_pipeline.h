// The chunks of one job through reading, ciphering and writing (internal header).
#pragma once

#include "jobs/chunk_buffers.h"
#include "jobs/chunk_work.h"
#include "jobs/job_progress.h"
#include "jobs/job_source.h"
#include "jobs/output_spool.h"

#include <cstddef>
#include <functional>

namespace vaultrix {

// Where a job's ciphered bytes go, in order: its output file, or a spool.
using ChunkWriter = std::function<JobOutcome(ByteView)>;

// Runs every chunk of `work` from `reader` to `write`. A source that fits one chunk runs on the
// calling thread in one buffer of its size; a larger one (or a stream) on three threads, reader,
// cipher and writer, over a ring of `ring_size` buffers of `chunk` bytes, so the three overlap.
// `progress` (may be null) counts the source bytes written, and its cancel request is honoured
// before each chunk is read and written. The first failure stops every stage. The buffers come
// from `pool` and go back to it, wiped, when the job ends.
JobOutcome run_chunks(ChunkWork& work, JobSourceReader& reader, const ChunkWriter& write, JobProgress* progress,
    std::size_t chunk, std::size_t ring_size, ChunkBufferPool& pool);

// The same for a stream whose output waits in `spool` (filled in place, its pieces of `work`'s
// chunk size): each chunk is read into its own piece and ciphered there, and nothing is copied;
// once the spool has spilled to its file its pieces are a ring. On success the spool is sealed.
JobOutcome run_chunks_in_spool(ChunkWork& work, JobSourceReader& reader, OutputSpool& spool, JobProgress* progress);

} // namespace vaultrix
