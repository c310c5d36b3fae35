// DES key schedule shared by every DES implementation of the cipher (internal header).
#pragma once

#include "cipher/password_cipher.h"

#include <array>
#include <cstdint>

namespace vaultrix {

// The 16 round subkeys K1..K16 of FIPS 46-3 (enciphering order), 48 bits each in the low bits
// of a word, the standard's subkey bit 1 being the most significant of the 48. The key bytes
// are read bit-mirrored, as des_ecb documents: the standard's key byte j is key[j] with its
// bit order reversed. Deciphering uses the same subkeys from K16 down to K1. Constant-time: the
// bits are gathered by position only. The caller MUST wipe the subkeys after use.
using DesSubkeys = std::array<std::uint64_t, 16>;
DesSubkeys des_subkeys(const DesKey& key);

} // namespace vaultrix
