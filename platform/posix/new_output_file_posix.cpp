// The new output file on POSIX: unnamed (O_TMPFILE) where the file system and the process allow
// linking one in, else a hidden named file, locked; linked in under its name, or renamed over a
// file already there, and the folder synced.
#include "platform/output_file.h"

#include "platform/hidden_names.h"
#include "platform/posix/hidden_files.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vaultrix {
namespace {

// The new file goes to the disk while the job is still writing it, in steps of this size, and
// the writer waits for the step this many steps back: the final fsync then has little left,
// and the disk works while the source is read and ciphered instead of after.
constexpr std::uint64_t writeback_step = std::uint64_t { 8 } << 20;
constexpr std::uint64_t writeback_lag = 4;

// Gives the unnamed file `fd` the name `name` in `folder`. Through /proc, which needs no
// privilege; where /proc is missing, by AT_EMPTY_PATH, which kernels before 6.10 give only to a
// caller with CAP_DAC_READ_SEARCH (later ones also to the process that opened the file).
int link_unnamed(int fd, int folder, const std::string& name) {
    std::array<char, 64> proc_path {};
    std::snprintf(proc_path.data(), proc_path.size(), "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc_path.data(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

bool has_capability(int capability) {
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data {};
    if (::syscall(SYS_capget, &header, data.data()) != 0) {
        return false;
    }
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
// one that has neither (FAT under FUSE) a look before the rename, under an exclusive lock on the
// folder that every job of this program takes there: no other job can place a file between the
// look and the rename, and another program has the gap between two system calls.
int rename_into_place(int folder, const char* from, const char* to, bool replace) {
    if (replace) {
        return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
    }
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    if (::linkat(folder, from, folder, to, 0) == 0) {
        ::unlinkat(folder, from, 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) {
        return errno;
    }
    // `folder` is this job's own open of the folder, so the lock excludes the other jobs of this
    // process too, and takes no descriptor at this late moment.
    while (::flock(folder, LOCK_EX) != 0 && errno == EINTR) { }
    struct stat status { };
    int error = EEXIST;
    if (::fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        error = ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
    }
    ::flock(folder, LOCK_UN);
    return error;
}

// The replaced file's owner and group (only root may give a file away; anyone may pick one of
// its own groups), then the mode, once the new file has its name: until then it stays 0600 and
// this process's, so what a kill leaves behind is no wider than a hidden file should be. The file
// is in place by now, so a file system that holds neither (FAT, many FUSE mounts), or a failure,
// leaves it as it was created.
void set_owner_and_mode(int fd, const NewFileOwnership& ownership) {
    if (ownership.replaces) {
        const uid_t owner = ::geteuid() == 0 ? ownership.owner : static_cast<uid_t>(-1);
        [[maybe_unused]] const int kept = ::fchown(fd, owner, ownership.group);
    }
    if (ownership.mode) {
        [[maybe_unused]] const int set = ::fchmod(fd, *ownership.mode);
    }
}

} // namespace

NewOutputFile::NewOutputFile(NewOutputFile&& other) noexcept {
    *this = std::move(other);
}

NewOutputFile& NewOutputFile::operator=(NewOutputFile&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    discard(system_output_device());
    folder_ = std::move(other.folder_);
    folder_path_ = std::move(other.folder_path_);
    name_ = std::move(other.name_);
    temporary_name_ = std::exchange(other.temporary_name_, {});
    fd_ = std::exchange(other.fd_, -1);
    held_ = std::move(other.held_);
    unnamed_ = other.unnamed_;
    replace_ = other.replace_;
    target_exists_ = other.target_exists_;
    pending_slot_ = std::exchange(other.pending_slot_, -1);
    handed_to_disk_ = other.handed_to_disk_;
    return *this;
}

NewOutputFile::~NewOutputFile() {
    discard(system_output_device());
}

int NewOutputFile::create(OutputPlace&& place, bool replace, bool unnamed) {
    folder_ = std::move(place.folder);
    folder_path_ = std::move(place.folder_path);
    name_ = std::move(place.name);
    replace_ = replace;
    target_exists_ = place.existing.has_value();
    unnamed = unnamed && can_link_unnamed();
    remove_abandoned_files(folder_.get(), folder_path_);
    errno = EOPNOTSUPP;
    if (unnamed) {
        fd_ = ::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    }
    unnamed_ = fd_ >= 0;
    if (unnamed_) {
        ::flock(
            fd_, LOCK_EX | LOCK_NB); // nobody else knows the file yet; a file system without locks has no sweep either
    }
    // EOPNOTSUPP: a file system without unnamed files; EISDIR or EINVAL: a kernel without O_TMPFILE.
    if (!unnamed_ && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        fd_ = create_named_temporary(folder_.get(), temporary_name_);
    }
    if (fd_ < 0) {
        return errno;
    }
    if (!unnamed_) {
        pending_slot_ = register_pending_name(join_path(folder_path_, temporary_name_));
    }
    // Taken now, where running out of descriptors is a failure before any work.
    held_ = FileDescriptor(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
    return held_.valid() ? 0 : errno;
}

// Starts the writeback of each whole step written and waits for the one writeback_lag steps
// back. Only a hint to the kernel: fsync in commit reports any failure of these writes.
void NewOutputFile::written(std::uint64_t written) {
    while (written - handed_to_disk_ >= writeback_step) {
        ::sync_file_range(fd_, static_cast<off_t>(handed_to_disk_), writeback_step, SYNC_FILE_RANGE_WRITE);
        if (handed_to_disk_ >= writeback_lag * writeback_step) {
            ::sync_file_range(fd_, static_cast<off_t>(handed_to_disk_ - writeback_lag * writeback_step), writeback_step,
                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        }
        handed_to_disk_ += writeback_step;
    }
}

void NewOutputFile::release_name() {
    release_pending_name(std::exchange(pending_slot_, -1));
    temporary_name_.clear();
}

void NewOutputFile::discard(OutputDevice& device) {
    if (fd_ >= 0) {
        device.close(std::exchange(fd_, -1));
    }
    if (!temporary_name_.empty()) {
        ::unlinkat(folder_.get(), temporary_name_.c_str(), 0);
    }
    held_.reset(); // the lock goes only once the name has
    release_name();
}

// Gives the unnamed file a name: the final one where nothing is there, or where nothing may be
// replaced; else a hidden one, registered for removal on a signal, for the rename.
int NewOutputFile::link_in_place() {
    if (!target_exists_ || !replace_) {
        const int error = link_unnamed(fd_, folder_.get(), name_);
        if (error != EEXIST || !replace_) {
            return error;
        }
    }
    int error = EEXIST;
    for (int attempt = 0; attempt < temporary_name_attempts && error == EEXIST; ++attempt) {
        temporary_name_ = random_temporary_name();
        pending_slot_ = register_pending_name(join_path(folder_path_, temporary_name_));
        error = link_unnamed(fd_, folder_.get(), temporary_name_);
        if (error != 0) {
            release_pending_name(std::exchange(pending_slot_, -1));
        }
    }
    if (error != 0) {
        temporary_name_.clear();
    }
    return error;
}

int NewOutputFile::commit(
    const NewFileOwnership& ownership, OutputDevice& device, const std::function<bool()>& may_place) {
    // fsync reports what a delayed write could not store, and puts the contents on the disk
    // before the name does.
    if (const int error = device.sync(fd_); error != 0) {
        return error;
    }
    // The point of no return: a cancel that came during the sync still keeps the old output.
    if (may_place && !may_place()) {
        return commit_cancelled;
    }
    if (unnamed_) {
        if (const int error = link_in_place(); error != 0) {
            return error;
        }
    }
    const bool hidden = !temporary_name_.empty();
    // held_ keeps the lock that guards a hidden file from the next job's sweep until the rename.
    if (const int error = device.close(std::exchange(fd_, -1)); error != 0) {
        if (!hidden) {
            ::unlinkat(folder_.get(), name_.c_str(), 0);
        }
        return error;
    }
    if (hidden) {
        // The commit's last instant.
        device.before_rename(folder_.get(), temporary_name_.c_str());
        if (const int error = rename_into_place(folder_.get(), temporary_name_.c_str(), name_.c_str(), replace_);
            error != 0) {
            return error;
        }
    }
    release_name();
    set_owner_and_mode(held_.get(), ownership);
    held_.reset();
    // The rename (or link) is durable only once the folder is on the disk too. The new file is
    // in place by now, so a failure here cannot be undone and the job has succeeded.
    (void)device.sync(folder_.get());
    return 0;
}

} // namespace vaultrix
