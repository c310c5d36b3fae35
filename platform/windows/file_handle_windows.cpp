// Files on Windows: the C runtime's descriptors for the handles, and the handles' own reads and
// writes. A read or write at an offset puts the file pointer back, as pread and pwrite leave it.
#include "platform/errors.h"
#include "platform/file_handle.h"
#include "platform/windows/wide_text.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <io.h>

namespace vaultrix {
namespace {

constexpr std::size_t largest_request = std::size_t { 1 } << 30;

class SystemOutputDevice final : public OutputDevice {
public:
    int write(int fd, std::span<const std::uint8_t> data) override { return write_all(fd, data, std::nullopt); }
    int sync(int fd) override { return sync_descriptor(fd); }
    int close(int fd) override { return close_descriptor(fd); }
};

OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED overlapped {};
    overlapped.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// Keeps the file pointer where it stood across reads and writes at offsets: a synchronous
// handle's ReadFile and WriteFile at an offset move it.
class KeptPointer {
public:
    KeptPointer(HANDLE handle, bool keep)
        : handle_(handle) {
        kept_ = keep && ::SetFilePointerEx(handle, LARGE_INTEGER {}, &at_, FILE_CURRENT);
    }
    ~KeptPointer() {
        if (kept_) {
            ::SetFilePointerEx(handle_, at_, nullptr, FILE_BEGIN);
        }
    }
    KeptPointer(const KeptPointer&) = delete;
    KeptPointer& operator=(const KeptPointer&) = delete;

private:
    HANDLE handle_;
    LARGE_INTEGER at_ {};
    bool kept_ = false;
};

} // namespace

void FileDescriptor::reset() {
    if (fd_ >= 0) {
        ::_close(fd_);
    }
    fd_ = -1;
}

int write_all(int fd, std::span<const std::uint8_t> data, std::optional<std::uint64_t> offset) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    const KeptPointer kept(handle, offset.has_value());
    std::size_t done = 0;
    while (done < data.size()) {
        const auto want = static_cast<DWORD>(std::min(data.size() - done, largest_request));
        DWORD wrote = 0;
        OVERLAPPED overlapped = at_offset(offset.value_or(0) + done);
        if (!::WriteFile(handle, data.data() + done, want, &wrote, offset ? &overlapped : nullptr)) {
            return last_error();
        }
        if (wrote == 0) {
            return EIO;
        }
        done += wrote;
    }
    return 0;
}

std::int64_t read_up_to(int fd, std::span<std::uint8_t> buffer, std::optional<std::uint64_t> offset) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    const KeptPointer kept(handle, offset.has_value());
    std::size_t done = 0;
    while (done < buffer.size()) {
        const auto want = static_cast<DWORD>(std::min(buffer.size() - done, largest_request));
        DWORD got = 0;
        OVERLAPPED overlapped = at_offset(offset.value_or(0) + done);
        if (!::ReadFile(handle, buffer.data() + done, want, &got, offset ? &overlapped : nullptr)) {
            const DWORD error = ::GetLastError();
            // The end of a file read at an offset, and of a pipe whose writer closed it.
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
                break;
            }
            errno = errno_of(error);
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return static_cast<std::int64_t>(done);
}

int sync_descriptor(int fd) {
    // Windows opens no folders for a sync: a rename by handle is on the disk with the file system's log.
    if (fd < 0) {
        return 0;
    }
    return ::FlushFileBuffers(handle_of(fd)) ? 0 : last_error();
}

int close_descriptor(int fd) {
    return ::_close(fd) == 0 ? 0 : errno;
}

int duplicate_descriptor(int fd) {
    return ::_dup(fd);
}

// A write of nothing, where the handle stands (which moves nothing), succeeds only on a handle
// open for writing: the documented API has no call that tells a handle's access rights.
bool open_for_writing(int fd) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return true; // a pipe or console end is the writer's or the reader's by what it is
    }
    DWORD written = 0;
    return ::WriteFile(handle, "", 0, &written, nullptr) != 0;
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
        return ErrorKind::not_permitted;
    case ENOSPC:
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
        return ErrorKind::unsupported;
    default:
        return ErrorKind::other;
    }
}

} // namespace vaultrix
