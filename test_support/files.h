// Reading, writing and making the contents of test files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vaultrix::test_support {

using ByteVector = std::vector<std::uint8_t>;

// The whole file; empty when it cannot be read.
inline ByteVector read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void write_bytes(const std::filesystem::path& path, const ByteVector& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline ByteVector bytes_of(std::string_view text) {
    return { text.begin(), text.end() };
}

// Deterministic, varied contents of `size` bytes, in lines of 8: bytes of every value, but not
// as evenly spread as a cipher's output, which decryption refuses as the sign of a wrong password.
inline ByteVector sample_data(std::size_t size, std::uint32_t seed = 1) {
    ByteVector data(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        data[i] = i % 8 == 7 ? std::uint8_t { '\n' } : static_cast<std::uint8_t>(state >> 24);
    }
    return data;
}

// The names in a folder, sorted.
inline std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vaultrix::test_support
