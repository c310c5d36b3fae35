// Helpers shared by the cipher tests: hex literals, random buffers and an independent DES and
// RC4 as the reference (OpenSSL on Linux, libgcrypt in the Windows build, which has no OpenSSL).
#pragma once

#include "cipher/password_cipher.h"

#include <cstdint>
#include <random>
#include <string_view>

namespace vaultrix::test {

// "0123 45ab" -> {0x01, 0x23, 0x45, 0xab}; spaces are ignored.
Bytes from_hex(std::string_view hex);

Bytes random_bytes(std::mt19937_64& random, std::size_t size);

std::uint8_t reverse_bits(std::uint8_t byte);

// The key FIPS 46-3 sees for a folded key: each byte bit-mirrored.
DesKey mirrored(const DesKey& key);

// The reference's DES-ECB (no padding) over `data`, whose length must be a multiple of 8.
Bytes reference_des_ecb(ByteView data, const DesKey& standard_key, DesDirection direction);

// The reference's RC4 keyed by every byte of `key` (at least one byte).
Bytes reference_rc4(ByteView data, ByteView key);

} // namespace vaultrix::test
