// The bitsliced DES paths against the table path and against OpenSSL's libcrypto.
#include "cipher/des_bitslice.h"
#include "cipher/des_bitslice_sboxes.h"
#include "cipher/des_key_schedule.h"
#include "cipher/des_table.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vaultrix {
namespace {

// The S-boxes as published: row from input bits 1 and 6, column from bits 2 to 5.
constexpr std::uint8_t published_sboxes[8][4][16] = {
    { { 14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7 },
        { 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8 },
        { 4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0 },
        { 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13 } },
    { { 15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10 },
        { 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5 },
        { 0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15 },
        { 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9 } },
    { { 10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8 },
        { 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1 },
        { 13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7 },
        { 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12 } },
    { { 7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15 },
        { 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9 },
        { 10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4 },
        { 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14 } },
    { { 2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9 },
        { 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6 },
        { 4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14 },
        { 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3 } },
    { { 12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11 },
        { 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8 },
        { 9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6 },
        { 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13 } },
    { { 4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1 },
        { 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6 },
        { 1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2 },
        { 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12 } },
    { { 13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7 },
        { 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2 },
        { 7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8 },
        { 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11 } },
};

// All 64 inputs of every S-box at once: bit x of input slice i is bit i+1 of input x.
TEST(DesBitsliceSboxes, CircuitsGiveThePublishedTables) {
    std::uint64_t inputs[6] = {};
    for (unsigned x = 0; x < 64; ++x)
        for (unsigned i = 0; i < 6; ++i)
            inputs[i] |= std::uint64_t { (x >> (5 - i)) & 1u } << x;

    using Circuit = void (*)(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
        std::uint64_t&, std::uint64_t&, std::uint64_t&, std::uint64_t&);
    const Circuit circuits[8] = { des_bitslice::sbox1<std::uint64_t>, des_bitslice::sbox2<std::uint64_t>,
        des_bitslice::sbox3<std::uint64_t>, des_bitslice::sbox4<std::uint64_t>, des_bitslice::sbox5<std::uint64_t>,
        des_bitslice::sbox6<std::uint64_t>, des_bitslice::sbox7<std::uint64_t>, des_bitslice::sbox8<std::uint64_t> };

    for (int box = 0; box < 8; ++box) {
        std::uint64_t out[4] = {};
        circuits[box](inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], inputs[5], out[0], out[1], out[2], out[3]);
        for (unsigned x = 0; x < 64; ++x) {
            const unsigned row = ((x >> 4) & 2u) | (x & 1u);
            const unsigned column = (x >> 1) & 15u;
            unsigned value = 0;
            for (unsigned k = 0; k < 4; ++k)
                value |= static_cast<unsigned>((out[k] >> x) & 1u) << (3 - k);
            EXPECT_EQ(value, published_sboxes[box][row][column]) << "S-box " << box + 1 << ", input " << x;
        }
    }
}

// One way of running DES-ECB over a whole buffer: a bitsliced path on the front, the table
// path on whatever that path leaves.
struct DesPath {
    std::string name;
    std::function<std::size_t(std::span<std::uint8_t>, const DesSubkeys&, DesDirection)> front;
};

std::vector<DesPath> bitsliced_paths() {
    std::vector<DesPath> paths = {
        { "portable", des_ecb_bitsliced_portable },
        { "dispatched", des_ecb_bitsliced },
    };
    if (des_bitslice_avx2_supported())
        paths.push_back({ "avx2", des_ecb_bitsliced_avx2 });
    return paths;
}

Bytes run_path(const DesPath& path, Bytes buffer, const DesKey& key, DesDirection direction) {
    const std::size_t done = path.front(buffer, des_subkeys(key), direction);
    EXPECT_EQ(done % 8, 0u);
    des_ecb_table(std::span(buffer).subspan(done), key, direction);
    return buffer;
}

Bytes table_path(Bytes buffer, const DesKey& key, DesDirection direction) {
    des_ecb_table(buffer, key, direction);
    return buffer;
}

std::vector<Bytes> test_passwords() {
    std::mt19937_64 random(5);
    return {
        {},
        { 'p', 'a', 's', 's', 'w', 'o', 'r', 'd' },
        test::from_hex("d6d0 cec4 c3dc c2eb"), // "中文密码" in CP936
        test::from_hex("80ff 7f01 fe02 aa55 c3"),
        test::random_bytes(random, 300),
    };
}

constexpr DesDirection directions[] = { DesDirection::encipher, DesDirection::decipher };

std::string direction_name(DesDirection direction) {
    return direction == DesDirection::encipher ? "encipher" : "decipher";
}

// Every length up to 600 (one portable pass and then some), and lengths around the ends of
// AVX2 passes, the portable passes behind them and the table-path tail.
std::vector<std::size_t> test_lengths() {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 600; ++n)
        lengths.push_back(n);
    for (std::size_t base : { 2048u, 2048u + 512u, 3 * 2048u + 3 * 512u })
        for (std::size_t n = base - 9; n <= base + 9; ++n)
            lengths.push_back(n);
    return lengths;
}

