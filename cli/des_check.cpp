#include "cli/des_check.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix::cli {

bool opens_as_des_container(int fd, ByteView password) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return false;
    std::array<std::uint8_t, des_block_size> block {};
    if (::pread(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size()))
        return false;
    DesEcbCipher(password, DesDirection::decipher).apply(block);
    const bool opens = des_container_plaintext_size(block, static_cast<std::size_t>(status.st_size)).has_value();
    wipe_secret(block);
    return opens;
}

} // namespace vaultrix::cli
