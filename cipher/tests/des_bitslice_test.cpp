// The bitsliced DES paths against the table path and against OpenSSL's libcrypto.
#include "cipher/des_bitslice.h"
#include "cipher/des_bitslice_sboxes.h"
#include "cipher/des_key_schedule.h"
#include "cipher/des_standard_tables.h"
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

// The S-boxes as published, as the table path uses them (which the vectors and OpenSSL check).
using des_standard::s_boxes;

// All 64 inputs of every S-box at once: bit x of input slice i is bit i+1 of input x.
TEST(DesBitsliceSboxes, CircuitsGiveThePublishedTables) {
    std::uint64_t inputs[6] = {};
    for (unsigned x = 0; x < 64; ++x) {
        for (unsigned i = 0; i < 6; ++i) {
            inputs[i] |= std::uint64_t { (x >> (5 - i)) & 1u } << x;
        }
    }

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
            for (unsigned k = 0; k < 4; ++k) {
                value |= static_cast<unsigned>((out[k] >> x) & 1u) << (3 - k);
            }
            EXPECT_EQ(value, s_boxes[box][row][column]) << "S-box " << box + 1 << ", input " << x;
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
    if (des_bitslice_avx2_supported()) {
        paths.push_back({ "avx2", des_ecb_bitsliced_avx2 });
    }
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
    for (std::size_t n = 0; n <= 600; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t base : { 2048u, 2048u + 512u, 3 * 2048u + 3 * 512u }) {
        for (std::size_t n = base - 9; n <= base + 9; ++n) {
            lengths.push_back(n);
        }
    }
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
                for (const DesPath& path : paths) {
                    ASSERT_EQ(run_path(path, input, key, direction), expected) << path.name << ", length " << n;
                }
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
    if (!VAULTRIX_STACK_SEARCH) {
        GTEST_SKIP() << "locals are not on the stack under the address sanitizer";
    }
    std::mt19937_64 random(77);
    const DesKey key = fold_des_key(test_passwords()[1]);
    for (const DesPath& path : bitsliced_paths()) {
        Bytes buffer = test::random_bytes(random, 4 * des_avx2_pass_bytes);
        if (path.front(buffer, des_subkeys(key), DesDirection::encipher) == 0) {
            continue; // a path this CPU does not have
        }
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
                Bytes expected = test::reference_des_ecb(ByteView(data).first(whole), test::mirrored(key), direction);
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
            const Bytes expected = test::reference_des_ecb(data, test::mirrored(key), direction);
            for (const DesPath& path : bitsliced_paths()) {
                SCOPED_TRACE(path.name + ", " + direction_name(direction) + ", size " + std::to_string(size));
                EXPECT_EQ(run_path(path, data, key, direction), expected);
            }
        }
    }
}

} // namespace
} // namespace vaultrix
