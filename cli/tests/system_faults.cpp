// Preloaded into vaultrix-cli by a test to stand for a system the test cannot make, as the
// environment asks:
//   VAULTRIX_FAULT_FCHMOD=N  fchmod fails with errno N (a file system without permission bits:
//                            ENOSYS under FUSE, EPERM for the kernel's vfat)
//   VAULTRIX_FAULT_OLD_LINKAT=1  linkat by AT_EMPTY_PATH fails with ENOENT for anyone but root,
//                            as kernels before 6.10 have it
//   VAULTRIX_FAULT_FILE_SYNC_MS=N    fsync of a regular file takes N ms longer (a slow disk)
//   VAULTRIX_FAULT_FOLDER_SYNC_MS=N  fsync of a folder takes N ms longer
//   VAULTRIX_FAULT_SYNC_MARK=PATH    a slowed fsync first creates the file PATH, so a test knows
//                            the program is inside it
//   VAULTRIX_FAULT_NO_NOREPLACE=1  renameat2 knows no RENAME_NOREPLACE (EINVAL) and a hard link
//                            between names fails with EPERM, as on FAT under FUSE
//   VAULTRIX_FAULT_NO_RENAME_NOREPLACE=1  renameat2 knows no RENAME_NOREPLACE (EINVAL), but hard
//                            links work, as on NFS
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int fault(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

template <typename Function> Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fchmod(int fd, mode_t mode) {
    if (const int error = fault("VAULTRIX_FAULT_FCHMOD")) {
        errno = error;
        return -1;
    }
    static const auto call = real<int (*)(int, mode_t)>("fchmod");
    return call(fd, mode);
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    if (fault("VAULTRIX_FAULT_OLD_LINKAT") && (flags & AT_EMPTY_PATH) != 0 && ::geteuid() != 0) {
        errno = ENOENT;
        return -1;
    }
    if (fault("VAULTRIX_FAULT_NO_NOREPLACE") && flags == 0) {
        errno = EPERM;
        return -1;
    }
    static const auto call = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return call(from_folder, from, to_folder, to, flags);
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) {
    if ((fault("VAULTRIX_FAULT_NO_NOREPLACE") || fault("VAULTRIX_FAULT_NO_RENAME_NOREPLACE"))
        && (flags & RENAME_NOREPLACE) != 0) {
        errno = EINVAL;
        return -1;
    }
    static const auto call = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return call(from_folder, from, to_folder, to, flags);
}

extern "C" int fsync(int fd) {
    struct stat status { };
    if (::fstat(fd, &status) == 0) {
        const int delay
            = fault(S_ISDIR(status.st_mode) ? "VAULTRIX_FAULT_FOLDER_SYNC_MS" : "VAULTRIX_FAULT_FILE_SYNC_MS");
        if (delay > 0) {
            if (const char* mark = std::getenv("VAULTRIX_FAULT_SYNC_MARK")) {
                ::close(::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            }
            timespec left { delay / 1000, (delay % 1000) * 1000000L };
            while (::nanosleep(&left, &left) != 0 && errno == EINTR) { }
        }
    }
    static const auto call = real<int (*)(int)>("fsync");
    return call(fd);
}
