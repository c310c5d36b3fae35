// Preloaded into vaultrix-cli by a test: open with O_TMPFILE fails with EOPNOTSUPP, as on a file
// system without unnamed files (FAT, say), so every output goes through a named hidden file.
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

int refuse_unnamed_or_open(OpenAt real, int folder, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(folder, path, flags, mode);
}

mode_t mode_argument(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const auto mode = mode_argument(flags, arguments);
    va_end(arguments);
    static const auto real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
    return refuse_unnamed_or_open(real, folder, path, flags, mode);
}

// With 64-bit file offsets openat64 is openat, as it is in the C library itself.
static_assert(sizeof(off_t) == 8, "openat64 differs from openat where off_t is 32 bits");
extern "C" int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));
