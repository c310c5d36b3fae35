#include "platform/folder_walk.h"

#include "platform/file_handle.h"
#include "platform/posix/stat_status.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix {
namespace {

FileIdentity identity_of(const struct stat& status) {
    return status_from_stat(status).identity;
}

WalkedEntry entry_of(std::string_view relative, std::string_view name, const struct stat& status) {
    return { relative, name, identity_of(status), static_cast<std::uint32_t>(status.st_mode & 07777),
        S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0 };
}

// The names of one folder, in byte order, held in one block: a wide folder costs its names'
// bytes and one offset each.
class FolderNames {
public:
    // Reads every name of the folder open on `fd` (the descriptor stays open); the errno value
    // of a failure, else 0.
    int read(int fd) {
        const int own = ::dup(fd);
        if (own < 0) {
            return errno;
        }
        DIR* folder = ::fdopendir(own);
        if (folder == nullptr) {
            const int error = errno;
            ::close(own);
            return error;
        }
        ::rewinddir(folder);
        int error = 0;
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(folder);
            if (entry == nullptr) {
                error = errno;
                break;
            }
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            offsets_.push_back(static_cast<std::uint32_t>(text_.size()));
            text_.append(name).push_back('\0');
        }
        ::closedir(folder);
        std::sort(
            offsets_.begin(), offsets_.end(), [this](std::uint32_t a, std::uint32_t b) { return name(a) < name(b); });
        return error;
    }
    std::size_t count() const { return offsets_.size(); }
    std::string_view at(std::size_t index) const { return name(offsets_[index]); }
    const char* c_str(std::size_t index) const { return text_.c_str() + offsets_[index]; }

private:
    std::string_view name(std::uint32_t offset) const { return std::string_view(text_.c_str() + offset); }

    std::string text_;
    std::vector<std::uint32_t> offsets_;
};

class Walk {
public:
    Walk(std::size_t root_length, FolderVisitor& visitor)
        : root_length_(root_length)
        , visitor_(visitor) { }

    // Walks the folder open on `fd`, whose path below the root is relative_ (empty or ending
    // in nothing: the separator is added per entry).
    void folder(int fd) {
        FolderNames names;
        if (const int error = names.read(fd); error != 0) {
            visitor_.notice(relative_, WalkNotice::unreadable, error);
            if (names.count() == 0) {
                return;
            }
        }
        for (std::size_t i = 0; i < names.count(); ++i) {
            entry(fd, names.at(i), names.c_str(i));
        }
    }

    std::vector<FileIdentity> ancestors;

private:
    void entry(int folder_fd, std::string_view name, const char* c_name) {
        const auto kept = relative_.size();
        if (!relative_.empty()) {
            relative_.push_back('/');
        }
        relative_.append(name);
        visit(folder_fd, name, c_name);
        relative_.resize(kept);
    }

    void visit(int folder_fd, std::string_view name, const char* c_name) {
        struct stat status { };
        if (::fstatat(folder_fd, c_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) { // gone since the folder was read: nothing to tell
                visitor_.notice(relative_, WalkNotice::unreadable, errno);
            }
            return;
        }
        // The job opens the file by its whole path: the root, a separator and relative_.
        if (root_length_ + 1 + relative_.size() + 1 > path_length_limit()) {
            visitor_.notice(relative_, WalkNotice::too_deep, 0);
            return;
        }
        if (S_ISREG(status.st_mode)) {
            visitor_.file(entry_of(relative_, name, status));
        } else if (S_ISDIR(status.st_mode)) {
            subfolder(folder_fd, name, c_name, status);
        } else if (S_ISLNK(status.st_mode)) {
            visitor_.notice(relative_, WalkNotice::link, 0);
        } else if (S_ISFIFO(status.st_mode)) {
            visitor_.notice(relative_, WalkNotice::fifo, 0);
        } else if (S_ISSOCK(status.st_mode)) {
            visitor_.notice(relative_, WalkNotice::socket, 0);
        } else {
            visitor_.notice(relative_, WalkNotice::device, 0);
        }
    }

    void subfolder(int folder_fd, std::string_view name, const char* c_name, const struct stat& status) {
        const auto identity = identity_of(status);
        if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) {
            visitor_.notice(relative_, WalkNotice::loop, 0);
            return;
        }
        if (!visitor_.enter(entry_of(relative_, name, status))) {
            return;
        }
        const FileDescriptor fd(
            ::openat(folder_fd, c_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened { };
        if (!fd.valid() || ::fstat(fd.get(), &opened) != 0) {
            visitor_.notice(relative_, WalkNotice::unreadable, errno);
            return;
        }
        if (!(identity_of(opened) == identity)) { // replaced between the look and the open
            return;
        }
        ancestors.push_back(identity);
        folder(fd.get());
        ancestors.pop_back();
    }

    std::size_t root_length_;
    FolderVisitor& visitor_;
    std::string relative_;
};

} // namespace

std::size_t path_length_limit() {
    return PATH_MAX;
}

int make_folder(const std::string& path, std::uint32_t mode) {
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

WalkStart walk_folder(const std::string& root, FolderVisitor& visitor) {
    const FileDescriptor fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        struct stat status { };
        if (::stat(root.c_str(), &status) != 0) {
            return error == ENOENT ? WalkStart::missing : WalkStart::unreadable;
        }
        return S_ISDIR(status.st_mode) ? WalkStart::unreadable : WalkStart::not_a_folder;
    }
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0) {
        return WalkStart::unreadable;
    }
    Walk walk(root.size(), visitor);
    walk.ancestors.push_back(identity_of(status));
    walk.folder(fd.get());
    return WalkStart::walked;
}

} // namespace vaultrix
