// Whether a file meant for RC4 decryption is in fact a DES container under the password: RC4
// would turn it into noise without a word, so the window's job and vaultrix-cli refuse it. A
// real RC4 file passes by chance about once in 2^29 (its first block must decipher to a length
// that fits its size).
#pragma once

#include "cipher/password_cipher.h"

#include <string_view>

namespace vaultrix {

// True when the regular file open as `fd` is a DES container whose length field, deciphered
// under `password`, fits the file's size. Reads only the first block (pread, the offset stays);
// false for anything that is no regular file or cannot be read.
bool opens_as_des_container(int fd, ByteView password);

// The same for the file at `path` (not followed into a FIFO or device: those are never one).
bool file_opens_as_des_container(std::string_view path, ByteView password);

} // namespace vaultrix
