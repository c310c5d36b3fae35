// What the job core asks of a file it opened or found at a path: its kind, size, identity,
// change stamps and, where the system has them, its mode and owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vaultrix {

enum class FileKind { regular, folder, link, character_device, fifo, block_device, socket, other };

// Which file it is: its device (volume) and its number there. A system may tell the number
// without the device (wine gives inherited handles a zero volume serial), or neither.
struct FileIdentity {
    bool known = false; // device and number
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    std::uint64_t node_high = 0; // the upper half of a 128-bit file id (ReFS), else 0
    bool node_known = false; // the number alone, when the device is not known

    bool operator==(const FileIdentity&) const = default;
};

// Whether `a` and `b` may be one file: equal identities; where a device is unknown, equal
// numbers (two files never share one number on one device, so differing numbers are two
// files); and where a number is unknown too, always.
inline bool maybe_same_file(const FileIdentity& a, const FileIdentity& b) {
    if (a.known && b.known) {
        return a.device == b.device && a.node == b.node && a.node_high == b.node_high;
    }
    if ((a.known || a.node_known) && (b.known || b.node_known)) {
        return a.node == b.node && a.node_high == b.node_high;
    }
    return true;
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
