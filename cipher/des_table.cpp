#include "cipher/des_table.h"

#include "cipher/des_key_schedule.h"
#include "cipher/des_standard_tables.h"

#include <array>
#include <cstddef>

// Bit layout of the standard, which every comment below uses:
//
//   A block is 64 bits, bit 1 the most significant bit of its first byte, bit 64 the least
//   significant bit of its last byte. IP splits it into L (bits 1..32) and R (bits 33..64);
//   each half is held in a 32-bit word with its bit 1 as the word's most significant bit.
//
//   Iteration i:  L' = R,  R' = L ^ P(S(E(R) ^ Ki)).  E widens R to eight 6-bit groups;
//   group g (1..8) is R's bits 4g-4 .. 4g+1, counted modulo 32 (group 1 = R32 R1 R2 R3 R4 R5,
//   group 8 = R28 .. R32 R1). S-box g maps group g to 4 bits (row = first and last bit,
//   column = the middle four), P permutes the 32 S-box output bits.
//
//   After 16 iterations the block R16 L16 goes through FP, the inverse of IP.
//
// The rounds keep both halves rotated left by one bit ("rotated form"): then groups 2, 4, 6
// and 8 sit in the low six bits of the word's four bytes, and groups 1, 3, 5 and 7 do too
// after a rotation right by four. Each S-box is merged with P into one table whose outputs
// are already in rotated form, so an iteration is eight lookups ORed together.

