#pragma once
// RSA public-key encryption of byte strings in fixed blocks: the input is cut
// into pieces of 110 bytes, and each piece becomes one 128-byte block
// (PKCS#1 v1.5 padding under a 1024-bit key). Used by the encrypting write of
// FileStream.
#include <cstddef>
#include <string>

struct evp_pkey_st;

namespace talk_base {

const size_t kRsaBlockSize = 128;
const size_t kRsaPieceSize = 110;

// Number of blocks that encrypting `length` bytes gives; an empty input is
// one empty piece and still gives a block.
size_t RsaBlockCount(size_t length);

class RsaPublicKey {
public:
    // Parses a PEM public key (SubjectPublicKeyInfo) of `length` characters;
    // the whole zero-terminated text when length is npos. Null unless it is
    // an RSA key whose blocks are 128 bytes.
    static RsaPublicKey* FromPem(const char* pem, size_t length = std::string::npos);
    ~RsaPublicKey();
    RsaPublicKey(const RsaPublicKey&) = delete;
    RsaPublicKey& operator=(const RsaPublicKey&) = delete;

    // Appends the blocks for `data` to `out`. False, with `out` unchanged,
    // when any piece cannot be encrypted.
    bool EncryptPieces(const void* data, size_t length, std::string* out) const;

private:
    explicit RsaPublicKey(evp_pkey_st* key) : key_(key) {}
    evp_pkey_st* key_;
};

}  // namespace talk_base
