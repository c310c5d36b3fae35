// Whether the result of a decryption looks like a file or like a cipher's noise. Neither format
// can prove a password right (RC4 has no check at all, DES only its length field), but a result
// can be judged as a person would judge it: by its type, as the `file` command tells it
// (content_type.h), and by how evenly its bytes spread. A wrong password gives bytes of no type
// that are as random as a cipher's output; a real file has a type or is far from random.
#pragma once

#include "cipher/password_cipher.h"

#include <cstddef>
#include <string>

namespace vaultrix {

// The bytes at the start of a result that the check looks at.
inline constexpr std::size_t content_sample_size = std::size_t { 64 } << 10;
// Fewer bytes than this are never judged: too few to tell noise from a short file.
inline constexpr std::size_t smallest_judged_sample = 32;

struct ContentVerdict {
    // No type (or only one that random bytes get by chance) and bytes as random as a cipher's
    // output: what a wrong password gives. Never true without libmagic.
    bool looks_random = false;
    // Enough bytes to tell, and they are a file: far from random, or of a type that noise does
    // not get by chance.
    bool looks_like_a_file = false;
    // libmagic's description, when it was asked (always with `describe`); empty without libmagic.
    std::string description;
};

// Judges the first bytes of a result (at most content_sample_size of them are looked at).
// libmagic is asked only when the bytes look random, which a real file's rarely do, unless
// `describe` wants the description anyway.
ContentVerdict judge_content(ByteView result, bool describe = false);

// The randomness test alone: the number of equal byte pairs in `bytes` lies within five standard
// deviations of what uniformly random bytes give (n (n - 1) / 512), as a cipher's output does and
// text, code, tables, counters and most media do not. False below smallest_judged_sample bytes.
bool bytes_look_random(ByteView bytes);

// Whether libmagic's `description` is one that random bytes often get from a magic number of a
// byte or two (measured: about 5 % of random 64 KiB buffers are called an OpenPGP key or a DOS
// COM program, while real files of those types are not random).
bool is_chance_match(std::string_view description);

} // namespace vaultrix
