#include "talk/base/rsaencrypt.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <climits>

namespace talk_base {

size_t RsaBlockCount(size_t length) {
    return length == 0 ? 1 : (length + kRsaPieceSize - 1) / kRsaPieceSize;
}

RsaPublicKey* RsaPublicKey::FromPem(const char* pem, size_t length) {
    if (!pem) return nullptr;
    int bio_length = -1;  // read up to the terminating zero
    if (length != std::string::npos) {
        if (length > INT_MAX) return nullptr;
        bio_length = static_cast<int>(length);
    }
    BIO* bio = BIO_new_mem_buf(pem, bio_length);
    if (!bio) return nullptr;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) return nullptr;
    // The block format is fixed: a key of another kind or size would write
    // blocks that no reader of this format could cut apart.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA ||
        EVP_PKEY_get_size(key) != static_cast<int>(kRsaBlockSize)) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return new RsaPublicKey(key);
}

RsaPublicKey::~RsaPublicKey() { EVP_PKEY_free(key_); }

bool RsaPublicKey::EncryptPieces(const void* data, size_t length, std::string* out) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
    if (!ctx) return false;
    bool ok = EVP_PKEY_encrypt_init(ctx) > 0 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0;
    const size_t original_size = out->size();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // An empty input has no bytes; point the one empty piece at a valid byte.
    static const unsigned char kNoBytes = 0;
    if (length == 0) bytes = &kNoBytes;
    const size_t blocks = RsaBlockCount(length);
    for (size_t i = 0; ok && i < blocks; ++i) {
        const size_t offset = i * kRsaPieceSize;
        const size_t piece = length - offset < kRsaPieceSize ? length - offset : kRsaPieceSize;
        unsigned char block[kRsaBlockSize] = {};
        size_t block_length = sizeof(block);
        ok = EVP_PKEY_encrypt(ctx, block, &block_length, bytes + offset, piece) > 0 &&
             block_length == kRsaBlockSize;
        if (ok) out->append(reinterpret_cast<const char*>(block), block_length);
    }
    EVP_PKEY_CTX_free(ctx);
    if (!ok) out->resize(original_size);
    return ok;
}

}  // namespace talk_base
