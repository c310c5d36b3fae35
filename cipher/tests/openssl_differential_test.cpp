// Our cipher against OpenSSL's libcrypto over random lengths, passwords and data.
#include "cipher/des_table.h"
#include "cipher/password_cipher.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace vaultrix {
namespace {

// The container as the format defines it, built here independently of the cipher.
Bytes plain_container(const Bytes& data) {
    Bytes container((data.size() + 4 + 7) / 8 * 8, 0);
    for (std::size_t i = 0; i < 4; ++i) {
        container[i] = static_cast<std::uint8_t>(data.size() >> (8 * i));
    }
    std::copy(data.begin(), data.end(), container.begin() + 4);
    return container;
}

std::size_t random_length(std::mt19937_64& random) {
    // Mostly short inputs, where the container's edges are; some long ones.
    switch (random() % 4) {
    case 0:
        return 1 + random() % 16;
    case 1:
        return 1 + random() % 600;
    case 2:
        return 1 + random() % 5000;
    default:
        return 60'000 + random() % 70'000;
    }
}

TEST(OpenSslDifferential, DesContainerIsOpenSslEcbUnderMirroredFoldedKey) {
    std::mt19937_64 random(46);
    for (int round = 0; round < 200; ++round) {
        const Bytes password = test::random_bytes(random, random() % 40);
        const Bytes data = test::random_bytes(random, random_length(random));
        SCOPED_TRACE(
            "password length " + std::to_string(password.size()) + ", data length " + std::to_string(data.size()));
        const DesKey standard_key = test::mirrored(fold_des_key(password));

        const Bytes ours = encrypt_data(data, password);
        ASSERT_EQ(ours, test::reference_des_ecb(plain_container(data), standard_key, DesDirection::encipher));
        EXPECT_EQ(test::reference_des_ecb(ours, standard_key, DesDirection::decipher), plain_container(data));
        EXPECT_EQ(decrypt_data(ours, password), data);
    }
}

// des_ecb hands long buffers to the bitsliced path; the table path is checked here on its own,
// both directions, across its eight-block interleaving and single-block tail.
TEST(OpenSslDifferential, DesTablePathIsOpenSslEcb) {
    std::mt19937_64 random(56);
    for (int round = 0; round < 100; ++round) {
        const DesKey key = fold_des_key(test::random_bytes(random, 1 + random() % 20));
        const Bytes data = test::random_bytes(random, 8 * (random() % 300));
        for (DesDirection direction : { DesDirection::encipher, DesDirection::decipher }) {
            Bytes ours = data;
            des_ecb_table(ours, key, direction);
            ASSERT_EQ(ours, test::reference_des_ecb(data, test::mirrored(key), direction))
                << data.size() << " bytes, " << (direction == DesDirection::encipher ? "encipher" : "decipher");
        }
    }
}

TEST(OpenSslDifferential, Rc4IsOpenSslRc4KeyedByThePassword) {
    std::mt19937_64 random(4);
    for (int round = 0; round < 200; ++round) {
        const Bytes password = test::random_bytes(random, 1 + random() % 300);
        const Bytes data = test::random_bytes(random, random_length(random));
        SCOPED_TRACE(
            "password length " + std::to_string(password.size()) + ", data length " + std::to_string(data.size()));
        const Bytes expected = test::reference_rc4(data, password);
        ASSERT_EQ(encrypt_data(data, password, rc4_algorithm), expected);
        EXPECT_EQ(decrypt_data(data, password, rc4_algorithm), expected);
    }
}

// The ciphers held across buffers, fed in random pieces (whole blocks for DES), against OpenSSL
// over the whole.
TEST(OpenSslDifferential, PiecewiseCiphersEqualOpenSslOverTheWhole) {
    std::mt19937_64 random(77);
    const auto piece_size = [&](std::size_t left) {
        return std::min<std::size_t>(left, random() % 3 ? random() % 100 : random() % 9000);
    };
    for (int round = 0; round < 60; ++round) {
        const Bytes password = test::random_bytes(random, 1 + random() % 30);
        const Bytes data = test::random_bytes(random, 8 * (1 + random() % 20000));
        SCOPED_TRACE("round " + std::to_string(round));
        Bytes rc4 = data;
        Rc4Cipher rc4_cipher(password);
        for (std::size_t done = 0, piece = 0; done < rc4.size(); done += piece) {
            rc4_cipher.apply(std::span(rc4).subspan(done, piece = piece_size(rc4.size() - done)));
        }
        ASSERT_EQ(rc4, test::reference_rc4(data, password));

        for (const auto direction : { DesDirection::encipher, DesDirection::decipher }) {
            Bytes des = data;
            const DesEcbCipher des_cipher(password, direction);
            for (std::size_t done = 0, piece = 0; done < des.size(); done += piece) {
                des_cipher.apply(std::span(des).subspan(
                    done, piece = std::min(des.size() - done, piece_size(des.size() - done) / 8 * 8 + 8)));
            }
            ASSERT_EQ(des, test::reference_des_ecb(data, test::mirrored(fold_des_key(password)), direction));
        }
    }
}

} // namespace
} // namespace vaultrix
