// Table-driven DES (internal header): the reference implementation, used for short buffers.
#pragma once

#include "cipher/des_key_schedule.h"
#include "cipher/password_cipher.h"

#include <cstdint>
#include <span>

namespace vaultrix {

// Same contract as des_ecb: every whole 8-byte block in place, ECB, key bytes read bit-mirrored.
void des_ecb_table(std::span<std::uint8_t> buffer, const DesKey& key, DesDirection direction);
// The same with the subkeys already computed, for a caller that shares them with another path.
void des_ecb_table(std::span<std::uint8_t> buffer, const DesSubkeys& subkeys, DesDirection direction);

} // namespace vaultrix
