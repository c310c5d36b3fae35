// The password data cipher: a whole buffer and a password in, an enciphered buffer out,
// by DES-ECB over a length-prefixed container or by RC4. Standard library only.
//
// The two file formats of the tool are exactly what encrypt_data returns:
//   DES container  | n as int32 little-endian | n data bytes | 0..7 zero bytes to a multiple of 8 |,
//                  all of it enciphered block by block (ECB); never a whole block of fill.
//   RC4 stream     the n data bytes XORed with the keystream; nothing added.
//
// Failures are values: every failure returns an empty buffer (nullopt from open_des_container;
// seal_des_container leaves a buffer it cannot seal untouched); nothing throws on bad input.
// Lengths: the whole-buffer functions take what the formats' int32 counts hold (max_des_plaintext,
// max_rc4_length) and return empty beyond; the steps and the ciphers held across buffers
// (DesEcbCipher, Rc4Cipher) take any length, so a streamed RC4 file has no limit at all, and
// the DES container's limit is its caller's to keep.
//
// Timing. Which DES path a buffer takes depends on its length alone:
//   - the bitsliced path (des_bitslice.h) is constant-time: no branch and no memory index depends
//     on the key or the data (S-boxes as boolean circuits, key bits as all-zero or all-one
//     words). It takes the whole passes of 512 bytes (2048 with AVX2) from the front of a buffer.
//   - the table path (des_table.h) is NOT constant-time: its S-box lookups are indexed by bits
//     of key XOR data, which a process sharing the CPU's caches can time. It takes buffers shorter
//     than 512 bytes, the last (length mod 512) bytes of longer ones, and the single first block
//     open_des_container_start deciphers.
//   - the key schedule (des_key_schedule.h) uses fixed shifts and tables indexed by bit position
//     only: constant-time.
// RC4 is NOT constant-time: its state is indexed by key and keystream bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vaultrix {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The page's algorithm number: exactly rc4_algorithm selects RC4; every other value, and none,
// selects DES, as files made with any other number were enciphered by DES.
using CipherAlgorithm = std::int32_t;
inline constexpr CipherAlgorithm des_algorithm = 1; // what a page's DES button sets
inline constexpr CipherAlgorithm rc4_algorithm = 2;
// A page's number until one of its buttons is clicked: DES, by the rule above, as the DES
// button checked at start shows.
inline constexpr CipherAlgorithm no_algorithm_chosen = 0;
constexpr bool selects_rc4(std::optional<CipherAlgorithm> algorithm) {
    return algorithm == rc4_algorithm;
}
static_assert(!selects_rc4(des_algorithm) && !selects_rc4(no_algorithm_chosen));

// Largest inputs: the DES container (4 + n + fill) and the RC4 stream must fit an int32 count.
inline constexpr std::size_t max_des_plaintext = 2'147'483'636; // 2^31 - 12
inline constexpr std::size_t max_rc4_length = 2'147'483'647; // 2^31 - 1

// The DES container's layout, for callers that build or open one piece by piece.
inline constexpr std::size_t des_block_size = 8;
inline constexpr std::size_t des_length_field_size = 4;
// The largest container: the largest multiple of the block size an int32 count holds, 2^31 - 8.
inline constexpr std::size_t max_des_container_size = 2'147'483'640;

// The password is the key material as bytes (the job turns typed text into CP936 first).
// Empty data gives an empty result with both algorithms.
Bytes encrypt_data(ByteView data, ByteView password, std::optional<CipherAlgorithm> algorithm = std::nullopt);
// DES: deciphers a container and returns its plaintext, or empty when the input is no valid
// container under this password. RC4: the same transformation as encrypt_data.
Bytes decrypt_data(ByteView data, ByteView password, std::optional<CipherAlgorithm> algorithm = std::nullopt);

// --- The steps, exposed for tests and for callers that cipher a buffer they already hold. ---

using DesKey = std::array<std::uint8_t, 8>;
enum class DesDirection { encipher, decipher };

