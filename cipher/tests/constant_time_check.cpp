// Runs one DES path under valgrind's memcheck with the password, the key and the data marked
// undefined, as ctgrind does: memcheck then reports every branch and every memory index that
// depends on them. The paths documented as constant-time must draw no report; the table path,
// documented as not constant-time, must draw reports (which shows the check can see them).
//   constant_time_check key-schedule|bitsliced-portable|bitsliced-avx2|table
// Nothing here branches on a result: results are marked defined before they are looked at.
#include "cipher/des_bitslice.h"
#include "cipher/des_key_schedule.h"
#include "cipher/des_table.h"
#include "cipher/password_cipher.h"

#include <valgrind/memcheck.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using vaultrix::DesDirection;
using vaultrix::DesKey;
using vaultrix::DesSubkeys;

template <typename Object> void mark_secret(Object& object) {
    VALGRIND_MAKE_MEM_UNDEFINED(&object, sizeof object);
}

template <typename Object> void mark_public(Object& object) {
    VALGRIND_MAKE_MEM_DEFINED(&object, sizeof object);
}

// Varied bytes, marked undefined once written.
std::vector<std::uint8_t> secret_data(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t seed = 12345;
    for (auto& byte : data) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    VALGRIND_MAKE_MEM_UNDEFINED(data.data(), data.size());
    return data;
}

// Subkeys made from a public key, then marked undefined: a fault of the key schedule shows in
// its own check, not in the ciphers'.
DesSubkeys secret_subkeys() {
    const DesKey key { 0x13, 0x34, 0x57, 0x79, 0x9b, 0xbc, 0xdf, 0xf1 };
    auto subkeys = vaultrix::des_subkeys(key);
    mark_secret(subkeys);
    return subkeys;
}

// The password folded into a key, and the key's subkeys.
void key_schedule() {
    auto password = secret_data(13);
    auto key = vaultrix::fold_des_key(password);
    auto subkeys = vaultrix::des_subkeys(key);
    mark_public(subkeys);
}

void bitsliced_portable() {
    const auto subkeys = secret_subkeys();
    for (const auto direction : { DesDirection::encipher, DesDirection::decipher }) {
        auto data = secret_data(2 * vaultrix::des_portable_pass_bytes);
        auto done = vaultrix::des_ecb_bitsliced_portable(data, subkeys, direction);
        mark_public(done);
    }
}

// False when this CPU (as valgrind presents it) has no AVX2 path to check.
bool bitsliced_avx2() {
    if (!vaultrix::des_bitslice_avx2_supported()) {
        return false;
    }
    const auto subkeys = secret_subkeys();
    for (const auto direction : { DesDirection::encipher, DesDirection::decipher }) {
        auto data = secret_data(2 * vaultrix::des_avx2_pass_bytes);
        auto done = vaultrix::des_ecb_bitsliced_avx2(data, subkeys, direction);
        mark_public(done);
    }
    return true;
}

void table() {
    const auto subkeys = secret_subkeys();
    auto data = secret_data(64);
    vaultrix::des_ecb_table(data, subkeys, DesDirection::encipher);
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (RUNNING_ON_VALGRIND == 0) {
        std::fputs("constant_time_check: run it under valgrind --tool=memcheck\n", stderr);
        return 2;
    }
    if (mode == "key-schedule") {
        key_schedule();
    } else if (mode == "bitsliced-portable") {
        bitsliced_portable();
    } else if (mode == "bitsliced-avx2") {
        if (!bitsliced_avx2()) {
            std::puts("no AVX2 on this CPU: nothing to check");
            return 77; // skipped
        }
    } else if (mode == "table") {
        table();
    } else {
        std::fputs("usage: constant_time_check key-schedule|bitsliced-portable|bitsliced-avx2|table\n", stderr);
        return 2;
    }
    return 0;
}
