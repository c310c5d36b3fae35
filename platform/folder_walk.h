// The walk over a folder tree that a folder run takes its files from, and the folders a
// mirrored tree is made of. On POSIX the walk reads each folder through a descriptor of its own
// (openat, fstatat), so a name is taken byte for byte, a link is never followed, and a folder
// that is renamed or replaced meanwhile cannot lead elsewhere.
#pragma once

#include "platform/file_status.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vaultrix {

// One entry the walk met. `relative` is its path below the walk's root ("a/b/x.txt", empty for
// the root itself) and `name` its last part; both are valid during the call only.
struct WalkedEntry {
    std::string_view relative;
    std::string_view name;
    FileIdentity identity;
    std::uint32_t mode = 0; // the permission bits
    std::uint64_t size = 0; // of a regular file
};

// Why the walk did not take an entry it met, told to the visitor with the entry's path.
enum class WalkNotice {
    link, // a symbolic link: never followed
    fifo,
    device, // a character or block device
    socket,
    unreadable, // a folder that cannot be opened or read, or an entry that cannot be looked at
    loop, // a folder that is one of its own ancestors (a bind mount, say): not entered again
    too_deep, // a path longer than the system's path limit: not entered
};

class FolderVisitor {
public:
    virtual ~FolderVisitor() = default;
    // A regular file.
    virtual void file(const WalkedEntry& entry) = 0;
    // A folder below the root, before the walk enters it; false leaves it and everything in it
    // out without a notice.
    virtual bool enter(const WalkedEntry& /*folder*/) { return true; }
    // `error` is the errno value behind an unreadable entry, else 0.
    virtual void notice(std::string_view relative, WalkNotice notice, int error) = 0;
};

enum class WalkStart {
    walked,
    missing, // no such path
    not_a_folder,
    unreadable, // it exists but cannot be opened or read as a folder
};

// Walks the tree at `root` depth first, the names of each folder in byte order, telling
// `visitor` of every regular file and every entry left out. A link given as `root` itself is
// followed, as a user named it; no link below it is. Holds one descriptor and the names of one
// folder per level, never the tree: memory grows with the depth and the widest folder only.
WalkStart walk_folder(const std::string& root, FolderVisitor& visitor);

// The system's limit on the length of a path, in bytes, the terminating zero included.
std::size_t path_length_limit();

// Makes the folder `path` with the permission bits `mode` (less the umask, where the system has
// modes); 0, or the error (EEXIST when something is there already).
int make_folder(const std::string& path, std::uint32_t mode);

} // namespace vaultrix
