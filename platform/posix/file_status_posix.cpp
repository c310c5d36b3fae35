#include "platform/file_status.h"

#include "platform/posix/stat_status.h"

namespace vaultrix {

FileKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::folder;
    }
    if (S_ISLNK(mode)) {
        return FileKind::link;
    }
    if (S_ISCHR(mode)) {
        return FileKind::character_device;
    }
    if (S_ISFIFO(mode)) {
        return FileKind::fifo;
    }
    if (S_ISBLK(mode)) {
        return FileKind::block_device;
    }
    if (S_ISSOCK(mode)) {
        return FileKind::socket;
    }
    return FileKind::other;
}

FileStatus status_from_stat(const struct stat& status) {
    constexpr std::int64_t ns_per_second = 1'000'000'000;
    FileStatus file;
    file.kind = kind_of_mode(status.st_mode);
    file.size = static_cast<std::uint64_t>(status.st_size);
    file.identity
        = { true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), 0, true };
    file.modified_ns = status.st_mtim.tv_sec * ns_per_second + status.st_mtim.tv_nsec;
    file.changed_ns = status.st_ctim.tv_sec * ns_per_second + status.st_ctim.tv_nsec;
    file.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
    file.owner = status.st_uid;
    file.group = status.st_gid;
    file.sticky_shared_folder
        = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return file;
}

std::optional<FileStatus> status_of_descriptor(int fd) {
    struct stat status { };
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return status_from_stat(status);
}

std::optional<FileStatus> status_at_path(const std::string& path, bool follow_links) {
    struct stat status { };
    if ((follow_links ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) {
        return std::nullopt;
    }
    return status_from_stat(status);
}

} // namespace vaultrix
