#include "cipher/password_cipher.h"
#include "cipher/rc4_stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vaultrix {
namespace {

using test::from_hex;

struct Rc4Vector {
    std::string_view key;
    std::size_t offset; // of the 16 keystream bytes below
    std::string_view keystream;
};

// RFC 6229, "Test Vectors for the Stream Cipher RC4", section 2.
constexpr Rc4Vector rfc6229_vectors[] = {
    { "0102030405", 0, "b2 39 63 05 f0 3d c0 27 cc c3 52 4a 0a 11 18 a8" },
    { "0102030405", 16, "69 82 94 4f 18 fc 82 d5 89 c4 03 a4 7a 0d 09 19" },
    { "0102030405", 240, "28 cb 11 32 c9 6c e2 86 42 1d ca ad b8 b6 9e ae" },
    { "0102030405", 4096, "ff 25 b5 89 95 99 67 07 e5 1f bd f0 8b 34 d8 75" },
    { "01020304050607", 0, "29 3f 02 d4 7f 37 c9 b6 33 f2 af 52 85 fe b4 6b" },
    { "0102030405060708", 0, "97 ab 8a 1b f0 af b9 61 32 f2 f6 72 58 da 15 a8" },
    { "0102030405060708090a0b0c0d0e0f10", 0, "9a c7 cc 9a 60 9d 1e f7 b2 93 28 99 cd e4 1b 97" },
    { "0102030405060708090a0b0c0d0e0f10", 16, "52 48 c4 95 90 14 12 6a 6e 8a 84 f1 1d 1a 9e 1c" },
    { "0102030405060708090a0b0c0d0e0f10", 240, "06 59 02 e4 b6 20 f6 cc 36 c8 58 9f 66 43 2f 2b" },
    { "ebb46227c6cc8b37641910833222772a", 0, "72 0c 94 b6 3e df 44 e1 31 d9 50 ca 21 1a 5a 30" },
};

TEST(Rc4Crypt, MatchesRfc6229Keystreams) {
    for (const auto& vector : rfc6229_vectors) {
        SCOPED_TRACE(std::string(vector.key) + " at " + std::to_string(vector.offset));
        Bytes stream(vector.offset + 16);
        rc4_crypt(stream, from_hex(vector.key));
        EXPECT_EQ(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(vector.offset), stream.end()),
            from_hex(vector.keystream));
    }
}

// The keystream of the identity permutation, generated as the published algorithm describes.
Bytes identity_keystream(std::size_t size) {
    std::array<std::uint8_t, 256> s {};
    for (std::size_t k = 0; k < s.size(); ++k) {
        s[k] = static_cast<std::uint8_t>(k);
    }
    Bytes stream(size);
    std::size_t i = 0;
    std::size_t j = 0;
    for (auto& byte : stream) {
        i = (i + 1) % 256;
        j = (j + s[i]) % 256;
        std::swap(s[i], s[j]);
        byte = s[(s[i] + s[j]) % 256];
    }
    return stream;
}

TEST(Rc4Crypt, EmptyPasswordRunsFromIdentityState) {
    Bytes stream(5000);
    rc4_crypt(stream, {});
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 4), from_hex("02 05 07 0d"));
    EXPECT_EQ(stream, identity_keystream(stream.size()));
}

TEST(Rc4Crypt, OnlyTheFirst256PasswordBytesMatter) {
    std::mt19937_64 random(5);
    Bytes key = test::random_bytes(random, 256);
    Bytes longer = key;
    longer.push_back(0x42);
    Bytes a(1000), b(1000);
    rc4_crypt(a, key);
    rc4_crypt(b, longer);
    EXPECT_EQ(a, b);
}

// x86-64 builds run an assembly block loop; the portable one must give the same stream.
TEST(Rc4Crypt, PortableBlockLoopGivesTheSameStream) {
    std::mt19937_64 random(11);
    for (std::size_t size : { 0u, 1u, 31u, 32u, 33u, 63u, 64u, 100u, 4096u, 10'007u }) {
        const Bytes key = test::random_bytes(random, 1 + random() % 40);
        const Bytes data = test::random_bytes(random, size);
        Bytes expected = data;
        rc4_crypt(expected, key);
        Bytes portable = data;
        Rc4State state = rc4_schedule(key);
        rc4_crypt_with(state, portable, rc4_crypt_blocks_portable);
        EXPECT_EQ(portable, expected) << size;
    }
}

} // namespace
} // namespace vaultrix
