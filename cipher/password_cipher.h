// The password data cipher: a whole buffer and a password in, an enciphered buffer out,
// by DES-ECB over a length-prefixed container or by RC4. Standard library only.
//
// The two file formats of the tool are exactly what encrypt_data returns:
//   DES container  | n as int32 little-endian | n data bytes | 0..7 zero bytes to a multiple of 8 |,
//                  all of it enciphered block by block (ECB); never a whole block of fill.
//   RC4 stream     the n data bytes XORed with the keystream; nothing added.
//
// Failures are values: every failure returns an empty buffer (or false / nullopt for the
// in-place forms); nothing throws on bad input. Lengths are limited to signed 32-bit counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vaultrix {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The page's algorithm number: exactly 2 selects RC4; every other value, and none, selects DES.
using CipherAlgorithm = std::int32_t;
inline constexpr CipherAlgorithm rc4_algorithm = 2;
constexpr bool selects_rc4(std::optional<CipherAlgorithm> algorithm) { return algorithm == rc4_algorithm; }

// Largest inputs: the DES container (4 + n + fill) and the RC4 stream must fit an int32 count.
inline constexpr std::size_t max_des_plaintext = 2'147'483'636; // 2^31 - 12
inline constexpr std::size_t max_rc4_length = 2'147'483'647;    // 2^31 - 1

// The password is the key material as bytes (the job turns typed text into CP936 first).
// Empty data gives an empty result with both algorithms.
Bytes encrypt_data(ByteView data, ByteView password, std::optional<CipherAlgorithm> algorithm = std::nullopt);
// DES: deciphers a container and returns its plaintext, or empty when the input is no valid
// container under this password. RC4: the same transformation as encrypt_data.
Bytes decrypt_data(ByteView data, ByteView password, std::optional<CipherAlgorithm> algorithm = std::nullopt);

// --- The steps, exposed for tests and for callers that cipher a buffer they already hold. ---

using DesKey = std::array<std::uint8_t, 8>;
enum class DesDirection { encipher, decipher };

// XORs password byte k into K[k mod 8].
DesKey fold_des_key(ByteView password);

// FIPS 46-3 DES over every whole 8-byte block of `buffer`, in place, ECB. The key bytes are
// read bit-mirrored: the standard's key bit 8j+b+1 is bit b (from the LSB) of key[j], so the
// 0x80 bit of each byte is the unused parity bit. A trailing partial block is left untouched.
void des_ecb(std::span<std::uint8_t> buffer, const DesKey& key, DesDirection direction);

// XORs `buffer` in place with the keystream of a freshly scheduled RC4 state keyed by
// every byte of `password` (the empty password leaves the identity permutation).
void rc4_crypt(std::span<std::uint8_t> buffer, ByteView password);

// Size of the DES container for n plaintext bytes, or nullopt when n is 0 or too large.
std::optional<std::size_t> des_container_size(std::size_t plaintext_size);

// In-place container forms, so a caller can read a file straight into the container's place.
// `container` has des_container_size(n) bytes with the plaintext already at offset 4; this
// writes the length field and the zero fill, then enciphers the whole buffer. A container of
// any other size (or n = 0, or n too large) is left untouched.
void seal_des_container(std::span<std::uint8_t> container, std::size_t plaintext_size, ByteView password);
// Deciphers `container` in place and returns the plaintext's place inside it, or nullopt when
// its length is no multiple of 8 or its length field fails the checks.
std::optional<std::span<std::uint8_t>> open_des_container(std::span<std::uint8_t> container, ByteView password);

} // namespace vaultrix
