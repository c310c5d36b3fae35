// A handle's file as the platform layer's FileStatus. Internal to the Windows half.
#pragma once

#include "platform/file_status.h"

#include <windows.h>

namespace vaultrix {

std::optional<FileStatus> status_of_handle(HANDLE handle);

} // namespace vaultrix
