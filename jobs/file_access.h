// What every stage of a job needs of the file system: descriptors that close themselves and the
// one seam through which an output's bytes reach the disk (platform/file_handle.h), paths as the
// system takes them, errors as JobOutcome values.
#pragma once

#include "cipher/password_cipher.h"
#include "jobs/job_types.h"
#include "platform/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaultrix {

// `path` as a zero-terminated string, or nullopt when it holds a zero byte and so names no file.
std::optional<std::string> system_path(std::string_view path);

// The outcome for a failure with `error` (an error number of the platform layer) while
// creating, writing or placing the output.
JobOutcome output_failure(int error);

} // namespace vaultrix
