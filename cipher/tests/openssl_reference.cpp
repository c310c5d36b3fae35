// The independent implementation the cipher is checked against on Linux: OpenSSL's libcrypto.
#include "test_support.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <gtest/gtest.h>

#include <memory>

namespace vaultrix::test {
namespace {

// DES and RC4 live in OpenSSL's legacy provider; loading it replaces the implicit default one.
// Loaded once for the whole test run and unloaded at its end, so nothing is left allocated.
class OpenSslProviders : public ::testing::Environment {
public:
    void SetUp() override {
        legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        fallback = OSSL_PROVIDER_load(nullptr, "default");
    }
    void TearDown() override {
        if (legacy) {
            OSSL_PROVIDER_unload(legacy);
        }
        if (fallback) {
            OSSL_PROVIDER_unload(fallback);
        }
        legacy = fallback = nullptr;
    }
    bool loaded() const { return legacy && fallback; }

private:
    OSSL_PROVIDER* legacy = nullptr;
    OSSL_PROVIDER* fallback = nullptr;
};

OpenSslProviders* const providers
    = static_cast<OpenSslProviders*>(::testing::AddGlobalTestEnvironment(new OpenSslProviders));

bool load_providers() {
    return providers->loaded();
}

struct CipherDeleter {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

Bytes run_openssl(const char* name, ByteView data, ByteView key, bool encipher) {
    if (!load_providers()) {
        ADD_FAILURE() << "OpenSSL legacy provider not available";
        return {};
    }
    std::unique_ptr<EVP_CIPHER, CipherDeleter> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr));
    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!cipher || !context) {
        ADD_FAILURE() << "OpenSSL has no " << name;
        return {};
    }
    const int enc = encipher ? 1 : 0;
    if (EVP_CipherInit_ex2(context.get(), cipher.get(), nullptr, nullptr, enc, nullptr) != 1
        || EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(key.size())) != 1
        || EVP_CipherInit_ex2(context.get(), nullptr, key.data(), nullptr, enc, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        ADD_FAILURE() << "OpenSSL " << name << " set-up failed";
        return {};
    }
    Bytes out(data.size() + 16);
    int written = 0;
    int final_written = 0;
    if (EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1
        || EVP_CipherFinal_ex(context.get(), out.data() + written, &final_written) != 1) {
        ADD_FAILURE() << "OpenSSL " << name << " failed";
        return {};
    }
    out.resize(static_cast<std::size_t>(written + final_written));
    return out;
}

} // namespace

Bytes reference_des_ecb(ByteView data, const DesKey& standard_key, DesDirection direction) {
    return run_openssl("DES-ECB", data, standard_key, direction == DesDirection::encipher);
}

Bytes reference_rc4(ByteView data, ByteView key) {
    return run_openssl("RC4", data, key, true);
}

} // namespace vaultrix::test
