// Paths as the system writes them. POSIX has one separator, "/"; Windows takes "\" and "/",
// and a path may begin with a drive ("C:"), a share ("\\server\share") or "\\?\".
#pragma once

#include "platform/file_handle.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vaultrix {

// The separator the program puts between a folder and a name.
char preferred_separator();
bool is_path_separator(char c);
// How many bytes at the start of `path` name its root or drive ("/" on POSIX; "C:", "C:\",
// "\\server\share\" on Windows), which no name is taken from.
std::size_t path_root_length(std::string_view path);

// The folder a path's file is in, as cli output checks take it: the path up to its last
// separator, "." for a bare name, the root for a name in it.
std::string folder_of_path(std::string_view path);

// The path with its links resolved as far as they lead and the rest joined lexically, absolute;
// `path` itself when that cannot be done. Two paths with the same resolution are one file.
std::string resolved_path(const std::string& path);

// Opens the file at `path` for reading without making a terminal the controlling one, and
// unless `wait_for_writer`, without waiting on a FIFO (whose reads then do not wait either).
// 0 or the error.
int open_for_reading(const std::string& path, FileDescriptor& file, bool wait_for_writer = false);

// Opens the system's null device for writing: what is written there goes nowhere. 0 or the
// error.
int open_null_device(FileDescriptor& file);

// Tells the system the file will be read from start to end (a larger read-ahead).
void expect_sequential_reads(int fd);

// Asks for a larger buffer in the pipe `fd` (either end), where the system has such a setting,
// so a stream passes in fewer, longer reads and writes; nothing happens when `fd` is no pipe or
// the system refuses.
void widen_pipe(int fd);

} // namespace vaultrix
