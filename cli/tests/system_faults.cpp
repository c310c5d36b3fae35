// Preloaded into vaultrix-cli by a test to stand for a system the test cannot make, as the
// environment asks:
//   VAULTRIX_FAULT_FCHMOD=N  fchmod fails with errno N (a file system without permission bits:
//                            ENOSYS under FUSE, EPERM for the kernel's vfat)
//   VAULTRIX_FAULT_OLD_LINKAT=1  linkat by AT_EMPTY_PATH fails with ENOENT for anyone but root,
//                            as kernels before 6.10 have it
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int fault(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

template <typename Function>
Function real(const char* name) {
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
    static const auto call = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return call(from_folder, from, to_folder, to, flags);
}
