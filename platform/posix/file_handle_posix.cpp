#include "platform/errors.h"
#include "platform/file_handle.h"
#include "platform/paths.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vaultrix {
namespace {

// Hands the pages of `data` to the pipe `fd` (vmsplice); 0, or the error number of the failure
// when nothing was written yet (the rest is written plainly after a later failure).
int splice_all(int fd, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        iovec piece { const_cast<std::uint8_t*>(data.data() + done), data.size() - done };
        const auto moved = ::vmsplice(fd, &piece, 1, 0);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0) {
            return done == 0 ? errno : write_all(fd, data.subspan(done), std::nullopt);
        }
        done += static_cast<std::size_t>(moved);
    }
    return 0;
}

class SystemOutputDevice final : public OutputDevice {
public:
    int write(int fd, std::span<const std::uint8_t> data) override { return write_all(fd, data, std::nullopt); }
    int write_pages(int fd, std::span<const std::uint8_t> data) override {
        struct stat status { };
        if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
            return write(fd, data);
        }
        // A larger pipe takes the pages in fewer turns of its reader.
        widen_pipe(fd);
        const int error = splice_all(fd, data);
        return error == EINVAL || error == ENOSYS ? write(fd, data) : error;
    }
    int sync(int fd) override { return sync_descriptor(fd); }
    int close(int fd) override { return close_descriptor(fd); }
};

} // namespace

void FileDescriptor::reset() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
}

int write_all(int fd, std::span<const std::uint8_t> data, std::optional<std::uint64_t> offset) {
    std::size_t done = 0;
    while (done < data.size()) {
        const auto want = data.size() - done;
        const auto wrote = offset ? ::pwrite(fd, data.data() + done, want, static_cast<off_t>(*offset + done))
                                  : ::write(fd, data.data() + done, want);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            return errno;
        }
        if (wrote == 0) {
            return EIO;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

std::int64_t read_up_to(int fd, std::span<std::uint8_t> buffer, std::optional<std::uint64_t> offset) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const auto want = buffer.size() - done;
        const auto got = offset ? ::pread(fd, buffer.data() + done, want, static_cast<off_t>(*offset + done))
                                : ::read(fd, buffer.data() + done, want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

int sync_descriptor(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Linux releases the descriptor even when close reports an error, so it is never retried.
int close_descriptor(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}

int duplicate_descriptor(int fd) {
    return ::dup(fd);
}

bool open_for_writing(int fd) {
    const int flags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

OutputDevice& system_output_device() {
    static SystemOutputDevice device;
    return device;
}

ErrorKind error_kind(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ErrorKind::missing;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return ErrorKind::not_permitted;
    case ENOSPC:
    case EDQUOT:
        return ErrorKind::disk_full;
    case EFBIG:
        return ErrorKind::too_large;
    case ENAMETOOLONG:
        return ErrorKind::name_too_long;
    case ELOOP:
        return ErrorKind::link_loop;
    case EMFILE:
    case ENFILE:
        return ErrorKind::too_many_open_files;
    case EEXIST:
        return ErrorKind::exists;
    case ENOSYS:
    case EOPNOTSUPP:
        return ErrorKind::unsupported;
    default:
        return ErrorKind::other;
    }
}

} // namespace vaultrix
