// What the job core asks of a file it opened or found at a path: its kind, size, identity,
// change stamps and, where the system has them, its mode and owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vaultrix {

enum class FileKind { regular, folder, link, character_device, fifo, block_device, socket, other };

// Which file it is. A file system that tells no identity (Windows gives a zero volume serial for
// some handles) leaves it unknown, and an unknown identity may be any file.
struct FileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    std::uint64_t node_high = 0; // the upper half of a 128-bit file id (ReFS), else 0

    bool operator==(const FileIdentity&) const = default;
};

// Whether `a` and `b` may be one file: equal identities, or either unknown.
inline bool maybe_same_file(const FileIdentity& a, const FileIdentity& b) {
    return !a.known || !b.known || a == b;
}

struct FileStatus {
    FileKind kind = FileKind::other;
    std::uint64_t size = 0;
    FileIdentity identity;
    std::int64_t modified_ns = 0; // the contents' last change
    std::int64_t changed_ns = 0; // the last change of contents or attributes, which no one can set back
    std::optional<std::uint32_t> mode; // permission bits (07777), where the system has them
    std::uint32_t owner = 0; // user and group ids, where the system has them
    std::uint32_t group = 0;
    bool sticky_shared_folder = false; // a folder with the sticky bit that anyone may write into (/tmp)
};

// The file open as `fd`; nullopt with errno set when it cannot be told.
std::optional<FileStatus> status_of_descriptor(int fd);

// The file at `path`, through links when `follow_links`; nullopt with errno set when there is none.
std::optional<FileStatus> status_at_path(const std::string& path, bool follow_links);

} // namespace vaultrix
