#include "cipher/password_cipher.h"

#include "cipher/rc4_stream.h"

#include <bit>
#include <cstring>

namespace vaultrix {
namespace {

constexpr std::uint32_t index_mask = 0xff;

// One keystream byte, exactly as published: i += 1; j += S[i]; swap S[i], S[j]; S[S[i] + S[j]].
inline std::uint8_t next_keystream_byte(Rc4State& state) {
    auto& s = state.s;
    state.i = (state.i + 1) & index_mask;
    const std::uint32_t x = s[state.i];
    state.j = (state.j + x) & index_mask;
    const std::uint32_t y = s[state.j];
    s[state.i] = y;
    s[state.j] = x;
    return static_cast<std::uint8_t>(s[(x + y) & index_mask]);
}

// Blocks of 32 bytes start where i + 1 is a multiple of 32, so the 32 values of i in a block
// are base + 0 .. base + 31 without wrapping: S[i] is a fixed offset from one pointer.
constexpr std::size_t block_bytes = 32;

// XORs bytes p[0..7] with the bytes of `word`, least significant first.
inline void xor_little_endian_word(std::uint8_t* p, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t data = 0;
        std::memcpy(&data, p, sizeof data);
        data ^= word;
        std::memcpy(p, &data, sizeof data);
    } else {
        for (int b = 0; b < 8; ++b) {
            p[b] ^= static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
}

bool at_block_start(const Rc4State& state) {
    return ((state.i + 1) & (block_bytes - 1)) == 0;
}

#if defined(__x86_64__) && defined(__GNUC__)

// The block loop in x86-64 assembly. What the compiler cannot express: j and S[i] + S[j]
// are updated with 8-bit adds into registers whose upper bits stay zero, so each is one
// instruction and directly usable as an index (C++ needs an extra zero-extension on j's
// dependency chain). S[i] for the next byte is loaded right after the store to S[j]; when
// j = i + 1 that load reads the value just stored, as the algorithm requires. The keystream
// bytes are gathered eight at a time in one register (rotate, then load into its low byte)
// and XORed into the data as one 64-bit word.
// clang-format off
#define VAULTRIX_RC4_SWAP(x)                                                                 \
    "addb %b[" x "], %b[j]\n\t"                 /* j += S[i]                            */ \
    "movl (%[s],%[j],4), %k[y]\n\t"             /* y = S[j]                             */ \
    "movl %k[" x "], (%[s],%[j],4)\n\t"         /* S[j] = S[i]                          */

#define VAULTRIX_RC4_LOAD_AHEAD(n, x_next)                                                   \
    "movl 4*(" #n "+1)(%[s],%[base],4), %k[" x_next "]\n\t" /* S[i + 1] for the next step */

#define VAULTRIX_RC4_OUTPUT(n, x)                                                            \
    "movl %k[y], 4*(" #n ")(%[s],%[base],4)\n\t" /* S[i] = y                             */ \
    "addb %b[" x "], %b[y]\n\t"                 /* y = S[i] + S[j] mod 256              */ \
    "rorq $8, %[keystream]\n\t"                                                             \
    "movb (%[s],%[y],4), %b[keystream]\n\t"     /* keystream byte into the low byte     */

// Byte n of the block (0..31); x holds S[base + n], x_next receives S[base + n + 1].
#define VAULTRIX_RC4_STEP(n, x, x_next) \
    VAULTRIX_RC4_SWAP(x) VAULTRIX_RC4_LOAD_AHEAD(n, x_next) VAULTRIX_RC4_OUTPUT(n, x)
// The block's last byte: S[base + 32] is past the block and not loaded.
#define VAULTRIX_RC4_LAST_STEP(n, x, x_next) VAULTRIX_RC4_SWAP(x) VAULTRIX_RC4_OUTPUT(n, x)

// Bytes 8w .. 8w+7: eight steps, then their keystream word is XORed into the data.
#define VAULTRIX_RC4_WORD(w, EIGHTH_STEP)                       \
    VAULTRIX_RC4_STEP(8 * w + 0, "x0", "x1")                    \
    VAULTRIX_RC4_STEP(8 * w + 1, "x1", "x0")                    \
    VAULTRIX_RC4_STEP(8 * w + 2, "x0", "x1")                    \
    VAULTRIX_RC4_STEP(8 * w + 3, "x1", "x0")                    \
    VAULTRIX_RC4_STEP(8 * w + 4, "x0", "x1")                    \
    VAULTRIX_RC4_STEP(8 * w + 5, "x1", "x0")                    \
    VAULTRIX_RC4_STEP(8 * w + 6, "x0", "x1")                    \
    EIGHTH_STEP(8 * w + 7, "x1", "x0")                          \
    "rorq $8, %[keystream]\n\t"                                 \
    "xorq 8*(" #w ")(%[data]), %[keystream]\n\t"                \
    "movq %[keystream], 8*(" #w ")(%[data])\n\t"

// Crypts `blocks` whole blocks at `data`; the state must be at_block_start. The loop itself is
// in the assembly too, aligned to a cache line; base = i + 1 advances by 32 with an 8-bit add.
void crypt_blocks(Rc4State& state, std::uint8_t* data, std::size_t blocks) {
    if (blocks == 0)
        return;
    std::uint64_t base = (state.i + 1) & index_mask;
    std::uint64_t j = state.j;
    std::uint64_t keystream = 0; // every byte is replaced before it is used
    std::uint64_t x0 = 0;
    std::uint64_t x1 = 0;
    std::uint64_t y = 0;
    asm volatile(
        ".p2align 6\n"
        "1:\n\t"
        "movl (%[s],%[base],4), %k[x0]\n\t"
        VAULTRIX_RC4_WORD(0, VAULTRIX_RC4_STEP)
        VAULTRIX_RC4_WORD(1, VAULTRIX_RC4_STEP)
        VAULTRIX_RC4_WORD(2, VAULTRIX_RC4_STEP)
        VAULTRIX_RC4_WORD(3, VAULTRIX_RC4_LAST_STEP)
        "addb $32, %b[base]\n\t"
        "addq $32, %[data]\n\t"
        "decq %[blocks]\n\t"
        "jnz 1b\n\t"
        : [j] "+r"(j), [x0] "=&r"(x0), [x1] "=&r"(x1), [y] "=&r"(y), [keystream] "+r"(keystream),
          [base] "+r"(base), [data] "+r"(data), [blocks] "+r"(blocks)
        : [s] "r"(state.s.data())
        : "memory", "cc");
    state.i = static_cast<std::uint32_t>((base - 1) & index_mask);
    state.j = static_cast<std::uint32_t>(j);
}
// clang-format on

#undef VAULTRIX_RC4_WORD
#undef VAULTRIX_RC4_LAST_STEP
#undef VAULTRIX_RC4_STEP
#undef VAULTRIX_RC4_OUTPUT
#undef VAULTRIX_RC4_LOAD_AHEAD
#undef VAULTRIX_RC4_SWAP

#else

void crypt_blocks(Rc4State& state, std::uint8_t* data, std::size_t blocks) {
    rc4_crypt_blocks_portable(state, data, blocks);
}

#endif

} // namespace

void rc4_schedule(Rc4State& state, ByteView key) {
    state = Rc4State {};
    for (std::uint32_t k = 0; k < 256; ++k) {
        state.s[k] = k;
    }
    if (key.empty()) {
        return;
    }
    std::uint32_t j = 0;
    for (std::size_t k = 0; k < 256; ++k) {
        j = (j + state.s[k] + key[k % key.size()]) & index_mask;
        std::swap(state.s[k], state.s[j]);
    }
}

Rc4State rc4_schedule(ByteView key) {
    Rc4State state;
    rc4_schedule(state, key);
    return state;
}

void rc4_crypt_blocks_portable(Rc4State& state, std::uint8_t* data, std::size_t blocks) {
    auto& s = state.s;
    std::uint32_t j = state.j;
    for (std::size_t block = 0; block < blocks; ++block, data += block_bytes) {
        std::uint32_t* si = s.data() + ((state.i + 1) & index_mask);
        for (std::size_t word = 0; word < block_bytes / 8; ++word) {
            std::uint64_t keystream = 0;
#pragma GCC unroll 8
            for (int b = 0; b < 8; ++b) {
                const std::uint32_t x = si[b];
                j = (j + x) & index_mask;
                const std::uint32_t y = s[j];
                si[b] = y;
                s[j] = x;
                keystream |= std::uint64_t { s[(x + y) & index_mask] } << (8 * b);
            }
            si += 8;
            xor_little_endian_word(data + 8 * word, keystream);
        }
        state.i = (state.i + block_bytes) & index_mask;
    }
    state.j = j;
}

void rc4_crypt_with(Rc4State& state, std::span<std::uint8_t> buffer, Rc4BlockLoop block_loop) {
    std::size_t done = 0;
    for (; done < buffer.size() && !at_block_start(state); ++done) {
        buffer[done] ^= next_keystream_byte(state);
    }
    const std::size_t blocks = (buffer.size() - done) / block_bytes;
    block_loop(state, buffer.data() + done, blocks);
    done += blocks * block_bytes;
    for (; done < buffer.size(); ++done) {
        buffer[done] ^= next_keystream_byte(state);
    }
}

void rc4_crypt(std::span<std::uint8_t> buffer, ByteView password) {
    Rc4Cipher(password).apply(buffer);
}

Rc4Cipher::Rc4Cipher(ByteView password)
    : state_(std::make_unique<Rc4State>()) {
    rc4_schedule(*state_, password);
}

Rc4Cipher::~Rc4Cipher() {
    wipe_secret_object(*state_);
}

void Rc4Cipher::apply(std::span<std::uint8_t> buffer) {
    rc4_crypt_with(*state_, buffer, crypt_blocks);
}

} // namespace vaultrix
