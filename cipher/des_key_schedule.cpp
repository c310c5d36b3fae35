#include "cipher/des_key_schedule.h"

#include <cstddef>

namespace vaultrix {
namespace {

// Bit numbers below are the standard's: 1 is the most significant bit of the word they index.

// clang-format off
// PC-1: the 56 key bits that form C (first 28) and D (last 28), taken from the 64-bit key.
constexpr std::array<std::uint8_t, 56> permuted_choice_1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

// PC-2: the 48 subkey bits, taken from the 56 bits of C followed by D.
constexpr std::array<std::uint8_t, 48> permuted_choice_2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// Left rotations of C and D before each of the 16 iterations.
constexpr std::array<std::uint8_t, 16> left_shifts = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// clang-format on

constexpr std::uint8_t reverse_bits(std::uint8_t byte) {
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        reversed = static_cast<std::uint8_t>(reversed | (((byte >> bit) & 1u) << (7 - bit)));
    }
    return reversed;
}

// Gathers table.size() bits of `input` (input_width bits wide) in the order the table names them.
template <std::size_t N>
constexpr std::uint64_t select_bits(std::uint64_t input, int input_width, const std::array<std::uint8_t, N>& table) {
    std::uint64_t output = 0;
    for (std::uint8_t bit_number : table) {
        output = (output << 1) | ((input >> (input_width - bit_number)) & 1u);
    }
    return output;
}

constexpr std::uint32_t rotate_left_28(std::uint32_t half, int count) {
    return ((half << count) | (half >> (28 - count))) & 0x0fff'ffffu;
}

} // namespace

DesSubkeys des_subkeys(const DesKey& key) {
    std::uint64_t standard_key = 0;
    for (std::uint8_t byte : key) {
        standard_key = (standard_key << 8) | reverse_bits(byte);
    }

    const std::uint64_t cd = select_bits(standard_key, 64, permuted_choice_1);
    auto c = static_cast<std::uint32_t>(cd >> 28);
    auto d = static_cast<std::uint32_t>(cd & 0x0fff'ffffu);

    std::array<std::uint64_t, 16> subkeys {};
    for (std::size_t round = 0; round < subkeys.size(); ++round) {
        c = rotate_left_28(c, left_shifts[round]);
        d = rotate_left_28(d, left_shifts[round]);
        subkeys[round] = select_bits((std::uint64_t { c } << 28) | d, 56, permuted_choice_2);
    }
    return subkeys;
}

} // namespace vaultrix
