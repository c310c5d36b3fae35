// One file through the cipher: the core both the window's jobs and the command line run.
#pragma once

#include "cipher/password_cipher.h"
#include "jobs/job_types.h"

#include <cstddef>
#include <string_view>

namespace vaultrix {

// The largest source a job accepts: what the format can hold in that direction.
std::size_t max_source_size(JobDirection direction, CipherAlgorithm algorithm);

// Reads `source_path` whole, enciphers (DES container or RC4 stream) or deciphers it in the
// buffer it was read into, and writes the outcome to `output_path` whole or not at all
// (replace_file). An empty source gives an empty output. `password` is the cipher's key
// material (password_bytes). Any outcome but success leaves the file system as it was.
JobOutcome transform_file(JobDirection direction, std::string_view source_path, std::string_view output_path,
    ByteView password, CipherAlgorithm algorithm, const ProgressReport& progress = {});

} // namespace vaultrix
