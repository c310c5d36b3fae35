#include "cipher/des_bitslice.h"

#include "cipher/des_bitslice_detail.h"
#include "cipher/des_bitslice_kernel.h"

#include <bit>

// The AVX2 file is part of the build on x86 only (see CMakeLists.txt).
#if defined(VAULTRIX_DES_AVX2) && (defined(__x86_64__) || defined(__i386__))
#define VAULTRIX_DES_AVX2_BUILT 1
#else
#define VAULTRIX_DES_AVX2_BUILT 0
#endif

namespace vaultrix {
namespace {

using des_bitslice::round_key_words;
using RoundKeyWords = std::array<std::uint64_t, round_key_words>;

// The subkey bits as whole words (the key is the same for every block of the batch), in the
// order the iterations use them: K1..K16 to encipher, K16..K1 to decipher.
RoundKeyWords round_key_words_for(const DesSubkeys& subkeys, DesDirection direction) {
    RoundKeyWords words {};
    for (std::size_t round = 0; round < 16; ++round) {
        const std::uint64_t subkey = direction == DesDirection::encipher ? subkeys[round] : subkeys[15 - round];
        for (std::size_t bit = 0; bit < 48; ++bit) { // bit 0 is the standard's subkey bit 1
            words[48 * round + bit] = std::uint64_t { 0 } - ((subkey >> (47 - bit)) & 1u);
        }
    }
    return words;
}

// The sliced layout assumes blocks load as little-endian words.
constexpr bool layout_supported = std::endian::native == std::endian::little;

std::size_t run_portable(std::span<std::uint8_t> buffer, const RoundKeyWords& keys) {
    const std::size_t passes = buffer.size() / des_portable_pass_bytes;
    des_bitslice::run_batches<std::uint64_t>(buffer.data(), passes, keys.data());
    return passes * des_portable_pass_bytes;
}

std::size_t run_avx2(std::span<std::uint8_t> buffer, const RoundKeyWords& keys) {
    const std::size_t passes = buffer.size() / des_avx2_pass_bytes;
    if constexpr (VAULTRIX_DES_AVX2_BUILT) {
        des_bitslice::run_avx2_passes(buffer.data(), passes, keys.data());
    }
    return passes * des_avx2_pass_bytes;
}

} // namespace

bool des_bitslice_avx2_supported() {
#if VAULTRIX_DES_AVX2_BUILT
    static const bool supported = layout_supported && __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}

std::size_t des_ecb_bitsliced(std::span<std::uint8_t> buffer, const DesSubkeys& subkeys, DesDirection direction) {
    if (!layout_supported || buffer.size() < des_portable_pass_bytes) {
        return 0;
    }
    RoundKeyWords keys = round_key_words_for(subkeys, direction);
    std::size_t done = des_bitslice_avx2_supported() ? run_avx2(buffer, keys) : 0;
    done += run_portable(buffer.subspan(done), keys);
    wipe_secret_object(keys);
    return done;
}

std::size_t des_ecb_bitsliced_portable(
    std::span<std::uint8_t> buffer, const DesSubkeys& subkeys, DesDirection direction) {
    if (!layout_supported || buffer.size() < des_portable_pass_bytes) {
        return 0;
    }
    RoundKeyWords keys = round_key_words_for(subkeys, direction);
    const auto done = run_portable(buffer, keys);
    wipe_secret_object(keys);
    return done;
}

std::size_t des_ecb_bitsliced_avx2(std::span<std::uint8_t> buffer, const DesSubkeys& subkeys, DesDirection direction) {
    if (!des_bitslice_avx2_supported() || buffer.size() < des_avx2_pass_bytes) {
        return 0;
    }
    RoundKeyWords keys = round_key_words_for(subkeys, direction);
    const auto done = run_avx2(buffer, keys);
    wipe_secret_object(keys);
    return done;
}

} // namespace vaultrix
