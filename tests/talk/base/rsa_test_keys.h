#pragma once
// A key pair made at run time for tests of the encrypted format: the public
// half as PEM text for the code under test, the private half to read back.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <string>

namespace testsupport {

class RsaTestKeys {
public:
    explicit RsaTestKeys(unsigned bits = 1024) : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{bits})) {}
    ~RsaTestKeys() { EVP_PKEY_free(key_); }
    RsaTestKeys(const RsaTestKeys&) = delete;
    RsaTestKeys& operator=(const RsaTestKeys&) = delete;

    bool valid() const { return key_ != nullptr; }

    std::string publicPem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key_);
        char* text = nullptr;
        long length = BIO_get_mem_data(bio, &text);
        std::string pem(text, static_cast<size_t>(length));
        BIO_free(bio);
        return pem;
    }

    // Decrypts consecutive 128-byte blocks and joins the plain texts. Sets
    // *ok false when the data is not whole blocks or a block does not decrypt.
    std::string decryptBlocks(const std::string& blocks, bool* ok) const {
        *ok = blocks.size() % 128 == 0;
        std::string plain;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
        *ok = *ok && ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0;
        for (size_t at = 0; *ok && at < blocks.size(); at += 128) {
            unsigned char out[128];
            size_t out_length = sizeof(out);
            *ok = EVP_PKEY_decrypt(ctx, out, &out_length,
                                   reinterpret_cast<const unsigned char*>(blocks.data()) + at, 128) > 0;
            if (*ok) plain.append(reinterpret_cast<char*>(out), out_length);
        }
        EVP_PKEY_CTX_free(ctx);
        return plain;
    }

private:
    EVP_PKEY* key_;
};

}  // namespace testsupport
