// Bitsliced DES-ECB for long buffers (internal header).
//
// Same results as des_ecb_table, many blocks at a time: 256 per pass with AVX2, 64 per pass on
// the portable path. These functions take only whole passes from the front of the buffer and
// report how many bytes they processed; the caller MUST run the rest through the table path.
// Constant-time: no branch and no memory index depends on the key or the data (the S-boxes are
// boolean circuits, the subkey bits all-zero or all-one words); which path and how many passes
// depend on the buffer's length and the CPU only. The locals that held blocks and the subkey
// words are wiped before a call returns.
#pragma once

#include "cipher/des_key_schedule.h"
#include "cipher/password_cipher.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vaultrix {

inline constexpr std::size_t des_portable_pass_bytes = 64 * 8;
inline constexpr std::size_t des_avx2_pass_bytes = des_widest_pass_bytes;

// Whether this CPU runs the AVX2 path (and this build has it).
bool des_bitslice_avx2_supported();

// The fastest path this CPU has: AVX2 passes, then portable passes for what is left. Returns
// the number of bytes processed from the front, a multiple of 512 (0 for shorter buffers).
std::size_t des_ecb_bitsliced(std::span<std::uint8_t> buffer, const DesSubkeys& subkeys, DesDirection direction);

// The two paths on their own. Each returns the bytes processed: the largest multiple of its pass
// size that fits. des_ecb_bitsliced_avx2 processes nothing on a CPU without AVX2.
std::size_t des_ecb_bitsliced_portable(
    std::span<std::uint8_t> buffer, const DesSubkeys& subkeys, DesDirection direction);
std::size_t des_ecb_bitsliced_avx2(std::span<std::uint8_t> buffer, const DesSubkeys& subkeys, DesDirection direction);

} // namespace vaultrix
