// Where a path output lands on POSIX: the links at it followed as the kernel would, with the
// protected-symlinks rule at each step, and the umask the new file's mode starts from.
#include "platform/output_file.h"

#include "platform/posix/hidden_files.h"
#include "platform/posix/stat_status.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace vaultrix {
namespace {

constexpr int max_link_depth = 40; // the kernel's own limit on links followed in one path

struct SplitPath {
    std::string folder; // "." for a bare name, "/" for a name in the root folder
    std::string name;
};

SplitPath split_path(const std::string& path) {
    const auto separator = path.rfind('/');
    if (separator == std::string::npos) {
        return { ".", path };
    }
    return { separator == 0 ? "/" : path.substr(0, separator), path.substr(separator + 1) };
}

// The umask as the program started, read with umask(2) before main and so before any thread
// could create a file between its two calls; -1 until then.
std::atomic<int> umask_at_start { -1 };
[[maybe_unused]] const bool umask_read = [] {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    umask_at_start.store(static_cast<int>(mask & 0777));
    return true;
}();

// The kernel's protected-links rule, applied whatever fs.protected_symlinks and
// fs.protected_fifos say: in a sticky, world-writable folder (/tmp) a link is followed, and a
// FIFO or device written into, only when its owner is this process's user or the folder's owner,
// so no other user can point a job's output at a file of ours or read what it writes.
bool owner_rule_allows(int folder, const struct stat& entry) {
    struct stat parent { };
    if (::fstat(folder, &parent) != 0) {
        return false;
    }
    const bool shared = (parent.st_mode & S_ISVTX) != 0 && (parent.st_mode & S_IWOTH) != 0;
    return !shared || entry.st_uid == ::geteuid() || entry.st_uid == parent.st_uid;
}

// The links one walk along a path has followed, the folders' and the last name's together.
struct LinkBudget {
    int followed = 0;
    bool spend() { return ++followed <= max_link_depth; }
};

std::vector<std::string> path_parts(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

struct OpenedFolder {
    PlaceProblem problem = PlaceProblem::none;
    int error = 0;
    FileDescriptor fd;
};

OpenedFolder folder_failure(PlaceProblem problem, int error = 0) {
    return { problem, error, FileDescriptor() };
}

// Opens the folder `path` one part at a time, following each link on the way in user space under
// the rule above: the kernel, following a link in the middle of a path, applies no such rule
// (fs.protected_symlinks guards only the last part), so another user's link in /tmp standing for
// a folder could lead even root's job into a folder of the victim's choosing.
OpenedFolder open_folder(std::string_view path, LinkBudget& links) {
    FileDescriptor current(::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) {
        return folder_failure(PlaceProblem::failed, errno);
    }
    auto parts = path_parts(path);
    std::reverse(parts.begin(), parts.end()); // a stack: the next part last
    while (!parts.empty()) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        if (part == ".") {
            continue;
        }
        struct stat status { };
        if (::fstatat(current.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return folder_failure(PlaceProblem::failed, errno);
        }
        if (S_ISLNK(status.st_mode)) {
            if (!owner_rule_allows(current.get(), status)) {
                return folder_failure(PlaceProblem::link_refused);
            }
            if (!links.spend()) {
                return folder_failure(PlaceProblem::failed, ELOOP);
            }
            std::array<char, PATH_MAX> target {};
            const auto length = ::readlinkat(current.get(), part.c_str(), target.data(), target.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
                return folder_failure(PlaceProblem::failed, length == 0 ? ENOENT : ENAMETOOLONG);
            }
            const std::string_view points_to(target.data(), static_cast<std::size_t>(length));
            const auto more = path_parts(points_to);
            parts.insert(parts.end(), more.rbegin(), more.rend());
            if (points_to.starts_with('/')) {
                current = FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            }
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            return folder_failure(PlaceProblem::failed, ENOTDIR);
        }
        // O_NOFOLLOW: a link put there since the look is not followed unchecked.
        FileDescriptor next(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            return folder_failure(PlaceProblem::failed, errno);
        }
        current = std::move(next);
    }
    // The job reads the folder (the sweep) and syncs it, which a descriptor of O_PATH cannot. By
    // its path, as tools that watch the calls (strace) show it, where that leads to the folder
    // the walk found; else (a link changed meanwhile, a path beyond PATH_MAX) through the walk.
    FileDescriptor folder(::open(std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat walked { };
    struct stat opened { };
    const bool same = folder.valid() && ::fstat(folder.get(), &opened) == 0 && ::fstat(current.get(), &walked) == 0
        && opened.st_dev == walked.st_dev && opened.st_ino == walked.st_ino;
    if (!same) {
        folder = FileDescriptor(::openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!folder.valid()) {
        return folder_failure(PlaceProblem::failed, errno);
    }
    return { PlaceProblem::none, 0, std::move(folder) };
}

} // namespace

// The process's umask: as /proc shows it now (the program may have changed it since), else as
// it was at the start, else the strictest.
std::uint32_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<std::uint32_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
        }
    }
    const int at_start = umask_at_start.load();
    return at_start >= 0 ? static_cast<std::uint32_t>(at_start) : 077;
}

// Follows the links in user space: the kernel's own rules for links do not apply here, so the
// protected-symlinks rule is checked at each step, in the folders of the path as at its name.
OutputPlace find_output_place(const std::string& path) {
    OutputPlace place;
    auto where = split_path(path);
    LinkBudget links;
    while (true) {
        place.folder_path = where.folder;
        place.name = where.name;
        if (where.name.empty()) {
            return OutputPlace::failure(PlaceProblem::no_name);
        }
        auto opened = open_folder(where.folder, links);
        if (opened.problem != PlaceProblem::none) {
            return OutputPlace::failure(opened.problem, opened.error);
        }
        place.folder = std::move(opened.fd);
        const long name_max = ::fpathconf(place.folder.get(), _PC_NAME_MAX);
        if (name_max > 0 && where.name.size() > static_cast<std::size_t>(name_max)) {
            return OutputPlace::failure(PlaceProblem::name_too_long);
        }
        struct stat status { };
        if (::fstatat(place.folder.get(), where.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT ? std::move(place) : OutputPlace::failure(PlaceProblem::failed, errno);
        }
        if (!S_ISLNK(status.st_mode)) {
            place.existing = status_from_stat(status);
            place.existing_is_strangers = !owner_rule_allows(place.folder.get(), status);
            return place;
        }
        if (!owner_rule_allows(place.folder.get(), status)) {
            return OutputPlace::failure(PlaceProblem::link_refused);
        }
        if (!links.spend()) {
            return OutputPlace::failure(PlaceProblem::failed, ELOOP);
        }
        std::array<char, PATH_MAX> link {};
        const auto length = ::readlinkat(place.folder.get(), where.name.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
            return OutputPlace::failure(PlaceProblem::failed, EIO);
        }
        const std::string points_to(link.data(), static_cast<std::size_t>(length));
        where = split_path(points_to.front() == '/' ? points_to : join_path(where.folder, points_to));
    }
}

// The name was followed to here already, so a link put there meanwhile is refused.
int open_stream_output(const OutputPlace& place, FileDescriptor& stream) {
    stream = FileDescriptor(
        ::openat(place.folder.get(), place.name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    return stream.valid() ? 0 : errno;
}

} // namespace vaultrix
