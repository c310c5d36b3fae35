// Table-driven DES (internal header): the reference implementation, used for short buffers and
// the tails of long ones. NOT constant-time: each round looks up the S-box tables at indexes
// taken from key XOR data, so the cache lines it touches depend on both (see the timing notes in
// password_cipher.h).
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
