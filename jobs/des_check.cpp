/*
 * Decides whether a file is a DES container by deciphering its first block and holding the length
 * found there against the file's size. The path version only opens the file; the descriptor
 * version makes the decision.
 */
#include "jobs/des_check.h"

#include "platform/file_handle.h"
#include "platform/file_status.h"
#include "platform/paths.h"

#include <array>
#include <string>

namespace vaultrix {

bool opens_as_des_container(int fd, ByteView password) {
    const auto status = status_of_descriptor(fd);
    if (!status || status->kind != FileKind::regular || status->size == 0) {
        return false;
    }
    std::array<std::uint8_t, des_block_size> block {};
    // A file of 1 to 7 bytes passes the size test above but cannot fill the block, so the short
    // read refuses it.
    if (read_up_to(fd, block, std::uint64_t { 0 }) != static_cast<std::int64_t>(block.size())) {
        return false;
    }
    return open_des_container_start(block, static_cast<std::size_t>(status->size), password).has_value();
}

bool file_opens_as_des_container(std::string_view path, ByteView password) {
    // The open does not wait for a FIFO's writer; the status then refuses it.
    FileDescriptor file;
    if (open_for_reading(std::string(path), file) != 0) {
        return false;
    }
    return opens_as_des_container(file.get(), password);
}

} // namespace vaultrix
