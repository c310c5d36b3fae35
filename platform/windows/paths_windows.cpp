// Paths on Windows: "\" and "/" both separate, a drive ("C:"), a share ("\\server\share") or a
// "\\?\" prefix is the root; files are opened in the long form, through the wide API.
#include "platform/paths.h"
#include "platform/windows/wide_text.h"

#include <cerrno>

#include <fcntl.h>

namespace vaultrix {
namespace {

bool is_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':'
        && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The end of the part after `from` up to the next separator, or the path's end.
std::size_t next_separator(std::string_view path, std::size_t from) {
    while (from < path.size() && !is_path_separator(path[from])) {
        ++from;
    }
    return from;
}

} // namespace

char preferred_separator() {
    return '\\';
}

bool is_path_separator(char c) {
    return c == '\\' || c == '/';
}

std::size_t path_root_length(std::string_view path) {
    std::size_t start = 0;
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        start = 4;
        if (path.substr(start).starts_with("UNC\\")) {
            const auto server = next_separator(path, start + 4);
            return std::min(path.size(), next_separator(path, server + 1) + 1);
        }
    } else if (path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) {
        // \\server\share\ is the root of a share
        const auto server = next_separator(path, 2);
        return std::min(path.size(), next_separator(path, server + 1) + 1);
    }
    const auto rest = path.substr(start);
    if (is_drive(rest)) {
        return start + (rest.size() > 2 && is_path_separator(rest[2]) ? 3 : 2);
    }
    return start + (!rest.empty() && is_path_separator(rest[0]) ? 1 : 0);
}

std::string folder_of_path(std::string_view path) {
    const auto root = path_root_length(path);
    for (std::size_t i = path.size(); i > root; --i) {
        if (is_path_separator(path[i - 1])) {
            return std::string(path.substr(0, i - 1));
        }
    }
    return root > 0 ? std::string(path.substr(0, root)) : std::string(".");
}

std::string resolved_path(const std::string& path) {
    const auto wide = wide_text(path);
    if (!wide || wide->empty()) {
        return path;
    }
    std::wstring full(::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr), L'\0');
    if (full.empty()) {
        return path;
    }
    full.resize(::GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    // Names differ from each other on Windows only beyond their letters' case.
    ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return utf8_text(full).value_or(path);
}

int open_for_reading(const std::string& path, FileDescriptor& file, bool /*wait_for_writer*/) {
    const auto name = long_path(path);
    if (name.empty()) {
        return ENOENT;
    }
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    // Others may read the file while it is open, but not write it.
    const HANDLE handle = ::CreateFileW(
        name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    file = FileDescriptor(descriptor_of(handle, _O_RDONLY));
    return file.valid() ? 0 : errno;
}

int open_null_device(FileDescriptor& file) {
    const HANDLE handle
        = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    file = FileDescriptor(descriptor_of(handle, _O_WRONLY));
    return file.valid() ? 0 : errno;
}

void expect_sequential_reads(int /*fd*/) { }

void widen_pipe(int /*fd*/) { }

} // namespace vaultrix
