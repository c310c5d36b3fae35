// UTF-8 and the UTF-16 of the wide-character API, paths in their long form, and the system's
// error codes as errno values. Internal to the Windows half.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

namespace vaultrix {

// nullopt for text that is no valid UTF-8 (or UTF-16).
std::optional<std::wstring> wide_text(std::string_view text);
std::optional<std::string> utf8_text(std::wstring_view text);

// The absolute path, `\\?\`-prefixed ("\\?\UNC\" for a share), so names past MAX_PATH work; a
// device name (NUL, CON) as it is. Empty for a path that is no valid UTF-8.
std::wstring long_path(std::string_view path);

// GetLastError as the nearest errno value, which the shared code tells apart (platform/errors.h).
int errno_of(DWORD error);
// errno_of(GetLastError()), also stored in errno.
int last_error();

// The HANDLE behind a C runtime descriptor, INVALID_HANDLE_VALUE for none.
HANDLE handle_of(int fd);
// A C runtime descriptor that owns `handle` (closed with it), -1 with errno set on failure.
int descriptor_of(HANDLE handle, int flags);

} // namespace vaultrix
