#include "jobs/des_check.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix {

bool opens_as_des_container(int fd, ByteView password) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return false;
    std::array<std::uint8_t, des_block_size> block {};
    if (::pread(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size()))
        return false;
    return open_des_container_start(block, static_cast<std::size_t>(status.st_size), password).has_value();
}

bool file_opens_as_des_container(std::string_view path, ByteView password) {
    // Non-blocking, so that a FIFO at the path does not wait for a writer; fstat then refuses it.
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool opens = opens_as_des_container(fd, password);
    ::close(fd);
    return opens;
}

} // namespace vaultrix
