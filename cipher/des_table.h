// Table-driven DES (internal header): the reference implementation, used for short buffers.
#pragma once

#include "cipher/password_cipher.h"

#include <cstdint>
#include <span>

namespace vaultrix {

// Same contract as des_ecb: every whole 8-byte block in place, ECB, key bytes read bit-mirrored.
void des_ecb_table(std::span<std::uint8_t> buffer, const DesKey& key, DesDirection direction);

} // namespace vaultrix
