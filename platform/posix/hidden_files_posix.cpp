#include "platform/posix/hidden_files.h"

#include "platform/file_handle.h"
#include "platform/hidden_names.h"
#include "platform/posix/ending_signals.h"
#include "platform/sweep_schedule.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace vaultrix {
namespace {

// --- Named temporary files, removed when a signal ends the program. ---

// Fixed slots, so the handler touches no allocator and no lock: a slot's name is complete
// before its state says `ready`, and a slot is reused only after it was taken back.
struct PendingName {
    std::atomic<int> state { 0 }; // 0 free, 1 being filled or emptied, 2 ready
    std::array<char, PATH_MAX> path {};
};
constexpr std::size_t pending_slots = 64;
std::array<PendingName, pending_slots> pending_names;

// The interrupted code may be between a failed call and its look at errno: the handler keeps it.
extern "C" void remove_pending_names(int signal) {
    const int saved_errno = errno;
    for (auto& slot : pending_names) {
        if (slot.state.load() == 2) {
            ::unlink(slot.path.data());
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    errno = saved_errno;
}

// Installs the handler for each cleanup signal that still has its default action: a program
// with its own handler (the command line cancels its jobs) removes the files through the jobs.
void install_cleanup_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : ending_signals) {
            struct sigaction current { };
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction action { };
            action.sa_handler = remove_pending_names;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// File systems whose locks other machines do not see (NFS with local locks, CIFS, FUSE
// mounts, 9p, Ceph, AFS): an unlocked hidden file there may be a live job's elsewhere.
bool locks_reach_every_job(int folder) {
    struct statfs system { };
    if (::fstatfs(folder, &system) != 0) {
        return true;
    }
    constexpr std::array<long, 8> shared_systems { 0x6969, 0x517B, static_cast<long>(0xFF534D42),
        static_cast<long>(0xFE534D42), 0x65735546, 0x01021997, 0x00C36400, 0x5346414F };
    return std::find(shared_systems.begin(), shared_systems.end(), static_cast<long>(system.f_type))
        == shared_systems.end();
}

// Whether a hidden file looks like a dead job's beyond its name: a regular file of this user's,
// mode 0600 with one name, as every job's new file is until it has its final name; and where
// locks say nothing of other machines, left unchanged for an hour, longer than any job pauses.
bool looks_abandoned(const struct stat& named, bool locks_reach) {
    if (!S_ISREG(named.st_mode) || named.st_uid != ::geteuid() || (named.st_mode & 07777) != 0600
        || named.st_nlink != 1) {
        return false;
    }
    if (locks_reach) {
        return true;
    }
    constexpr std::time_t an_hour = 60 * 60;
    const std::time_t now = std::time(nullptr);
    return now - named.st_mtime > an_hour && now - named.st_ctime > an_hour;
}

// Removes the hidden file `name` in `folder` if it looks like a dead job's and no live job holds
// it, and only the file that was locked: never a device, never a file that took the name
// meanwhile.
void remove_if_abandoned(int folder, const char* name, bool locks_reach) {
    struct stat named { };
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !looks_abandoned(named, locks_reach)) {
        return;
    }
    const FileDescriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held { };
    if (!file.valid() || ::fstat(file.get(), &held) != 0 || !same_file(held, named)) {
        return;
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        return; // its job lives, or the file system has no locks: leave it
    }
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named)) {
        ::unlinkat(folder, name, 0);
    }
}

// Locks the new file `fd` just created as `name` in `folder`; false when another process's sweep
// took it between its creation and the lock (it holds the lock, or the name is gone).
bool lock_new_file(int folder, const std::string& name, int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return false;
    }
    struct stat held { };
    struct stat named { };
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && same_file(held, named);
}

} // namespace

// Returns the slot that holds `path`, or -1 when every slot is taken (the file is then still
// removed on every failure, only not on a signal).
int register_pending_name(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return -1;
    }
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
    if (slot >= 0) {
        pending_names[static_cast<std::size_t>(slot)].state.store(0);
    }
}

std::string join_path(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A job holds an exclusive flock on its new file from its creation to its rename; the kernel
// drops it when the process ends, however it ends. A hidden file nobody holds is a dead job's.
//
// When a folder is swept, platform/sweep_schedule.h says: the hidden files of jobs that died there.
void remove_abandoned_files(int folder, const std::string& path) {
    static std::mutex mutex;
    static SweepSchedule schedule;
    struct stat status { };
    if (::fstat(folder, &status) != 0) {
        return;
    }
    {
        const std::lock_guard lock(mutex);
        if (!schedule.due({ status.st_dev, status.st_ino, path }, SweepSchedule::Clock::now())) {
            return;
        }
    }
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    std::vector<std::string> hidden;
    while (const dirent* entry = ::readdir(entries)) {
        if (is_hidden_name(entry->d_name)) {
            hidden.emplace_back(entry->d_name);
        }
    }
    ::closedir(entries);
    const bool locks_reach = locks_reach_every_job(folder);
    for (const auto& name : hidden) {
        remove_if_abandoned(folder, name.c_str(), locks_reach);
    }
}

// Creates a hidden temporary file in `folder`, 0600 and locked; -1 with errno set on failure.
int create_named_temporary(int folder, std::string& temporary_name) {
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary_name = random_temporary_name();
        FileDescriptor fd(::openat(folder, temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid() && errno != EEXIST) {
            return -1;
        }
        if (fd.valid() && lock_new_file(folder, temporary_name, fd.get())) {
            return fd.release();
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace vaultrix
