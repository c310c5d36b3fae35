#include "cipher/password_cipher.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <string>

namespace vaultrix {
namespace {

const Bytes password = { 'p', 'a', 's', 's', 'w', 'o', 'r', 'd' };

Bytes filled(std::size_t size, std::uint8_t value = 0x5a) {
    return Bytes(size, value);
}

TEST(DesContainer, LengthIsLengthFieldPlusDataRoundedUpToBlocks) {
    struct Case {
        std::size_t plaintext;
        std::size_t container;
    };
    for (const Case& c : { Case { 1, 8 }, Case { 4, 8 }, Case { 5, 16 }, Case { 12, 16 }, Case { 13, 24 } }) {
        EXPECT_EQ(encrypt_data(filled(c.plaintext), password).size(), c.container) << c.plaintext;
        EXPECT_EQ(des_container_size(c.plaintext), c.container) << c.plaintext;
    }
    EXPECT_EQ(des_container_size(0), std::nullopt);
    EXPECT_EQ(des_container_size(max_des_plaintext), 2'147'483'640u);
    EXPECT_EQ(des_container_size(max_des_plaintext + 1), std::nullopt);
}

// Containers made by hand: a plaintext block sequence with a chosen length field and fill,
// enciphered under the password's key, then given to decrypt_data.
Bytes hand_made_container(std::int32_t length_field, const Bytes& body) {
    Bytes container(4);
    const auto field = static_cast<std::uint32_t>(length_field);
    for (int i = 0; i < 4; ++i) {
        container[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(field >> (8 * i));
    }
    container.insert(container.end(), body.begin(), body.end());
    des_ecb(container, fold_des_key(password), DesDirection::encipher);
    return container;
}

TEST(DesContainer, DecipheringChecksTheLengthField) {
    const Bytes body = { 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l' };
    struct Case {
        const char* what;
        std::int32_t length_field;
        std::size_t expected_size; // 0: rejected
        std::size_t container = 16;
    };
    const Case cases[] = {
        // Eight bytes leave room for a length of 0 within the fill rule: only c > 0 rejects it.
        { "length zero", 0, 0, 8 },
        { "length zero, eight fill bytes", 0, 0 },
        { "negative length", -1, 0 },
        { "most negative length", INT32_MIN, 0 },
        { "longer than the container", 13, 0 },
        { "far too long", INT32_MAX, 0 },
        { "eight fill bytes", 4, 0 },
        { "eleven fill bytes", 1, 0 },
        { "seven fill bytes, nonzero", 5, 5 },
        { "no fill", 12, 12 },
        { "no fill, one block", 4, 4, 8 },
    };
    for (const Case& c : cases) {
        const Bytes container_body(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(c.container - 4));
        Bytes container = hand_made_container(c.length_field, container_body);
        ASSERT_EQ(container.size(), c.container) << c.what;
        const Bytes plain = decrypt_data(container, password);
        EXPECT_EQ(plain, Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(c.expected_size))) << c.what;
        // A container is accepted at exactly the size its length field gives, the size a reader
        // of a stream takes from the first block alone.
        Bytes first(container.begin(), container.begin() + 8);
        des_ecb(first, fold_des_key(password), DesDirection::decipher);
        EXPECT_EQ(des_container_size_from_first_block(std::span<const std::uint8_t, 8>(first.data(), 8)) == c.container,
            c.expected_size != 0)
            << c.what;
        // The first block alone, still enciphered, gives the answer the whole container gives.
        EXPECT_EQ(open_des_container_start(std::span<const std::uint8_t, 8>(container.data(), 8), c.container, password)
                      .value_or(0),
            c.expected_size)
            << c.what;
        // An empty plaintext and a rejection look alike from decrypt_data; the job tells them apart.
        EXPECT_EQ(open_des_container(container, password).has_value(), c.expected_size != 0) << c.what;
    }
}

TEST(DesContainer, RejectsInputsThatAreNoWholeBlocks) {
    Bytes container = encrypt_data(filled(20), password);
    ASSERT_EQ(container.size(), 24u);
    for (std::size_t size : { 1u, 7u, 9u, 23u }) {
        EXPECT_TRUE(decrypt_data(ByteView(container).first(size), password).empty()) << size;
        const Bytes before(container.begin(), container.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(open_des_container(std::span(container).first(size), password), std::nullopt) << size;
        EXPECT_EQ(Bytes(container.begin(), container.begin() + static_cast<std::ptrdiff_t>(size)), before)
            << "deciphered anyway: " << size;
    }
}

TEST(DesContainer, WrongPasswordIsRejected) {
    const Bytes container = encrypt_data(filled(1000), password);
    const Bytes wrong = { 'w', 'r', 'o', 'n', 'g' };
    EXPECT_TRUE(decrypt_data(container, wrong).empty());
    // From the first block alone too, and at any size but the container's own.
    const std::span<const std::uint8_t, 8> first(container.data(), 8);
    EXPECT_EQ(open_des_container_start(first, container.size(), password), 1000u);
    EXPECT_EQ(open_des_container_start(first, container.size(), wrong), std::nullopt);
    EXPECT_EQ(open_des_container_start(first, container.size() + 8, password), std::nullopt);
    EXPECT_EQ(open_des_container_start(first, container.size() - 8, password), std::nullopt);
}

TEST(PasswordCipher, EmptyDataGivesEmptyResult) {
    for (std::optional<CipherAlgorithm> algorithm :
        { std::optional<CipherAlgorithm> {}, std::optional { des_algorithm }, std::optional { rc4_algorithm } }) {
        EXPECT_TRUE(encrypt_data({}, password, algorithm).empty());
        EXPECT_TRUE(decrypt_data({}, password, algorithm).empty());
    }
}

TEST(PasswordCipher, RoundTripsEveryLengthPasswordAndAlgorithm) {
    std::mt19937_64 random(2024);
    const Bytes passwords[]
        = { {}, { 'k' }, { 0xd6, 0xd0, 0xce, 0xc4, 0xc3, 0xdc, 0xc2, 0xeb }, test::random_bytes(random, 300) };
    for (const Bytes& key : passwords) {
        for (CipherAlgorithm algorithm : { 0, 1, 2, 3, -1 }) {
            for (std::size_t size = 1; size <= 40; ++size) {
                const Bytes data = test::random_bytes(random, size);
                const Bytes sealed = encrypt_data(data, key, algorithm);
                EXPECT_NE(sealed, data);
                EXPECT_EQ(decrypt_data(sealed, key, algorithm), data)
                    << "password length " << key.size() << ", algorithm " << algorithm << ", size " << size;
            }
        }
    }
}

TEST(PasswordCipher, OnlyAlgorithmTwoSelectsRc4) {
    const Bytes data = filled(10);
    const Bytes des = encrypt_data(data, password);
    ASSERT_EQ(des.size(), 16u);
    for (CipherAlgorithm algorithm : { 0, 1, 3, -1, INT32_MIN, INT32_MAX }) {
        EXPECT_EQ(encrypt_data(data, password, algorithm), des) << algorithm;
    }

    const Bytes rc4 = encrypt_data(data, password, 2);
    EXPECT_EQ(rc4.size(), data.size());
    EXPECT_EQ(decrypt_data(data, password, 2), rc4);
    // A DES container read as RC4 comes back at its own length, without complaint.
    EXPECT_EQ(decrypt_data(des, password, 2).size(), des.size());
}

TEST(PasswordCipher, InPlaceFormsAgreeWithCopyingForms) {
    std::mt19937_64 random(99);
    for (std::size_t size : { 1u, 4u, 5u, 12u, 13u, 1000u }) {
        const Bytes data = test::random_bytes(random, size);
        Bytes container(*des_container_size(size), 0xee); // the fill must be written, not assumed
        std::copy(data.begin(), data.end(), container.begin() + 4);
        seal_des_container(container, size, password);
        EXPECT_EQ(container, encrypt_data(data, password)) << size;

        const auto opened = open_des_container(container, password);
        ASSERT_TRUE(opened) << size;
        EXPECT_EQ(opened->data(), container.data() + 4);
        EXPECT_EQ(Bytes(opened->begin(), opened->end()), data) << size;
    }
}

TEST(PasswordCipher, SealLeavesAContainerOfTheWrongSizeAlone) {
    Bytes container(16, 0x11);
    seal_des_container(container, 20, password);
    seal_des_container(container, 0, password);
    EXPECT_EQ(container, Bytes(16, 0x11));
}

// Inputs beyond the signed 32-bit limits, backed by untouched, unreserved pages so no real
// memory is needed: the cipher must refuse them without reading.
class OversizedInput : public ::testing::Test {
protected:
    static constexpr std::size_t mapped = std::size_t { 1 } << 31;

    void SetUp() override {
        void* pages = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(pages, MAP_FAILED);
        base = static_cast<const std::uint8_t*>(pages);
    }
    void TearDown() override {
        if (base) {
            munmap(const_cast<std::uint8_t*>(base), mapped);
        }
    }
    ByteView first(std::size_t size) const { return { base, size }; }

    const std::uint8_t* base = nullptr;
};

TEST_F(OversizedInput, IsRefused) {
    EXPECT_TRUE(encrypt_data(first(max_des_plaintext + 1), password).empty());
    EXPECT_TRUE(decrypt_data(first(mapped), password).empty());
    EXPECT_TRUE(encrypt_data(first(mapped), password, rc4_algorithm).empty());
    EXPECT_TRUE(decrypt_data(first(mapped), password, rc4_algorithm).empty());
}

} // namespace
} // namespace vaultrix