namespace vaultrix {
namespace {

using des_standard::p_permutation; // P: output bit k (1..32) is S-box output bit p_permutation[k-1]
using des_standard::s_boxes; // s_boxes[g][row][column]

constexpr std::uint32_t rotate_left(std::uint32_t word, int count) {
    return (word << count) | (word >> ((32 - count) & 31));
}
constexpr std::uint32_t rotate_right(std::uint32_t word, int count) {
    return (word >> count) | (word << ((32 - count) & 31));
}

using SpTables = std::array<std::array<std::uint32_t, 64>, 8>;

// sp_tables[g][x]: P applied to the output of S-box g+1 for the 6-bit input x (its first bit as
// the most significant), in rotated form; the other S-boxes' outputs count as zero.
constexpr SpTables make_sp_tables() {
    SpTables tables {};
    for (int box = 0; box < 8; ++box) {
        for (int input = 0; input < 64; ++input) {
            const int row = ((input >> 4) & 2) | (input & 1);
            const int column = (input >> 1) & 15;
            const int output = s_boxes[box][row][column]; // S-box output bits 4*box+1 .. 4*box+4
            std::uint32_t word = 0;
            for (int k = 1; k <= 32; ++k) {
                const int source = p_permutation[k - 1] - 1 - 4 * box; // 0..3 when it is this box's bit
                if (source >= 0 && source < 4 && ((output >> (3 - source)) & 1)) {
                    word |= 1u << (32 - k);
                }
            }
            tables[box][input] = rotate_left(word, 1);
        }
    }
    return tables;
}

constexpr SpTables sp_tables = make_sp_tables();

// One subkey split to match the rotated form: odd_groups holds groups 1, 3, 5, 7 and even_groups
// holds 2, 4, 6, 8, each group in the low six bits of a byte, the first group in the top byte.
struct RoundKey {
    std::uint32_t odd_groups;
    std::uint32_t even_groups;
};
using RoundKeys = std::array<RoundKey, 16>;

constexpr std::uint32_t subkey_group(std::uint64_t subkey, int group) // group 1..8
{
    return static_cast<std::uint32_t>((subkey >> (48 - 6 * group)) & 0x3f);
}

RoundKeys round_keys(const DesSubkeys& subkeys, DesDirection direction) {
    RoundKeys keys {};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::uint64_t k = direction == DesDirection::encipher ? subkeys[i] : subkeys[15 - i];
        keys[i].odd_groups
            = subkey_group(k, 1) << 24 | subkey_group(k, 3) << 16 | subkey_group(k, 5) << 8 | subkey_group(k, 7);
        keys[i].even_groups
            = subkey_group(k, 2) << 24 | subkey_group(k, 4) << 16 | subkey_group(k, 6) << 8 | subkey_group(k, 8);
    }
    return keys;
}

// P(S(E(r) ^ K)) for r and the result in rotated form. The eight lookups are ORed as a tree,
// not a chain, to keep the iteration's latency short.
inline std::uint32_t feistel(std::uint32_t r, const RoundKey& key) {
    const std::uint32_t odd = rotate_right(r, 4) ^ key.odd_groups;
    const std::uint32_t even = r ^ key.even_groups;
    const std::uint32_t s1_s2 = sp_tables[0][(odd >> 24) & 0x3f] | sp_tables[1][(even >> 24) & 0x3f];
    const std::uint32_t s3_s4 = sp_tables[2][(odd >> 16) & 0x3f] | sp_tables[3][(even >> 16) & 0x3f];
    const std::uint32_t s5_s6 = sp_tables[4][(odd >> 8) & 0x3f] | sp_tables[5][(even >> 8) & 0x3f];
    const std::uint32_t s7_s8 = sp_tables[6][odd & 0x3f] | sp_tables[7][even & 0x3f];
    return (s1_s2 | s3_s4) | (s5_s6 | s7_s8);
}

// Exchanges the bits of `a` selected by mask << shift with the bits of `b` selected by mask.
constexpr void swap_bits(std::uint32_t& a, std::uint32_t& b, int shift, std::uint32_t mask) {
    const std::uint32_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

// IP (des_standard::initial_permutation) done as five exchanges between the block's halves (a transposition of the 8 x
// 8 bit matrix of the block). Each exchange is its own inverse, so FP is the same five in reverse order.
constexpr void initial_permutation(std::uint32_t& left, std::uint32_t& right) {
    swap_bits(left, right, 4, 0x0f0f'0f0fu);
    swap_bits(left, right, 16, 0x0000'ffffu);
    swap_bits(right, left, 2, 0x3333'3333u);
    swap_bits(right, left, 8, 0x00ff'00ffu);
    swap_bits(left, right, 1, 0x5555'5555u);
}

// The five exchanges are IP: each input bit lands where des_standard::initial_permutation says.
constexpr bool exchanges_are_the_published_ip() {
    for (int k = 1; k <= 64; ++k) {
        const int n = des_standard::initial_permutation[k - 1];
        std::uint32_t left = n <= 32 ? std::uint32_t { 1 } << (32 - n) : 0;
        std::uint32_t right = n > 32 ? std::uint32_t { 1 } << (64 - n) : 0;
        initial_permutation(left, right);
        const std::uint32_t want_left = k <= 32 ? std::uint32_t { 1 } << (32 - k) : 0;
        const std::uint32_t want_right = k > 32 ? std::uint32_t { 1 } << (64 - k) : 0;
        if (left != want_left || right != want_right) {
            return false;
        }
    }
    return true;
}
static_assert(exchanges_are_the_published_ip());

inline void final_permutation(std::uint32_t& left, std::uint32_t& right) {
    swap_bits(left, right, 1, 0x5555'5555u);
    swap_bits(right, left, 8, 0x00ff'00ffu);
    swap_bits(right, left, 2, 0x3333'3333u);
    swap_bits(left, right, 16, 0x0000'ffffu);
    swap_bits(left, right, 4, 0x0f0f'0f0fu);
}

inline std::uint32_t load_big_endian(const std::uint8_t* p) {
    return std::uint32_t { p[0] } << 24 | std::uint32_t { p[1] } << 16 | std::uint32_t { p[2] } << 8
        | std::uint32_t { p[3] };
}

inline void store_big_endian(std::uint8_t* p, std::uint32_t word) {
    p[0] = static_cast<std::uint8_t>(word >> 24);
    p[1] = static_cast<std::uint8_t>(word >> 16);
    p[2] = static_cast<std::uint8_t>(word >> 8);
    p[3] = static_cast<std::uint8_t>(word);
}

// Enciphers (or, with reversed keys, deciphers) `lanes` consecutive blocks at once: the
// iterations of one block form a long dependency chain, and interleaving independent blocks
// lets the processor overlap them.
template <std::size_t lanes> inline void crypt_blocks(std::uint8_t* blocks, const RoundKeys& keys) {
    std::uint32_t left[lanes];
    std::uint32_t right[lanes];
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        left[lane] = load_big_endian(blocks + 8 * lane);
        right[lane] = load_big_endian(blocks + 8 * lane + 4);
        initial_permutation(left[lane], right[lane]);
        left[lane] = rotate_left(left[lane], 1);
        right[lane] = rotate_left(right[lane], 1);
    }
    for (std::size_t i = 0; i < keys.size(); i += 2) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            left[lane] ^= feistel(right[lane], keys[i]);
        }
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            right[lane] ^= feistel(left[lane], keys[i + 1]);
        }
    }
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        // After an even number of iterations without swapping, `left` holds L16 and `right`
        // R16; FP takes R16 L16.
        std::uint32_t out_left = rotate_right(right[lane], 1);
        std::uint32_t out_right = rotate_right(left[lane], 1);
        final_permutation(out_left, out_right);
        store_big_endian(blocks + 8 * lane, out_left);
        store_big_endian(blocks + 8 * lane + 4, out_right);
    }
}

constexpr std::size_t interleaved_blocks = 8;

} // namespace

void des_ecb_table(std::span<std::uint8_t> buffer, const DesKey& key, DesDirection direction) {
    DesSubkeys subkeys = des_subkeys(key);
    des_ecb_table(buffer, subkeys, direction);
    wipe_secret_object(subkeys);
}

void des_ecb_table(std::span<std::uint8_t> buffer, const DesSubkeys& subkeys, DesDirection direction) {
    RoundKeys keys = round_keys(subkeys, direction);
    const std::size_t whole_blocks = buffer.size() / 8;
    std::size_t block = 0;
    for (; block + interleaved_blocks <= whole_blocks; block += interleaved_blocks) {
        crypt_blocks<interleaved_blocks>(buffer.data() + 8 * block, keys);
    }
    for (; block < whole_blocks; ++block) {
        crypt_blocks<1>(buffer.data() + 8 * block, keys);
    }
    wipe_secret_object(keys);
}

} // namespace vaultrix
