#include "cipher/password_cipher.h"

#include "cipher/des_bitslice.h"
#include "cipher/des_key_schedule.h"
#include "cipher/des_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace vaultrix {
namespace {

constexpr std::size_t des_block = des_block_size;
constexpr std::size_t length_field = des_length_field_size;
constexpr std::size_t max_des_container = max_des_container_size;
static_assert(max_des_container == std::numeric_limits<std::int32_t>::max() / des_block * des_block);

std::int32_t load_length_field(const std::uint8_t* p) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return static_cast<std::int32_t>(value);
}

// A copy of `data` with room for `size` bytes, or nullopt when that memory is not available.
std::optional<Bytes> working_copy(ByteView data, std::size_t size) {
    try {
        Bytes buffer;
        buffer.reserve(size);
        buffer.assign(data.begin(), data.end());
        return buffer;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

Bytes encrypt_des(ByteView data, ByteView password) {
    const auto size = des_container_size(data.size());
    if (!size) {
        return {};
    }
    auto container = working_copy({}, *size);
    if (!container) {
        return {};
    }
    container->resize(length_field);
    container->insert(container->end(), data.begin(), data.end());
    container->resize(*size);
    seal_des_container(*container, data.size(), password);
    return std::move(*container);
}

Bytes decrypt_des(ByteView data, ByteView password) {
    if (data.empty() || data.size() % des_block != 0 || data.size() > max_des_container) {
        return {};
    }
    auto container = working_copy(data, data.size());
    if (!container) {
        return {};
    }
    const auto plaintext = open_des_container(*container, password);
    if (!plaintext) {
        return {};
    }
    const std::size_t plaintext_size = plaintext->size();
    container->erase(container->begin(), container->begin() + length_field);
    container->resize(plaintext_size);
    return std::move(*container);
}

Bytes crypt_rc4(ByteView data, ByteView password) {
    if (data.empty() || data.size() > max_rc4_length) {
        return {};
    }
    auto buffer = working_copy(data, data.size());
    if (!buffer) {
        return {};
    }
    rc4_crypt(*buffer, password);
    return std::move(*buffer);
}

} // namespace

Bytes encrypt_data(ByteView data, ByteView password, std::optional<CipherAlgorithm> algorithm) {
    return selects_rc4(algorithm) ? crypt_rc4(data, password) : encrypt_des(data, password);
}

Bytes decrypt_data(ByteView data, ByteView password, std::optional<CipherAlgorithm> algorithm) {
    return selects_rc4(algorithm) ? crypt_rc4(data, password) : decrypt_des(data, password);
}

DesKey fold_des_key(ByteView password) {
    DesKey key {};
    for (std::size_t k = 0; k < password.size(); ++k) {
        key[k % key.size()] ^= password[k];
    }
    return key;
}

namespace {
// Long buffers go through the bitsliced path; the table path takes what it leaves. One key
// schedule serves both.
void des_ecb_with(std::span<std::uint8_t> buffer, const DesSubkeys& subkeys, DesDirection direction) {
    std::size_t done = 0;
    if (buffer.size() >= des_portable_pass_bytes) {
        done = des_ecb_bitsliced(buffer, subkeys, direction);
    }
    des_ecb_table(buffer.subspan(done), subkeys, direction);
}
} // namespace

void des_ecb(std::span<std::uint8_t> buffer, const DesKey& key, DesDirection direction) {
    DesSubkeys subkeys = des_subkeys(key);
    des_ecb_with(buffer, subkeys, direction);
    wipe_secret_object(subkeys);
}

std::optional<std::size_t> des_container_size(std::size_t plaintext_size) {
    if (plaintext_size == 0 || plaintext_size > max_des_plaintext) {
        return std::nullopt;
    }
    return (plaintext_size + length_field + des_block - 1) / des_block * des_block;
}

void seal_des_container(std::span<std::uint8_t> container, std::size_t plaintext_size, ByteView password) {
    const auto size = des_container_size(plaintext_size);
    if (!size || container.size() != *size) {
        return;
    }
    store_des_length_field(container.first<length_field>(), plaintext_size);
    std::fill(container.begin() + static_cast<std::ptrdiff_t>(length_field + plaintext_size), container.end(),
        std::uint8_t { 0 });
    DesEcbCipher(password, DesDirection::encipher).apply(container);
}

void store_des_length_field(std::span<std::uint8_t, des_length_field_size> field, std::size_t plaintext_size) {
    const auto value = static_cast<std::uint32_t>(plaintext_size);
    for (std::size_t i = 0; i < field.size(); ++i) {
        field[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::optional<std::size_t> des_container_plaintext_size(
    std::span<const std::uint8_t, des_block_size> first_block, std::size_t container_size) {
    if (container_size == 0 || container_size % des_block != 0 || container_size > max_des_container) {
        return std::nullopt;
    }
    const std::int64_t c = load_length_field(first_block.data());
    const auto total = static_cast<std::int64_t>(container_size);
    // The fill after the c plaintext bytes must be 0 to 7 bytes long.
    if (c <= 0 || c > total - 4 || total >= c + 12) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(c);
}

std::optional<std::size_t> des_container_size_from_first_block(
    std::span<const std::uint8_t, des_block_size> first_block) {
    const std::int32_t c = load_length_field(first_block.data());
    return c > 0 ? des_container_size(static_cast<std::size_t>(c)) : std::nullopt;
}

std::optional<std::size_t> open_des_container_start(
    std::span<const std::uint8_t, des_block_size> first_block, std::size_t container_size, ByteView password) {
    std::array<std::uint8_t, des_block> block {};
    std::copy(first_block.begin(), first_block.end(), block.begin());
    DesEcbCipher(password, DesDirection::decipher).apply(block);
    const auto plaintext_size = des_container_plaintext_size(block, container_size);
    wipe_secret(block);
    return plaintext_size;
}

std::optional<std::span<std::uint8_t>> open_des_container(std::span<std::uint8_t> container, ByteView password) {
    const std::size_t m = container.size();
    if (m == 0 || m % des_block != 0 || m > max_des_container) {
        return std::nullopt;
    }
    DesEcbCipher(password, DesDirection::decipher).apply(container);
    const auto c = des_container_plaintext_size(container.first<des_block>(), m);
    if (!c) {
        return std::nullopt;
    }
    return container.subspan(length_field, *c);
}

// memset, then a barrier that tells the compiler the memory is read afterwards, so the stores
// are never dropped as dead (what explicit_bzero does, on every system and compiler we build with).
void wipe_secret(std::span<std::uint8_t> secret) noexcept {
    if (secret.empty()) {
        return;
    }
    std::memset(secret.data(), 0, secret.size());
    __asm__ __volatile__("" : : "r"(secret.data()) : "memory");
}

DesEcbCipher::DesEcbCipher(ByteView password, DesDirection direction)
    : direction_(direction) {
    DesKey key = fold_des_key(password);
    subkeys_ = des_subkeys(key);
    wipe_secret_object(key);
}

DesEcbCipher::~DesEcbCipher() {
    wipe_secret_object(subkeys_);
}

void DesEcbCipher::apply(std::span<std::uint8_t> buffer) const {
    des_ecb_with(buffer, subkeys_, direction_);
}

} // namespace vaultrix
