// RC4 state and block loops (internal header; rc4_crypt in password_cipher.h is the interface).
#pragma once

#include "cipher/password_cipher.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vaultrix {

// The permutation S is held as 32-bit words: indexing with a word needs no zero-extension,
// which keeps the byte loop short.
struct Rc4State {
    std::array<std::uint32_t, 256> s;
    std::uint32_t i = 0;
    std::uint32_t j = 0;
};

// The published key scheduling over every byte of `key`; an empty key leaves the identity.
Rc4State rc4_schedule(ByteView key);
// The same into a state the caller holds (and wipes), so no copy of it is left on the stack.
void rc4_schedule(Rc4State& state, ByteView key);

// XORs `blocks` blocks of 32 bytes at `data` with the keystream. The state MUST stand where
// i + 1 is a multiple of 32 (rc4_crypt_with sees to it). Not constant-time, as no RC4 is: the
// state is indexed by key and keystream bytes.
using Rc4BlockLoop = void (*)(Rc4State& state, std::uint8_t* data, std::size_t blocks);

// The block loop in portable C++ (the assembly loop of x86-64 builds is internal to rc4.cpp).
void rc4_crypt_blocks_portable(Rc4State& state, std::uint8_t* data, std::size_t blocks);

// XORs `buffer` with the keystream from `state` onwards: single bytes up to the next block
// start, whole blocks through `block_loop`, single bytes after.
void rc4_crypt_with(Rc4State& state, std::span<std::uint8_t> buffer, Rc4BlockLoop block_loop);

} // namespace vaultrix
