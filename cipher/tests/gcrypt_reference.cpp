// The independent implementation the cipher is checked against in the Windows build: libgcrypt
// (Debian has no OpenSSL for mingw-w64).
#include "test_support.h"

#include <gcrypt.h>

#include <gtest/gtest.h>

namespace vaultrix::test {
namespace {

Bytes run_gcrypt(int algorithm, int mode, ByteView data, ByteView key, bool encipher) {
    static const bool ready = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
    gcry_cipher_hd_t handle = nullptr;
    if (gcry_cipher_open(&handle, algorithm, mode, 0) != 0) {
        ADD_FAILURE() << "libgcrypt has no cipher " << algorithm;
        return {};
    }
    Bytes out(data.begin(), data.end());
    const auto fail = [&](const char* step) {
        ADD_FAILURE() << "libgcrypt " << step << " failed";
        gcry_cipher_close(handle);
        return Bytes {};
    };
    // libgcrypt refuses DES keys it calls weak (the empty password's, all zero); the cipher has
    // no such rule. Allowed, such a key still makes setkey say GPG_ERR_WEAK_KEY, and is used.
    if (algorithm == GCRY_CIPHER_DES) {
        gcry_cipher_ctl(handle, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
    }
    const auto keyed = gcry_cipher_setkey(handle, key.data(), key.size());
    if (keyed != 0 && gcry_err_code(keyed) != GPG_ERR_WEAK_KEY) {
        return fail("setkey");
    }
    const auto status = encipher ? gcry_cipher_encrypt(handle, out.data(), out.size(), nullptr, 0)
                                 : gcry_cipher_decrypt(handle, out.data(), out.size(), nullptr, 0);
    if (status != 0) {
        return fail("cipher");
    }
    gcry_cipher_close(handle);
    return out;
}

} // namespace

Bytes reference_des_ecb(ByteView data, const DesKey& standard_key, DesDirection direction) {
    return run_gcrypt(GCRY_CIPHER_DES, GCRY_CIPHER_MODE_ECB, data, standard_key, direction == DesDirection::encipher);
}

// libgcrypt takes no RC4 key under 5 bytes. The key schedule reads key[i mod length] for i below
// 256, so the key repeated to 256 bytes is the same key.
Bytes reference_rc4(ByteView data, ByteView key) {
    Bytes repeated(256);
    for (std::size_t i = 0; i < repeated.size(); ++i) {
        repeated[i] = key[i % key.size()];
    }
    return run_gcrypt(
        GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, data, key.size() < 5 ? ByteView(repeated) : key, true);
}

} // namespace vaultrix::test
