/*
 * Makes random names and recognises them again; both functions must agree on prefix, digit count
 * and suffix, or a name made here would not be recognised.
 */
#include "platform/hidden_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace vaultrix {

std::string random_temporary_name() {
    // Each thread seeds its own generator on its first call, so concurrent callers share no
    // generator state and need no lock.
    thread_local std::mt19937_64 random = [] {
        std::random_device seed;
        return std::mt19937_64((std::uint64_t { seed() } << 32) ^ seed());
    }();
    std::array<char, 40> name {};
    std::snprintf(name.data(), name.size(), ".vaultrix-%016llx.tmp", static_cast<unsigned long long>(random()));
    return name.data();
}

bool is_hidden_name(std::string_view name) {
    constexpr std::string_view prefix = ".vaultrix-";
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t digits = 16;
    if (name.size() != prefix.size() + digits + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    const auto hex = name.substr(prefix.size(), digits);
    // Capital A to F are refused, as %016llx writes small letters only.
    return std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace vaultrix
