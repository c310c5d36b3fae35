#include "cli/des_check.h"

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix::cli {

bool opens_as_des_container(int fd, ByteView password) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return false;
    std::array<std::uint8_t, 8> block {};
    if (::pread(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size()))
        return false;
    auto key = fold_des_key(password);
    des_ecb(block, key, DesDirection::decipher);
    std::int32_t length = 0;
    std::memcpy(&length, block.data(), sizeof length); // little-endian, as the container holds it
    const auto size = static_cast<std::int64_t>(status.st_size);
    const bool fits = size % 8 == 0 && length > 0 && length <= size - 4 && size < std::int64_t { length } + 12;
    ::explicit_bzero(block.data(), block.size());
    ::explicit_bzero(key.data(), key.size());
    return fits;
}

} // namespace vaultrix::cli
