#include "jobs/job_output.h"

#include "jobs/ending_signals.h"
#include "jobs/output_naming.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <utility>

#include <climits>
#include <fcntl.h>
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

// The process's umask, read without changing it (umask(2) can only set it, which would race
// with other threads creating files).
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    return 022;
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

// Creates the named temporary file beside `name` in `folder`, 0600.
int create_named_temporary(int folder, std::string& temporary_name) {
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary_name = random_temporary_name();
        const int fd = ::openat(folder, temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file `fd` the name `name` in `folder`. Through /proc, which needs no
// privilege; AT_EMPTY_PATH where /proc is missing (it needs CAP_DAC_READ_SEARCH).
int link_unnamed(int fd, int folder, const std::string& name) {
    std::array<char, 64> proc_path {};
    std::snprintf(proc_path.data(), proc_path.size(), "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc_path.data(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

} // namespace

JobOutputFile::Prepared JobOutputFile::prepare(
    std::string_view path, const struct stat& source, OutputDevice& device, bool unnamed) {
    const auto target = system_path(path);
    if (!target)
        return { JobOutcome::path_has_nul, {} };
    auto place = split_path(*target);
    JobOutputFile output;
    output.device_ = &device;

    // Follow a symbolic link at the path to the file it names, link by link.
    struct stat existing { };
    bool exists = false;
    for (int depth = 0;; ++depth) {
        if (place.name.empty())
            return { JobOutcome::output_not_writable, {} };
        output.folder_ = FileDescriptor(::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!output.folder_.valid())
            return { output_failure(errno), {} };
        const long name_max = ::fpathconf(output.folder_.get(), _PC_NAME_MAX);
        if (name_max > 0 && place.name.size() > static_cast<std::size_t>(name_max))
            return { JobOutcome::output_name_too_long, {} };
        if (::fstatat(output.folder_.get(), place.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return { output_failure(errno), {} };
            break;
        }
        if (!S_ISLNK(existing.st_mode)) {
            exists = true;
            break;
        }
        if (depth == max_link_depth)
            return { JobOutcome::output_not_writable, {} };
        std::array<char, PATH_MAX> link {};
        const auto length = ::readlinkat(output.folder_.get(), place.name.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size())
            return { JobOutcome::write_failed, {} };
        const std::string points_to(link.data(), static_cast<std::size_t>(length));
        place = split_path(points_to.front() == path_separator ? points_to : join(place.folder, points_to));
    }
    if (exists && S_ISDIR(existing.st_mode))
        return { JobOutcome::output_not_writable, {} };
    if (exists && same_file(existing, source))
        return { JobOutcome::source_is_output, {} };
    output.name_ = place.name;
    output.target_exists_ = exists;
    output.mode_ = output_mode(source, exists ? &existing : nullptr);

    errno = EOPNOTSUPP;
    if (unnamed)
        output.fd_ = ::openat(output.folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    output.unnamed_ = output.fd_ >= 0;
    // EOPNOTSUPP: a file system without unnamed files; EISDIR or EINVAL: a kernel without O_TMPFILE.
    if (!output.unnamed_ && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        output.fd_ = create_named_temporary(output.folder_.get(), output.temporary_name_);
    if (output.fd_ < 0)
        return { output_failure(errno), {} };
    output.owned_ = true;
    if (!output.unnamed_)
        output.pending_slot_ = register_pending_name(join(place.folder, output.temporary_name_));
    return { JobOutcome::success, std::move(output) };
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
    name_ = std::move(other.name_);
    temporary_name_ = std::move(other.temporary_name_);
    target_exists_ = other.target_exists_;
    mode_ = other.mode_;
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
    if (owned_)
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

JobOutcome JobOutputFile::commit() {
    if (!owned_)
        return JobOutcome::success;
    if (::fchmod(fd_, mode_) != 0)
        return output_failure(errno);
    // fsync reports what a delayed write could not store, and puts the contents on the disk
    // before the name does.
    if (const int error = device_->sync(fd_); error != 0)
        return output_failure(error);

    // Linked straight under the final name when nothing is there; else under a temporary name
    // first, so that a file already there is replaced in one step by the rename.
    bool placed = false;
    if (unnamed_) {
        int error = target_exists_ ? EEXIST : link_unnamed(fd_, folder_.get(), name_);
        placed = error == 0;
        if (error == EEXIST) {
            for (int attempt = 0; attempt < temporary_name_attempts && error == EEXIST; ++attempt) {
                temporary_name_ = random_temporary_name();
                error = link_unnamed(fd_, folder_.get(), temporary_name_);
            }
            if (error != 0)
                temporary_name_.clear();
        }
        if (error != 0)
            return output_failure(error);
    }
    const int fd = std::exchange(fd_, -1);
    owned_ = false;
    if (const int error = device_->close(fd); error != 0) {
        if (placed)
            ::unlinkat(folder_.get(), name_.c_str(), 0);
        return output_failure(error);
    }
    if (!placed && ::renameat(folder_.get(), temporary_name_.c_str(), folder_.get(), name_.c_str()) != 0)
        return output_failure(errno);
    temporary_name_.clear();
    release_pending_name(std::exchange(pending_slot_, -1));
    // The rename (or link) is durable only once the folder is on the disk too. The new file is
    // in place by now, so a failure here cannot be undone and the job has succeeded.
    (void)device_->sync(folder_.get());
    return JobOutcome::success;
}

} // namespace vaultrix
