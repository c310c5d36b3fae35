// What a handle tells of its file on Windows: the kind from GetFileType and the attributes, the
// identity from FILE_ID_INFO (a zero volume serial, as wine gives for some handles, is unknown),
// the change stamps from FILE_BASIC_INFO. No mode or owner.
#include "platform/file_status.h"
#include "platform/windows/status_of_handle.h"
#include "platform/windows/wide_text.h"

#include <cerrno>
#include <cstring>

namespace vaultrix {
namespace {

// 100 ns steps since 1601, as nanoseconds.
std::int64_t nanoseconds(const LARGE_INTEGER& time) {
    return time.QuadPart * 100;
}

FileIdentity identity_of(HANDLE handle) {
    FILE_ID_INFO id {};
    if (!::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        return {};
    }
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    static_assert(sizeof id.FileId == 2 * sizeof low);
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    if (low == 0 && high == 0) {
        return {};
    }
    // A zero volume serial (wine's, for an inherited handle) leaves the volume unknown.
    return { id.VolumeSerialNumber != 0, id.VolumeSerialNumber, low, high, true };
}

} // namespace

std::optional<FileStatus> status_of_handle(HANDLE handle) {
    FileStatus status;
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
        status.kind = FileKind::character_device;
        return status;
    case FILE_TYPE_PIPE:
        status.kind = FileKind::fifo;
        return status;
    case FILE_TYPE_DISK:
        break;
    default:
        if (::GetLastError() != NO_ERROR) {
            last_error();
            return std::nullopt;
        }
        return status;
    }
    FILE_BASIC_INFO basic {};
    FILE_STANDARD_INFO standard {};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        || !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
        last_error();
        return std::nullopt;
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        status.kind = FileKind::folder;
    } else if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        status.kind = FileKind::link; // opened without following it
    } else {
        status.kind = FileKind::regular;
    }
    status.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    status.identity = identity_of(handle);
    status.modified_ns = nanoseconds(basic.LastWriteTime);
    status.changed_ns = nanoseconds(basic.ChangeTime);
    return status;
}

std::optional<FileStatus> status_of_descriptor(int fd) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return std::nullopt;
    }
    return status_of_handle(handle);
}

std::optional<FileStatus> status_at_path(const std::string& path, bool follow_links) {
    const auto name = long_path(path);
    if (name.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        last_error();
        return std::nullopt;
    }
    auto status = status_of_handle(handle);
    ::CloseHandle(handle);
    return status;
}

} // namespace vaultrix