// XORs password byte k into K[k mod 8]. Any password, the empty one too. The caller MUST wipe
// the key it gets (wipe_secret_object) once the subkeys are made.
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
// `container` MUST have des_container_size(n) bytes with the plaintext already at offset 4; this
// writes the length field and the zero fill, then enciphers the whole buffer. A container of
// any other size (or n = 0, or n too large) is left untouched.
void seal_des_container(std::span<std::uint8_t> container, std::size_t plaintext_size, ByteView password);
// Deciphers `container` in place and returns the plaintext's place inside it, or nullopt when
// its length is no multiple of 8 or its length field fails the checks.
std::optional<std::span<std::uint8_t>> open_des_container(std::span<std::uint8_t> container, ByteView password);

// The container rules on their own: the plaintext size that a container of `container_size`
// bytes holds, given its first block already deciphered; nullopt when the size is no multiple of
// 8 or beyond max_des_container_size, or the length field fails the checks.
std::optional<std::size_t> des_container_plaintext_size(
    std::span<const std::uint8_t, des_block_size> first_block, std::size_t container_size);
// The one container size that a first block (already deciphered) allows, from its length field:
// for a container read as a stream, whose size is not known before its end; nullopt when the
// field holds no plaintext size a container can have.
std::optional<std::size_t> des_container_size_from_first_block(
    std::span<const std::uint8_t, des_block_size> first_block);
// The plaintext size that a container of `container_size` bytes holds under `password`, from its
// first block as it is on the disk, still enciphered: what open_des_container would find, without
// deciphering the rest. Deciphers a copy of the block and wipes it.
std::optional<std::size_t> open_des_container_start(
    std::span<const std::uint8_t, des_block_size> first_block, std::size_t container_size, ByteView password);
// Writes the length field of a container for `plaintext_size` bytes, which MUST be at most
// max_des_plaintext (a larger count would be cut to 32 bits).
void store_des_length_field(std::span<std::uint8_t, des_length_field_size> field, std::size_t plaintext_size);

// --- Ciphers held across many buffers: for a caller that ciphers a file piece by piece. ---

// Overwrites `secret` with zeros in a way the compiler does not drop as a dead store.
void wipe_secret(std::span<std::uint8_t> secret) noexcept;
template <typename T> void wipe_secret_object(T& object) noexcept {
    wipe_secret({ reinterpret_cast<std::uint8_t*>(&object), sizeof object });
}

// The most bytes DesEcbCipher::apply ciphers in one pass (256 blocks, with AVX2): a buffer shared
// out among threads in parts of a multiple of this leaves no part a tail for a slower path.
inline constexpr std::size_t des_widest_pass_bytes = 256 * des_block_size;

// DES-ECB under one password, its subkeys computed once. apply() has des_ecb's contract and
// may run on several threads at once over different buffers; the buffers MUST NOT overlap. The
// folded key is wiped as soon as the subkeys are made, the subkeys when the cipher is destroyed.
class DesEcbCipher {
public:
    DesEcbCipher(ByteView password, DesDirection direction);
    ~DesEcbCipher();
    DesEcbCipher(const DesEcbCipher&) = delete;
    DesEcbCipher& operator=(const DesEcbCipher&) = delete;

    void apply(std::span<std::uint8_t> buffer) const;

private:
    std::array<std::uint64_t, 16> subkeys_;
    DesDirection direction_;
};

struct Rc4State;

// The RC4 keystream of one password, going on from buffer to buffer: apply() over consecutive
// pieces gives what rc4_crypt gives over them joined, whatever their lengths and however many.
// apply() changes the state: calls MUST come one at a time, in the order of the pieces. The
// state is wiped when it is destroyed.
class Rc4Cipher {
public:
    explicit Rc4Cipher(ByteView password);
    ~Rc4Cipher();
    Rc4Cipher(const Rc4Cipher&) = delete;
    Rc4Cipher& operator=(const Rc4Cipher&) = delete;

    void apply(std::span<std::uint8_t> buffer);

private:
    std::unique_ptr<Rc4State> state_;
};

} // namespace vaultrix
