#include "test_support.h"

namespace vaultrix::test {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

Bytes from_hex(std::string_view hex) {
    Bytes bytes;
    int high = -1;
    for (char c : hex) {
        const int digit = hex_digit(c);
        if (digit < 0) {
            continue;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    return bytes;
}

Bytes random_bytes(std::mt19937_64& random, std::size_t size) {
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

std::uint8_t reverse_bits(std::uint8_t byte) {
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((byte >> bit) & 1) {
            reversed = static_cast<std::uint8_t>(reversed | (1 << (7 - bit)));
        }
    }
    return reversed;
}

DesKey mirrored(const DesKey& key) {
    DesKey result {};
    for (std::size_t i = 0; i < key.size(); ++i) {
        result[i] = reverse_bits(key[i]);
    }
    return result;
}

} // namespace vaultrix::test
