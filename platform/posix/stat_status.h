// struct stat as the platform layer's FileStatus. Internal to the POSIX half.
#pragma once

#include "platform/file_status.h"

#include <sys/stat.h>

namespace vaultrix {

FileKind kind_of_mode(mode_t mode);
FileStatus status_from_stat(const struct stat& status);

} // namespace vaultrix
