// The password's code page 936 bytes against Windows' own table, on Linux and under wine alike:
// every user-defined character (Private Use Area) Windows maps, which glibc's CP936 refuses,
// gives Windows' bytes, alone and among other characters.
#include "jobs/password_bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vaultrix {
namespace {

struct Row {
    char32_t code_point = 0;
    Bytes bytes;
};

// The rows of jobs/tests/data/cp936_private_use.txt, made by WideCharToMultiByte(936).
std::vector<Row> windows_rows() {
    std::ifstream table(VAULTRIX_CP936_TABLE);
    std::vector<Row> rows;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        unsigned value = 0;
        Row row;
        fields >> std::hex >> value;
        row.code_point = value;
        while (fields >> value) {
            row.bytes.push_back(static_cast<std::uint8_t>(value));
        }
        rows.push_back(row);
    }
    return rows;
}

std::string utf8(char32_t c) {
    std::string text;
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
    return text;
}

std::string text_of(std::initializer_list<std::string> parts) {
    std::string text;
    for (const auto& part : parts) {
        text.append(part);
    }
    return text;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(CodePage936, EveryUserDefinedCharacterOfWindowsTableGivesItsBytes) {
    const auto rows = windows_rows();
    ASSERT_EQ(rows.size(), 2150u) << VAULTRIX_CP936_TABLE;
    for (const auto& row : rows) {
        EXPECT_EQ(password_bytes(utf8(row.code_point)), row.bytes) << std::hex << static_cast<unsigned>(row.code_point);
    }
}

TEST(CodePage936, UserDefinedCharactersMixWithTheRest) {
    const Bytes middle = { 0xD6, 0xD0 }; // 中
    EXPECT_EQ(password_bytes(text_of({ "a", utf8(0xE000), "中", utf8(0xF8F5), utf8(0xE864) })),
        joined({ { 'a', 0xAA, 0xA1 }, middle, { 0xFF, 0xFE, 0xA0 } }));
    EXPECT_EQ(password_bytes(text_of({ utf8(0xE4C6), utf8(0xE4C6 + 0x3F) })),
        Bytes({ 0xA1, 0x40, 0xA1, 0x80 })); // 7F left out
    for (const char32_t unmapped : { 0xE865, 0xF8F4, 0xF8FF, 0xE000 - 1 }) {
        EXPECT_EQ(password_bytes(text_of({ "a", utf8(unmapped) })), std::nullopt)
            << std::hex << static_cast<unsigned>(unmapped);
    }
    EXPECT_EQ(password_bytes(utf8(0xE000).substr(0, 2)), std::nullopt); // a cut sequence
    EXPECT_EQ(password_bytes("\xEE\x80"), std::nullopt);
    EXPECT_EQ(password_bytes("\xEE\x80\x41"), std::nullopt); // no continuation byte
}

} // namespace
} // namespace vaultrix