TEST(DesBitslice, EveryLengthMatchesTheTablePath) {
    std::mt19937_64 random(56);
    const auto lengths = test_lengths();
    const Bytes data = test::random_bytes(random, lengths.back());
    const auto paths = bitsliced_paths();
    const auto passwords = test_passwords();
    for (const Bytes& password : { passwords[0], passwords[2], passwords[4] }) {
        const DesKey key = fold_des_key(password);
        for (DesDirection direction : directions) {
            SCOPED_TRACE(direction_name(direction) + ", password length " + std::to_string(password.size()));
            for (std::size_t n : lengths) {
                const Bytes input(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
                const Bytes expected = table_path(input, key, direction);
                for (const DesPath& path : paths)
                    ASSERT_EQ(run_path(path, input, key, direction), expected) << path.name << ", length " << n;
            }
        }
    }
}

// Deciphering, the kernel's last batch ends in its locals as plaintext; they are wiped before it
// returns. The stack a later call gets is searched for that plaintext. An address sanitizer
// moves locals off the stack, so the search means nothing there.
#if defined(__SANITIZE_ADDRESS__)
#define VAULTRIX_STACK_SEARCH 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VAULTRIX_STACK_SEARCH 0
#endif
#endif
#ifndef VAULTRIX_STACK_SEARCH
#define VAULTRIX_STACK_SEARCH 1
#endif

[[gnu::noinline]] void decipher_with(const DesPath& path, std::span<std::uint8_t> buffer, const DesSubkeys& subkeys) {
    path.front(buffer, subkeys, DesDirection::decipher);
}

// Whether the 64 KiB of stack that a call made from the caller's frame gets hold `piece`.
[[gnu::noinline]] bool stack_below_holds(ByteView piece) {
    std::array<std::uint8_t, 64 << 10> probe;
    __asm__ __volatile__("" : : "r"(probe.data()) : "memory"); // the search reads what is there
    return std::search(probe.begin(), probe.end(), piece.begin(), piece.end()) != probe.end();
}

TEST(DesBitslice, NoPlaintextIsLeftOnTheStack) {
    if (!VAULTRIX_STACK_SEARCH)
        GTEST_SKIP() << "locals are not on the stack under the address sanitizer";
    std::mt19937_64 random(77);
    const DesKey key = fold_des_key(test_passwords()[1]);
    for (const DesPath& path : bitsliced_paths()) {
        Bytes buffer = test::random_bytes(random, 4 * des_avx2_pass_bytes);
        if (path.front(buffer, des_subkeys(key), DesDirection::encipher) == 0)
            continue; // a path this CPU does not have
        decipher_with(path, buffer, des_subkeys(key));
        // The last 64 bytes, plaintext now, were in the last batch.
        EXPECT_FALSE(stack_below_holds(ByteView(buffer).last(64))) << path.name;
    }
}

TEST(DesBitslice, DesEcbMatchesOpenSslAndLeavesTheTailAlone) {
    std::mt19937_64 random(64);
    const auto lengths = test_lengths();
    const Bytes data = test::random_bytes(random, lengths.back());
    for (const Bytes& password : test_passwords()) {
        const DesKey key = fold_des_key(password);
        for (DesDirection direction : directions) {
            SCOPED_TRACE(direction_name(direction) + ", password length " + std::to_string(password.size()));
            for (std::size_t n : lengths) {
                Bytes buffer(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
                des_ecb(buffer, key, direction);

                const std::size_t whole = n / 8 * 8;
                Bytes expected = test::openssl_des_ecb(ByteView(data).first(whole), test::mirrored(key), direction);
                expected.insert(expected.end(), data.begin() + static_cast<std::ptrdiff_t>(whole),
                    data.begin() + static_cast<std::ptrdiff_t>(n));
                ASSERT_EQ(buffer, expected) << "length " << n;
            }
        }
    }
}

TEST(DesBitslice, LargeRandomBuffersMatchOpenSsl) {
    std::mt19937_64 random(1977);
    const auto passwords = test_passwords();
    for (std::size_t round = 0; round < 3; ++round) {
        // About 2 MiB: many AVX2 passes, then portable passes, then a table-path tail.
        const std::size_t size = (2u << 20) + 512 * (random() % 4) + 8 * (random() % 64);
        const Bytes data = test::random_bytes(random, size);
        const Bytes& password = passwords[2 + round];
        const DesKey key = fold_des_key(password);
        for (DesDirection direction : directions) {
            const Bytes expected = test::openssl_des_ecb(data, test::mirrored(key), direction);
            for (const DesPath& path : bitsliced_paths()) {
                SCOPED_TRACE(path.name + ", " + direction_name(direction) + ", size " + std::to_string(size));
                EXPECT_EQ(run_path(path, data, key, direction), expected);
            }
        }
    }
}

} // namespace
} // namespace vaultrix
