// Bitsliced DES-ECB over one batch of blocks (internal header).
//
// A batch is 64 words of type V, i.e. 64 * sizeof(V) bytes: 64 blocks when V is a 64-bit word,
// 256 when it is a vector of four. The blocks are transposed so that slice t holds bit t of
// every block, run through the 16 iterations with the S-box circuits, and transposed back. In
// sliced form IP and FP are only a choice of which slice plays which bit, so they cost nothing.
//
// Like des_bitslice_sboxes.h this header uses no library code and gives everything internal
// linkage, so each file that includes it may compile it for its own instruction set.
#pragma once

#include "cipher/des_bitslice_sboxes.h"
#include "cipher/des_standard_tables.h"

#include <cstddef>
#include <cstdint>

namespace vaultrix::des_bitslice {
namespace {

constexpr int slice_count = 64;

// The slice that holds bit n (1..64, 1 the most significant bit of the first byte) of a block,
// the block being loaded as a little-endian 64-bit word.
constexpr int slice_of_block_bit(int n) {
    return (n - 1) ^ 7;
}

// FIPS 46-3 tables, bit numbers 1-based as published (IP and P in des_standard_tables.h).
using des_standard::initial_permutation;
using des_standard::p_permutation;
constexpr int expansion[48] = { 32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17, 16,
    17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1 };

struct Positions32 {
    int at[32];
};

// Where P puts each S-box output bit: S-box output bit k (0-based) lands on bit at[k] of f.
constexpr Positions32 make_permutation_targets() {
    Positions32 targets {};
    for (int i = 0; i < 32; ++i) {
        targets.at[p_permutation[i] - 1] = i;
    }
    return targets;
}
constexpr Positions32 permutation_targets = make_permutation_targets();

// One S-box of f: its six inputs from R (expanded, keyed), its four outputs XORed into L.
template <int Box, class V>
inline void substitute(const V* __restrict right, V* __restrict left, const std::uint64_t* __restrict key) {
    constexpr int in = 6 * Box;
    constexpr int out = 4 * Box;
    const V a1 = right[expansion[in] - 1] ^ key[in];
    const V a2 = right[expansion[in + 1] - 1] ^ key[in + 1];
    const V a3 = right[expansion[in + 2] - 1] ^ key[in + 2];
    const V a4 = right[expansion[in + 3] - 1] ^ key[in + 3];
    const V a5 = right[expansion[in + 4] - 1] ^ key[in + 4];
    const V a6 = right[expansion[in + 5] - 1] ^ key[in + 5];
    V& o1 = left[permutation_targets.at[out]];
    V& o2 = left[permutation_targets.at[out + 1]];
    V& o3 = left[permutation_targets.at[out + 2]];
    V& o4 = left[permutation_targets.at[out + 3]];
    if constexpr (Box == 0) {
        sbox1(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    } else if constexpr (Box == 1) {
        sbox2(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    } else if constexpr (Box == 2) {
        sbox3(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    } else if constexpr (Box == 3) {
        sbox4(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    } else if constexpr (Box == 4) {
        sbox5(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    } else if constexpr (Box == 5) {
        sbox6(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    } else if constexpr (Box == 6) {
        sbox7(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    } else {
        sbox8(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    }
}

// L ^= f(R, K) for one iteration; `key` holds the 48 subkey bits as all-zero or all-one words.
template <class V> inline void feistel(const V* __restrict right, V* __restrict left, const std::uint64_t* key) {
    substitute<0>(right, left, key);
    substitute<1>(right, left, key);
    substitute<2>(right, left, key);
    substitute<3>(right, left, key);
    substitute<4>(right, left, key);
    substitute<5>(right, left, key);
    substitute<6>(right, left, key);
    substitute<7>(right, left, key);
}

// Transposes 64 x 64 bit matrices in place, one per 64-bit lane of V: afterwards bit k of
// rows[t] is what bit t of rows[k] was. It is its own inverse.
template <class V> inline void transpose(V* rows) {
    constexpr std::uint64_t masks[6] = { 0x0000'0000'ffff'ffffull, 0x0000'ffff'0000'ffffull, 0x00ff'00ff'00ff'00ffull,
        0x0f0f'0f0f'0f0f'0f0full, 0x3333'3333'3333'3333ull, 0x5555'5555'5555'5555ull };
    int level = 0;
    for (int width = 32; width != 0; width >>= 1, ++level) {
        const std::uint64_t mask = masks[level];
        for (int k = 0; k < slice_count; k = (k + width + 1) & ~width) {
            const V swapped = ((rows[k] >> width) ^ rows[k + width]) & mask;
            rows[k + width] ^= swapped;
            rows[k] ^= swapped << width;
        }
    }
}

// Zeros `bytes` at `data` as a store the compiler must keep: the barrier tells it the memory
// is read afterwards.
inline void wipe_locals(void* data, std::size_t bytes) {
    __builtin_memset(data, 0, bytes);
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

// Enciphers or deciphers one batch at `blocks` in place. `round_keys` holds 16 x 48 key words
// in the order the iterations use them (reversed for deciphering). With `wipe`, the batch's
// data (the plaintext, deciphering) is wiped from the locals before it returns.
template <class V> inline void run_batch(std::uint8_t* blocks, const std::uint64_t* round_keys, bool wipe) {
    V rows[slice_count];
    V state[slice_count]; // L in state[0..31], R in state[32..63], bit 1 first
    __builtin_memcpy(rows, blocks, sizeof rows);
    transpose(rows);
    for (int i = 0; i < slice_count; ++i) {
        state[i] = rows[slice_of_block_bit(initial_permutation[i])];
    }

    for (int round = 0; round < 16; round += 2) {
        feistel(state + 32, state, round_keys + 48 * round);
        feistel(state, state + 32, round_keys + 48 * (round + 1));
    }

    // The output is FP(R16 L16); FP undoes IP, so each half goes back to the slices the
    // other half came from.
    for (int i = 0; i < slice_count; ++i) {
        rows[slice_of_block_bit(initial_permutation[i])] = state[(i + 32) % slice_count];
    }
    transpose(rows);
    __builtin_memcpy(blocks, rows, sizeof rows);
    if (wipe) {
        wipe_locals(rows, sizeof rows);
        wipe_locals(state, sizeof state);
    }
}

// run_batch over `batches` consecutive batches. Each batch's locals take the place of the one
// before, so wiping them after the last leaves no batch's data on the stack.
template <class V> void run_batches(std::uint8_t* blocks, std::size_t batches, const std::uint64_t* round_keys) {
    for (std::size_t batch = 0; batch < batches; ++batch, blocks += sizeof(V) * slice_count) {
        run_batch<V>(blocks, round_keys, batch + 1 == batches);
    }
}

} // namespace
} // namespace vaultrix::des_bitslice
