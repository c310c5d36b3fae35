/*
 * Converts text between UTF-8 and UTF-16, builds long-form paths, and maps Win32 errors and
 * handles to their C runtime counterparts. Both text conversions ask the system for the length
 * first and then fill a string of that size, refusing malformed input instead of substituting
 * characters. long_path starts from wide_text, and last_error passes GetLastError through
 * errno_of.
 */
#include "platform/windows/wide_text.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <io.h>

namespace vaultrix {

std::optional<std::wstring> wide_text(std::string_view text) {
    // The system call returns 0 for a zero length as well as for a failure, so empty text must be
    // answered before it.
    if (text.empty()) {
        return std::wstring {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::optional<std::string> utf8_text(std::wstring_view text) {
    if (text.empty()) {
        return std::string {};
    }
    const int size = static_cast<int>(text.size());
    const int length
        = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::wstring long_path(std::string_view path) {
    const auto wide = wide_text(path);
    if (!wide || wide->empty()) {
        return {};
    }
    // Windows takes prefixed paths literally, so they are returned without resolving "." or "..".
    if (wide->starts_with(L"\\\\?\\") || wide->starts_with(L"\\\\.\\")) {
        return *wide;
    }
    const DWORD needed = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return *wide;
    }
    // Without a buffer the call counts the terminating null, with one it does not: "C:\a" gives 5,
    // then 4, and the resize drops the null.
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
    full.resize(length);
    // A reserved device name (NUL, CON, COM1) comes back as \\.\NUL: a device, not a file.
    if (full.starts_with(L"\\\\.\\")) {
        return full;
    }
    if (full.starts_with(L"\\\\")) {
        // Dropping the two leading backslashes turns \\server\share\f into \\?\UNC\server\share\f.
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ENOSYS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE; // the pipe's reader has gone
    // Every code not listed above becomes a general I/O error.
    default:
        return EIO;
    }
}

int last_error() {
    // Call this straight after the failure, since a later system call may overwrite the thread's
    // error code.
    errno = errno_of(::GetLastError());
    return errno;
}

HANDLE handle_of(int fd) {
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

int descriptor_of(HANDLE handle, int flags) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
    // The handle is closed on failure too, so the caller must not close it in either case.
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

} // namespace vaultrix
