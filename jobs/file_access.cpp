#include "jobs/file_access.h"

#include <cerrno>

#include <unistd.h>

namespace vaultrix {
namespace {

// Writes all of `data`, from `offset` with pwrite or where the descriptor stands, going on after
// short writes and interruptions; 0 or the errno value of the failure.
int write_all(int fd, ByteView data, std::optional<std::uint64_t> offset) {
    std::size_t done = 0;
    while (done < data.size()) {
        const auto want = data.size() - done;
        const auto wrote = offset ? ::pwrite(fd, data.data() + done, want, static_cast<off_t>(*offset + done))
                                  : ::write(fd, data.data() + done, want);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return errno;
        if (wrote == 0)
            return EIO;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

class SystemOutputDevice final : public OutputDevice {
public:
    int write(int fd, ByteView data) override { return write_all(fd, data, std::nullopt); }
    int sync(int fd) override { return ::fsync(fd) == 0 ? 0 : errno; }
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    int close(int fd) override { return ::close(fd) == 0 ? 0 : errno; }
};

} // namespace

int OutputDevice::write_at(int fd, ByteView data, std::uint64_t offset) {
    return write_all(fd, data, offset);
}

void FileDescriptor::reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::optional<std::string> system_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::string(path);
}

JobOutcome output_failure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return JobOutcome::output_folder_missing;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return JobOutcome::output_not_writable;
    case ENOSPC:
    case EDQUOT:
        return JobOutcome::disk_full;
    case EFBIG:
        return JobOutcome::output_too_large;
    case ENAMETOOLONG:
        return JobOutcome::output_name_too_long;
    case EMFILE:
    case ENFILE:
        return JobOutcome::too_many_open_files;
    default:
        return JobOutcome::write_failed;
    }
}

OutputDevice& system_output_device() {
    static SystemOutputDevice device;
    return device;
}

std::int64_t read_up_to(int fd, std::span<std::uint8_t> buffer, std::optional<std::uint64_t> offset) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const auto want = buffer.size() - done;
        const auto got = offset ? ::pread(fd, buffer.data() + done, want, static_cast<off_t>(*offset + done))
                                : ::read(fd, buffer.data() + done, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

} // namespace vaultrix
