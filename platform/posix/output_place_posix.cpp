// Where a path output lands on POSIX: the links at it followed as the kernel would, with the
// protected-symlinks rule at each step, and the umask the new file's mode starts from.
#include "platform/output_file.h"

#include "platform/posix/hidden_files.h"
#include "platform/posix/stat_status.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>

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
    if (separator == std::string::npos)
        return { ".", path };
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

// The kernel's protected-symlinks rule, applied whatever fs.protected_symlinks says: in a
// sticky, world-writable folder (/tmp) a link is followed only when its owner is this process's
// user or the folder's owner, so no other user can point a job's output at a file of ours.
bool may_follow_link(int folder, const struct stat& link) {
    struct stat parent { };
    if (::fstat(folder, &parent) != 0)
        return false;
    const bool shared = (parent.st_mode & S_ISVTX) != 0 && (parent.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == parent.st_uid;
}

OutputPlace place_failure(PlaceProblem problem, int error = 0) {
    OutputPlace place;
    place.problem = problem;
    place.error = error;
    return place;
}

} // namespace

// The process's umask: as /proc shows it now (the program may have changed it since), else as
// it was at the start, else the strictest.
std::uint32_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<std::uint32_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    const int at_start = umask_at_start.load();
    return at_start >= 0 ? static_cast<std::uint32_t>(at_start) : 077;
}

// Follows the links in user space: the kernel's own rules for links do not apply here, so the
// protected-symlinks rule is checked at each step.
OutputPlace find_output_place(const std::string& path) {
    OutputPlace place;
    auto where = split_path(path);
    for (int depth = 0;; ++depth) {
        place.folder_path = where.folder;
        place.name = where.name;
        if (where.name.empty())
            return place_failure(PlaceProblem::no_name);
        place.folder = FileDescriptor(::open(where.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!place.folder.valid())
            return place_failure(PlaceProblem::failed, errno);
        const long name_max = ::fpathconf(place.folder.get(), _PC_NAME_MAX);
        if (name_max > 0 && where.name.size() > static_cast<std::size_t>(name_max))
            return place_failure(PlaceProblem::name_too_long);
        struct stat status { };
        if (::fstatat(place.folder.get(), where.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? std::move(place) : place_failure(PlaceProblem::failed, errno);
        if (!S_ISLNK(status.st_mode)) {
            place.existing = status_from_stat(status);
            return place;
        }
        if (!may_follow_link(place.folder.get(), status))
            return place_failure(PlaceProblem::link_refused);
        if (depth == max_link_depth)
            return place_failure(PlaceProblem::no_name);
        std::array<char, PATH_MAX> link {};
        const auto length = ::readlinkat(place.folder.get(), where.name.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size())
            return place_failure(PlaceProblem::failed, EIO);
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
