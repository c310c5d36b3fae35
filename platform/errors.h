// The system's error numbers as the job core tells them apart. Both halves speak in errno
// values (the Windows half turns its error codes into the nearest one), but not every system has
// every value, so only the platform layer names the rare ones.
#pragma once

namespace vaultrix {

enum class ErrorKind {
    missing, // no such file or folder, or a path through a non-folder
    not_permitted, // no permission, a read-only file system, a folder or running program in the way
    disk_full, // no space or quota left
    too_large, // beyond the file system's or the process's file-size limit
    name_too_long,
    link_loop, // a loop of symbolic links, or more than the system follows in one path
    too_many_open_files, // the process's or the system's limit
    exists,
    unsupported, // the file system or kernel has no such operation
    other,
};

ErrorKind error_kind(int error);

} // namespace vaultrix
