// The names the tests of files enciphered by a job share, taken with
// `using namespace test_support::file_test_names;`: the file helpers, `fs`, and the two
// algorithm numbers by the short names a table of cases reads well with.
#pragma once

#include "cipher/password_cipher.h"
#include "test_support/files.h"

#include <filesystem>

namespace vaultrix::test_support::file_test_names {

using test_support::bytes_of;
using test_support::ByteVector;
using test_support::folder_entries;
using test_support::read_bytes;
using test_support::read_text;
using test_support::sample_data;
using test_support::write_bytes;
using test_support::write_text;
namespace fs = std::filesystem;

inline constexpr CipherAlgorithm des = des_algorithm;
inline constexpr CipherAlgorithm rc4 = rc4_algorithm;

} // namespace vaultrix::test_support::file_test_names
