// Shared between the bitsliced DES paths (internal header): what the files compiled for
// particular instruction sets export. Plain pointers only, so those files need no library code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vaultrix::des_bitslice {

// 16 iterations x 48 subkey bits, each bit as an all-zero or all-one word, in the order the
// iterations use them.
inline constexpr std::size_t round_key_words = 16 * 48;

// Runs `passes` AVX2 passes of 256 blocks from `blocks` on, in place. Compiled with -mavx2.
void run_avx2_passes(std::uint8_t* blocks, std::size_t passes, const std::uint64_t* round_keys);

} // namespace vaultrix::des_bitslice
