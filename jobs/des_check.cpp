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
    return open_des_container_start(block, static_cast<std::size_t>(status.st_size), password).has_value();
}

} // namespace vaultrix::cli
