#include "cipher/des_key_schedule.h"
#include "cipher/password_cipher.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vaultrix {
namespace {

using test::from_hex;
using test::mirrored;

DesKey des_key_from_hex(std::string_view hex) {
    const Bytes bytes = from_hex(hex);
    DesKey key {};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

struct DesVector {
    std::string_view key; // as published, in the standard's bit order
    std::string_view plain;
    std::string_view cipher;
};

// FIPS 81 Appendix B (ECB example); NIST SP 800-17 known-answer tests (variable plaintext,
// variable key, permutation and S-box tables); and the widely reproduced worked example with
// key 133457799BBCDFF1.
constexpr DesVector published_vectors[] = {
    { "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815" },
    { "0101010101010101", "8000000000000000", "95F8A5E5DD31D900" },
    { "0101010101010101", "4000000000000000", "DD7F121CA5015619" },
    { "0101010101010101", "0000000000000001", "166B40B44ABA4BD6" },
    { "8001010101010101", "0000000000000000", "95A8D72813DAA94D" },
    { "4001010101010101", "0000000000000000", "0EEC1487DD8C26D5" },
    { "1046913489980131", "0000000000000000", "88D55E54F54C97B4" },
    { "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B" },
    { "0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271" },
    { "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405" },
};

// A published key byte b is our folded-key byte reverse_bits(b).
TEST(DesEcb, MatchesPublishedVectorsUnderMirroredKey) {
    for (const auto& vector : published_vectors) {
        SCOPED_TRACE(std::string(vector.key) + " / " + std::string(vector.plain));
        const DesKey key = mirrored(des_key_from_hex(vector.key));
        Bytes block = from_hex(vector.plain);
        des_ecb(block, key, DesDirection::encipher);
        EXPECT_EQ(block, from_hex(vector.cipher));
        des_ecb(block, key, DesDirection::decipher);
        EXPECT_EQ(block, from_hex(vector.plain));
    }
}

TEST(DesEcb, EnciphersEveryBlockIndependentlyAndLeavesPartialTailAlone) {
    const DesKey key = mirrored(des_key_from_hex("133457799BBCDFF1"));
    Bytes buffer = from_hex("0123456789ABCDEF 0123456789ABCDEF 4E6F772069732074 A1B2C3");
    des_ecb(buffer, key, DesDirection::encipher);
    const Bytes block = from_hex("85E813540F0AB405");
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 8), block);
    EXPECT_EQ(Bytes(buffer.begin() + 8, buffer.begin() + 16), block);
    EXPECT_EQ(Bytes(buffer.end() - 3, buffer.end()), from_hex("A1B2C3"));

    Bytes short_buffer = from_hex("01234567");
    des_ecb(short_buffer, key, DesDirection::encipher);
    EXPECT_EQ(short_buffer, from_hex("01234567"));
}

// The worked example's subkeys K1, K2 and K16 for key 133457799BBCDFF1.
TEST(DesKeySchedule, GivesStandardSubkeysInStandardBitOrder) {
    const auto subkeys = des_subkeys(mirrored(des_key_from_hex("133457799BBCDFF1")));
    EXPECT_EQ(subkeys[0], 0x1B02EFFC7072u);
    EXPECT_EQ(subkeys[1], 0x79AED9DBC9E5u);
    EXPECT_EQ(subkeys[15], 0xCB3D8B0E17F5u);
}

TEST(FoldDesKey, XorsEachPasswordByteIntoItsPosition) {
    EXPECT_EQ(fold_des_key({}), DesKey {});
    const Bytes password = from_hex("01 02 03 04 05 06 07 08 10 20 30");
    EXPECT_EQ(fold_des_key(password), (DesKey { 0x11, 0x22, 0x33, 0x04, 0x05, 0x06, 0x07, 0x08 }));
}

TEST(FoldDesKey, SixteenEqualBytesAppendedCancel) {
    const Bytes password = { 's', 'e', 'c', 'r', 'e', 't' };
    for (std::uint8_t appended : { std::uint8_t { 'x' }, std::uint8_t { 0xd6 } }) {
        Bytes longer = password;
        longer.insert(longer.end(), 16, appended);
        EXPECT_EQ(fold_des_key(longer), fold_des_key(password));
        const Bytes data = { 'h', 'e', 'l', 'l', 'o' };
        EXPECT_EQ(encrypt_data(data, longer), encrypt_data(data, password));
        EXPECT_NE(encrypt_data(data, longer, rc4_algorithm), encrypt_data(data, password, rc4_algorithm));
    }
}

// The 0x80 bit of each key byte is the standard's parity bit and is never read, while the
// 0x01 bit is part of the key.
TEST(DesEcb, IgnoresMostSignificantBitOfKeyBytes) {
    const Bytes plain = from_hex("0123456789ABCDEF FEDCBA9876543210");
    const DesKey key = { 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0 };
    Bytes reference = plain;
    des_ecb(reference, key, DesDirection::encipher);
    for (std::size_t position = 0; position < key.size(); ++position) {
        DesKey flipped = key;
        flipped[position] ^= 0x80;
        Bytes buffer = plain;
        des_ecb(buffer, flipped, DesDirection::encipher);
        EXPECT_EQ(buffer, reference) << "0x80 of byte " << position;
        flipped[position] ^= 0x81;
        buffer = plain;
        des_ecb(buffer, flipped, DesDirection::encipher);
        EXPECT_NE(buffer, reference) << "0x01 of byte " << position;
    }
    // Passwords that fold to keys differing only in those bits are interchangeable.
    const Bytes data = { 'd', 'a', 't', 'a' };
    EXPECT_EQ(encrypt_data(data, Bytes { 'A', 'B' }), encrypt_data(data, Bytes { 'A' | 0x80, 'B' }));
}

} // namespace
} // namespace vaultrix
