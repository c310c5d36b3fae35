// The settings behind transform_stream, for the tests and the fuzzer: a smaller chunk puts
// chunk boundaries where a test wants them, and a failing OutputDevice proves what a failed
// write, sync or close leaves behind.
#pragma once

#include "jobs/file_access.h"
#include "jobs/file_transform.h"

#include <cstddef>

namespace vaultrix {

struct PipelineSettings {
    // Bytes of the source (of the container, for DES) per chunk: a multiple of 8 (rounded down),
    // at least 8. Large enough that system calls cost nothing beside the copying and the work
    // spreads over the cores, small enough that the ring stays a few MiB.
    std::size_t chunk_size = std::size_t { 4 } << 20;
    // Chunks in flight: one being read, one ciphered, one written, one spare.
    std::size_t ring_size = 4;
    OutputDevice* device = &system_output_device();
    // An unnamed new file where the file system has them; false takes the named temporary file
    // that a file system without O_TMPFILE gets, so its path can be tried anywhere.
    bool unnamed_output = true;
};

JobOutcome transform_stream(const PipelineSettings& settings, JobDirection direction, const JobSource& source,
    const JobOutput& output, ByteView password, CipherAlgorithm algorithm, JobProgress* progress = nullptr);

} // namespace vaultrix
