// The permutations of FIPS 46-3 that more than one DES path spells out (internal header):
// output bit k (1-based, as published) is input bit table[k - 1]. No library code, so the files
// compiled for particular instruction sets may include it.
#pragma once

#include <cstdint>

namespace vaultrix::des_standard {

// clang-format off
// IP: the block's 64 bits, bit 1 the most significant bit of its first byte.
constexpr std::uint8_t initial_permutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6,  64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7,
};

// P: the 32 output bits of the eight S-boxes, S-box 1's first.
constexpr std::uint8_t p_permutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6, 22, 11, 4,  25,
};
// clang-format on

} // namespace vaultrix::des_standard
