#include "cipher/password_cipher.h"

#include <array>

namespace vaultrix {

void rc4_crypt(std::span<std::uint8_t> buffer, ByteView password)
{
    std::array<std::uint8_t, 256> s{};
    for (std::size_t k = 0; k < s.size(); ++k)
        s[k] = static_cast<std::uint8_t>(k);
    std::uint8_t j = 0;
    if (!password.empty()) {
        for (std::size_t k = 0; k < s.size(); ++k) {
            j = static_cast<std::uint8_t>(j + s[k] + password[k % password.size()]);
            std::swap(s[k], s[j]);
        }
    }
    std::uint8_t i = 0;
    j = 0;
    for (std::uint8_t& byte : buffer) {
        i = static_cast<std::uint8_t>(i + 1);
        const std::uint8_t x = s[i];
        j = static_cast<std::uint8_t>(j + x);
        const std::uint8_t y = s[j];
        s[i] = y;
        s[j] = x;
        byte ^= s[static_cast<std::uint8_t>(x + y)];
    }
}

} // namespace vaultrix
