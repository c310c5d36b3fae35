#include "jobs/job_output.h"

#include "jobs/ending_signals.h"
#include "jobs/output_naming.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vaultrix {
namespace {

constexpr int max_link_depth = 40; // the kernel's own limit on links followed in one path
constexpr int temporary_name_attempts = 64;
// The new file goes to the disk while the job is still writing it, in steps of this size, and
// the writer waits for the step this many steps back: the final fsync then has little left,
// and the disk works while the source is read and ciphered instead of after.
constexpr std::uint64_t writeback_step = std::uint64_t { 8 } << 20;
constexpr std::uint64_t writeback_lag = 4;

// --- Named temporary files, removed when a signal ends the program. ---

// Fixed slots, so the handler touches no allocator and no lock: a slot's name is complete
// before its state says `ready`, and a slot is reused only after it was taken back.
struct PendingName {
    std::atomic<int> state { 0 }; // 0 free, 1 being filled or emptied, 2 ready
    std::array<char, PATH_MAX> path {};
};
constexpr std::size_t pending_slots = 64;
std::array<PendingName, pending_slots> pending_names;

extern "C" void remove_pending_names(int signal) {
    for (auto& slot : pending_names)
        if (slot.state.load() == 2)
            ::unlink(slot.path.data());
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Installs the handler for each cleanup signal that still has its default action: a program
// with its own handler (the command line cancels its jobs) removes the files through the jobs.
void install_cleanup_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : ending_signals) {
            struct sigaction current { };
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction action { };
            action.sa_handler = remove_pending_names;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

// Returns the slot that holds `path`, or -1 when every slot is taken (the file is then still
// removed on every failure, only not on a signal).
int register_pending_name(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    install_cleanup_handler();
    for (std::size_t i = 0; i < pending_slots; ++i) {
        int expected = 0;
        if (pending_names[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(pending_names[i].path.data(), path.c_str(), path.size() + 1);
            pending_names[i].state.store(2);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void release_pending_name(int slot) {
    if (slot >= 0)
        pending_names[static_cast<std::size_t>(slot)].state.store(0);
}

// --- Paths. ---

struct SplitPath {
    std::string folder; // "." for a bare name, "/" for a name in the root folder
    std::string name;
};

SplitPath split_path(const std::string& path) {
    const auto separator = path.rfind(path_separator);
    if (separator == std::string::npos)
        return { ".", path };
    return { separator == 0 ? "/" : path.substr(0, separator), path.substr(separator + 1) };
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string random_temporary_name() {
    thread_local std::mt19937_64 random = [] {
        std::random_device seed;
        return std::mt19937_64((std::uint64_t { seed() } << 32) ^ seed());
    }();
    std::array<char, 40> name {};
    std::snprintf(name.data(), name.size(), ".vaultrix-%016llx.tmp", static_cast<unsigned long long>(random()));
    return name.data();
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

// The process's umask: as /proc shows it now (the program may have changed it since), else as
// it was at the start, else the strictest.
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    const int at_start = umask_at_start.load();
    return at_start >= 0 ? static_cast<mode_t>(at_start) : 077;
}

// The mode for the output: a regular source's permission bits (0666 for a pipe, as for any new
// file), less the umask, and no bit that a file it replaces lacked.
mode_t output_mode(const struct stat& source, const struct stat* existing) {
    mode_t mode = S_ISREG(source.st_mode) ? (source.st_mode & 0777) : 0666;
    mode &= ~current_umask();
    if (existing)
        mode &= existing->st_mode & 0777;
    return mode;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The errors of a file system that has no permission bits or owners (FAT, many FUSE mounts):
// the new file keeps what it was created with, as cp's copy does.
bool cannot_hold_mode(int error) {
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP || error == EINVAL;
}

// --- Links followed as the kernel would. ---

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

// Where a path output lands once the links at it are followed.
struct OutputPlace {
    JobOutcome outcome = JobOutcome::success;
    FileDescriptor folder;
    SplitPath where;
    std::optional<struct stat> existing; // what stands at the name
};

OutputPlace place_failure(JobOutcome outcome) {
    OutputPlace place;
    place.outcome = outcome;
    return place;
}

// Follows a symbolic link at `path` to the file it names, link by link, in user space: the
// kernel's own rules for links do not apply here, so the protected-symlinks rule is checked at
// each step.
OutputPlace find_output_place(const std::string& path) {
    OutputPlace place;
    place.where = split_path(path);
    for (int depth = 0;; ++depth) {
        if (place.where.name.empty())
            return place_failure(JobOutcome::output_not_writable);
        place.folder = FileDescriptor(::open(place.where.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!place.folder.valid())
            return place_failure(output_failure(errno));
        const long name_max = ::fpathconf(place.folder.get(), _PC_NAME_MAX);
        if (name_max > 0 && place.where.name.size() > static_cast<std::size_t>(name_max))
            return place_failure(JobOutcome::output_name_too_long);
        struct stat status { };
        if (::fstatat(place.folder.get(), place.where.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? std::move(place) : place_failure(output_failure(errno));
        if (!S_ISLNK(status.st_mode)) {
            place.existing = status;
            return place;
        }
        if (!may_follow_link(place.folder.get(), status))
            return place_failure(JobOutcome::output_link_refused);
        if (depth == max_link_depth)
            return place_failure(JobOutcome::output_not_writable);
        std::array<char, PATH_MAX> link {};
        const auto length = ::readlinkat(place.folder.get(), place.where.name.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size())
            return place_failure(JobOutcome::write_failed);
        const std::string points_to(link.data(), static_cast<std::size_t>(length));
        place.where = split_path(points_to.front() == path_separator ? points_to : join(place.where.folder, points_to));
    }
}

// What the file found at the output's name allows under `rules`.
JobOutcome check_existing(const struct stat& existing, const struct stat& source, const OutputRules& rules) {
    if (S_ISDIR(existing.st_mode))
        return JobOutcome::output_not_writable;
    const bool streamable = S_ISCHR(existing.st_mode) || S_ISFIFO(existing.st_mode);
    if (!S_ISREG(existing.st_mode) && !(streamable && rules.streams))
        return JobOutcome::output_not_regular;
    if (same_file(existing, source))
        return JobOutcome::source_is_output;
    if (S_ISREG(existing.st_mode) && !rules.replace)
        return JobOutcome::output_appeared;
    return JobOutcome::success;
}

// --- Hidden files, locked while their job lives. ---

// A job holds an exclusive flock on its new file from its creation to its rename; the kernel
// drops it when the process ends, however it ends. A hidden file nobody holds is a dead job's.
bool is_hidden_name(std::string_view name) {
    constexpr std::string_view prefix = ".vaultrix-";
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t digits = 16;
    if (name.size() != prefix.size() + digits + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const auto hex = name.substr(prefix.size(), digits);
    return std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the hidden file `name` in `folder` if no live job holds it, and only the file that was
// locked: never a device, never a file that took the name meanwhile.
void remove_if_abandoned(int folder, const char* name) {
    struct stat named { };
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
        return;
    const FileDescriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held { };
    if (!file.valid() || ::fstat(file.get(), &held) != 0 || !same_file(held, named))
        return;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return; // its job lives, or the file system has no locks: leave it
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named))
        ::unlinkat(folder, name, 0);
}

// Once per folder and process, or again after a minute in a long-lived one (a batch of
// thousands of files into one folder reads it once): the hidden files of jobs that died there.
// A folder is known by its path as well as its inode, since a folder removed and made anew may
// get the inode number back.
void remove_abandoned_files(int folder, const std::string& path) {
    using Clock = std::chrono::steady_clock;
    constexpr auto sweep_again_after = std::chrono::minutes(1);
    static std::mutex mutex;
    static std::map<std::tuple<dev_t, ino_t, std::string>, Clock::time_point> swept;
    struct stat status { };
    if (::fstat(folder, &status) != 0)
        return;
    {
        const std::lock_guard lock(mutex);
        const auto now = Clock::now();
        auto [at, added] = swept.try_emplace({ status.st_dev, status.st_ino, path }, now);
        if (!added && now - at->second < sweep_again_after)
            return;
        at->second = now;
    }
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    std::vector<std::string> hidden;
    while (const dirent* entry = ::readdir(entries))
        if (is_hidden_name(entry->d_name))
            hidden.emplace_back(entry->d_name);
    ::closedir(entries);
    for (const auto& name : hidden)
        remove_if_abandoned(folder, name.c_str());
}

// Locks the new file `fd` just created as `name` in `folder`; false when another process's sweep
// took it between its creation and the lock (it holds the lock, or the name is gone).
bool lock_new_file(int folder, const std::string& name, int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    struct stat held { };
    struct stat named { };
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && same_file(held, named);
}

// Creates a hidden temporary file in `folder`, 0600 and locked; -1 with errno set on failure.
int create_named_temporary(int folder, std::string& temporary_name) {
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary_name = random_temporary_name();
        FileDescriptor fd(::openat(folder, temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid() && errno != EEXIST)
            return -1;
        if (fd.valid() && lock_new_file(folder, temporary_name, fd.get()))
            return fd.release();
    }
    errno = EEXIST;
    return -1;
}

// --- Unnamed files. ---

// Gives the unnamed file `fd` the name `name` in `folder`. Through /proc, which needs no
// privilege; where /proc is missing, by AT_EMPTY_PATH, which kernels before 6.10 give only to a
// caller with CAP_DAC_READ_SEARCH (later ones also to the process that opened the file).
int link_unnamed(int fd, int folder, const std::string& name) {
    std::array<char, 64> proc_path {};
    std::snprintf(proc_path.data(), proc_path.size(), "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc_path.data(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

bool has_capability(int capability) {
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data {};
    if (::syscall(SYS_capget, &header, data.data()) != 0)
        return false;
    return (data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
}

// Whether link_unnamed can work for this process, known before any work: with /proc always;
// without it only with the capability (kernels from 6.10 would allow more, but there the named
// file costs nothing beside a failure after all the work).
bool can_link_unnamed() {
    struct stat status { };
    return ::stat("/proc/self/fd", &status) == 0 || has_capability(CAP_DAC_READ_SEARCH);
}

// Puts the hidden file `from` in `folder` in the place of `to`; without `replace`, EEXIST where
// `to` exists. A file system without RENAME_NOREPLACE gets a hard link, which fails the same way;
// one that has neither (FAT under FUSE) a look before the rename.
int rename_into_place(int folder, const char* from, const char* to, bool replace) {
    if (replace)
        return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::linkat(folder, from, folder, to, 0) == 0) {
        ::unlinkat(folder, from, 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    struct stat status { };
    if (::fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

} // namespace

JobOutputFile::Prepared JobOutputFile::prepare(
    std::string_view path, const struct stat& source, OutputDevice& device, OutputRules rules) {
    const auto target = system_path(path);
    if (!target)
        return { JobOutcome::path_has_nul, {} };
    auto place = find_output_place(*target);
    if (place.outcome != JobOutcome::success)
        return { place.outcome, {} };
    if (place.existing) {
        if (const auto allowed = check_existing(*place.existing, source, rules); allowed != JobOutcome::success)
            return { allowed, {} };
    }
    JobOutputFile output;
    output.device_ = &device;
    output.folder_ = std::move(place.folder);
    output.folder_path_ = place.where.folder;
    output.name_ = place.where.name;
    output.replace_ = rules.replace;
    output.target_exists_ = place.existing.has_value();
    JobOutcome outcome = JobOutcome::success;
    if (place.existing && !S_ISREG(place.existing->st_mode)) {
        outcome = output.open_stream(*place.existing);
    } else {
        output.mode_ = output_mode(source, place.existing ? &*place.existing : nullptr);
        if (place.existing) {
            output.owner_ = place.existing->st_uid;
            output.group_ = place.existing->st_gid;
        }
        outcome = output.create_new_file(rules.unnamed && can_link_unnamed());
    }
    if (outcome != JobOutcome::success)
        return { outcome, {} };
    return { JobOutcome::success, std::move(output) };
}

// A character device or FIFO, opened for writing as a shell's `>` would: a FIFO's open waits for
// its reader. The name was followed to here already, so a link put there meanwhile is refused.
JobOutcome JobOutputFile::open_stream(const struct stat& expected) {
    fd_ = ::openat(folder_.get(), name_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0)
        return output_failure(errno);
    owned_ = true;
    stream_ = true;
    struct stat opened { };
    if (::fstat(fd_, &opened) != 0 || !same_file(opened, expected))
        return JobOutcome::output_not_regular;
    return JobOutcome::success;
}

JobOutcome JobOutputFile::create_new_file(bool unnamed) {
    remove_abandoned_files(folder_.get(), folder_path_);
    errno = EOPNOTSUPP;
    if (unnamed)
        fd_ = ::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unnamed_ = fd_ >= 0;
    if (unnamed_)
        ::flock(fd_, LOCK_EX | LOCK_NB); // nobody else knows the file yet; a file system without locks has no sweep either
    // EOPNOTSUPP: a file system without unnamed files; EISDIR or EINVAL: a kernel without O_TMPFILE.
    if (!unnamed_ && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        fd_ = create_named_temporary(folder_.get(), temporary_name_);
    if (fd_ < 0)
        return output_failure(errno);
    owned_ = true;
    if (!unnamed_)
        pending_slot_ = register_pending_name(join(folder_path_, temporary_name_));
    return JobOutcome::success;
}

JobOutputFile::Prepared JobOutputFile::to_descriptor(int fd, const struct stat& source, OutputDevice& device) {
    struct stat status { };
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return { JobOutcome::write_failed, {} };
    if (S_ISREG(status.st_mode) && same_file(status, source))
        return { JobOutcome::source_is_output, {} };
    JobOutputFile output;
    output.device_ = &device;
    output.fd_ = fd;
    return { JobOutcome::success, std::move(output) };
}

JobOutputFile::JobOutputFile(JobOutputFile&& other) noexcept {
    *this = std::move(other);
}

JobOutputFile& JobOutputFile::operator=(JobOutputFile&& other) noexcept {
    if (this == &other)
        return *this;
    discard();
    device_ = other.device_;
    folder_ = std::move(other.folder_);
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    unnamed_ = other.unnamed_;
    stream_ = other.stream_;
    replace_ = other.replace_;
    folder_path_ = std::move(other.folder_path_);
    name_ = std::move(other.name_);
    temporary_name_ = std::move(other.temporary_name_);
    other.temporary_name_.clear();
    target_exists_ = other.target_exists_;
    mode_ = other.mode_;
    owner_ = other.owner_;
    group_ = other.group_;
    pending_slot_ = std::exchange(other.pending_slot_, -1);
    written_ = other.written_;
    handed_to_disk_ = other.handed_to_disk_;
    return *this;
}

JobOutputFile::~JobOutputFile() {
    discard();
}

void JobOutputFile::discard() {
    if (owned_ && fd_ >= 0)
        device_->close(fd_);
    if (!temporary_name_.empty())
        ::unlinkat(folder_.get(), temporary_name_.c_str(), 0);
    release_pending_name(pending_slot_);
    pending_slot_ = -1;
    temporary_name_.clear();
    fd_ = -1;
    owned_ = false;
}

JobOutcome JobOutputFile::write(ByteView data) {
    if (data.empty())
        return JobOutcome::success;
    const int error = device_->write(fd_, data);
    if (error != 0)
        return output_failure(error);
    written_ += data.size();
    if (owned_ && !stream_)
        write_behind();
    return JobOutcome::success;
}

JobOutcome JobOutputFile::write_at(std::uint64_t offset, ByteView data) {
    const int error = device_->write_at(fd_, data, offset);
    return error == 0 ? JobOutcome::success : output_failure(error);
}

// Starts the writeback of each whole step written and waits for the one writeback_lag steps
// back. Only a hint to the kernel: fsync in commit reports any failure of these writes.
void JobOutputFile::write_behind() {
    while (written_ - handed_to_disk_ >= writeback_step) {
        ::sync_file_range(fd_, static_cast<off_t>(handed_to_disk_), writeback_step, SYNC_FILE_RANGE_WRITE);
        if (handed_to_disk_ >= writeback_lag * writeback_step)
            ::sync_file_range(fd_, static_cast<off_t>(handed_to_disk_ - writeback_lag * writeback_step), writeback_step,
                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        handed_to_disk_ += writeback_step;
    }
}

// The replaced file's owner and group (only root may give a file away; anyone may pick one of
// its own groups), then the mode. A file system that holds neither keeps the new file as it was
// created: 0600, this process's.
JobOutcome JobOutputFile::set_owner_and_mode() {
    if (target_exists_) {
        const uid_t owner = ::geteuid() == 0 ? owner_ : static_cast<uid_t>(-1);
        [[maybe_unused]] const int kept = ::fchown(fd_, owner, group_);
    }
    if (::fchmod(fd_, mode_) != 0 && !cannot_hold_mode(errno))
        return output_failure(errno);
    return JobOutcome::success;
}

// Gives the unnamed file a name: the final one where nothing is there, or where nothing may be
// replaced; else a hidden one, registered for removal on a signal, for the rename.
JobOutcome JobOutputFile::link_in_place() {
    if (!target_exists_ || !replace_) {
        const int error = link_unnamed(fd_, folder_.get(), name_);
        if (error == 0)
            return JobOutcome::success;
        if (error != EEXIST)
            return output_failure(error);
        if (!replace_)
            return JobOutcome::output_appeared;
    }
    int error = EEXIST;
    for (int attempt = 0; attempt < temporary_name_attempts && error == EEXIST; ++attempt) {
        temporary_name_ = random_temporary_name();
        pending_slot_ = register_pending_name(join(folder_path_, temporary_name_));
        error = link_unnamed(fd_, folder_.get(), temporary_name_);
        if (error != 0)
            release_pending_name(std::exchange(pending_slot_, -1));
    }
    if (error != 0) {
        temporary_name_.clear();
        return output_failure(error);
    }
    return JobOutcome::success;
}

// Renames the hidden file over the final name: the commit's last instant.
JobOutcome JobOutputFile::rename_in_place() {
    device_->before_rename(folder_.get(), temporary_name_.c_str());
    const int error = rename_into_place(folder_.get(), temporary_name_.c_str(), name_.c_str(), replace_);
    if (error == EEXIST && !replace_)
        return JobOutcome::output_appeared;
    return error == 0 ? JobOutcome::success : output_failure(error);
}

JobOutcome JobOutputFile::commit() {
    if (!owned_)
        return JobOutcome::success;
    if (stream_) {
        owned_ = false;
        const int error = device_->close(std::exchange(fd_, -1));
        return error == 0 ? JobOutcome::success : output_failure(error);
    }
    if (const auto set = set_owner_and_mode(); set != JobOutcome::success)
        return set;
    // fsync reports what a delayed write could not store, and puts the contents on the disk
    // before the name does.
    if (const int error = device_->sync(fd_); error != 0)
        return output_failure(error);
    if (unnamed_) {
        if (const auto linked = link_in_place(); linked != JobOutcome::success)
            return linked;
    }
    const bool hidden = !temporary_name_.empty();
    // The lock that keeps a hidden file from the next job's sweep lasts until the rename.
    const FileDescriptor lock_holder(hidden ? ::dup(fd_) : -1);
    const int fd = std::exchange(fd_, -1);
    owned_ = false;
    if (const int error = device_->close(fd); error != 0) {
        if (!hidden)
            ::unlinkat(folder_.get(), name_.c_str(), 0);
        return output_failure(error);
    }
    if (hidden) {
        if (const auto renamed = rename_in_place(); renamed != JobOutcome::success)
            return renamed;
    }
    temporary_name_.clear();
    release_pending_name(std::exchange(pending_slot_, -1));
    // The rename (or link) is durable only once the folder is on the disk too. The new file is
    // in place by now, so a failure here cannot be undone and the job has succeeded.
    (void)device_->sync(folder_.get());
    return JobOutcome::success;
}

} // namespace vaultrix
