#include "platform/paths.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace vaultrix {

char preferred_separator() {
    return '/';
}

bool is_path_separator(char c) {
    return c == '/';
}

std::size_t path_root_length(std::string_view path) {
    return path.starts_with('/') ? 1 : 0;
}

std::string folder_of_path(std::string_view path) {
    const auto folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

std::string resolved_path(const std::string& path) {
    std::error_code error;
    // The longest existing part with its links resolved, the rest joined lexically.
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error).string();
    return error ? path : resolved;
}

int open_for_reading(const std::string& path, FileDescriptor& file, bool wait_for_writer) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer; reads of a
    // regular file ignore it.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (wait_for_writer ? 0 : O_NONBLOCK);
    file = FileDescriptor(::open(path.c_str(), flags));
    return file.valid() ? 0 : errno;
}

int open_null_device(FileDescriptor& file) {
    file = FileDescriptor(::open("/dev/null", O_WRONLY | O_CLOEXEC | O_NOCTTY));
    return file.valid() ? 0 : errno;
}

void expect_sequential_reads(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void widen_pipe(int fd) {
    // The most an unprivileged process may ask for, by default (/proc/sys/fs/pipe-max-size).
    constexpr int large_pipe = 1 << 20;
    struct stat status { };
    if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode) && ::fcntl(fd, F_GETPIPE_SZ) < large_pipe) {
        ::fcntl(fd, F_SETPIPE_SZ, large_pipe);
    }
}

} // namespace vaultrix
