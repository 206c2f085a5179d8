/*
 * Checks the RSA encryption helper. The built-in product key must parse. Input is split into
 * 110-byte pieces, and each piece is encrypted to one 128-byte block that a fresh key pair
 * decrypts back to the input. Key texts that are malformed, cut short or of another block size are
 * refused. RsaTestKeys supplies the public PEM to FromPem and, with its private half, reads the
 * output back.
 */
#include "talk/base/rsaencrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "talk/base/productkey.h"
#include "rsa_test_keys.h"

namespace {

using talk_base::RsaPublicKey;

// Repeats a to z, so every length gives a distinct, checkable input; length 28, for example, is
// the alphabet followed by "ab".
std::string pattern(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

TEST(RsaEncrypt, ProductKeyIsA271CharacterPemThatParses) {
    EXPECT_EQ(strlen(talk_base::kProductPublicKeyPem), 271u);
    std::unique_ptr<RsaPublicKey> key(RsaPublicKey::FromPem(talk_base::kProductPublicKeyPem));
    EXPECT_NE(key, nullptr);
}

TEST(RsaEncrypt, PiecesOf110BytesBecome128ByteBlocksThatDecryptToTheInput) {
    testsupport::RsaTestKeys keys;
    ASSERT_TRUE(keys.valid());
    std::unique_ptr<RsaPublicKey> key(RsaPublicKey::FromPem(keys.publicPem().c_str()));
    ASSERT_NE(key, nullptr);
    struct Case { size_t length; size_t blocks; };
    // The block count is the number of 110-byte pieces with a floor of one: 0 and 110 bytes give
    // one block, 111 gives two, 330 gives three and 331 gives four.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{109, 1}, Case{110, 1}, Case{111, 2}, Case{330, 3}, Case{331, 4}}) {
        SCOPED_TRACE(c.length);
        const std::string input = pattern(c.length);
        // EncryptPieces appends to the string, so the leading "kept" must survive; it is cut off
        // before the size and decryption checks.
        std::string out = "kept";
        ASSERT_TRUE(key->EncryptPieces(input.data(), input.size(), &out));
        ASSERT_EQ(out.substr(0, 4), "kept");
        out.erase(0, 4);
        EXPECT_EQ(out.size(), c.blocks * 128);
        EXPECT_EQ(talk_base::RsaBlockCount(c.length), c.blocks);
        bool ok = false;
        EXPECT_EQ(keys.decryptBlocks(out, &ok), input);
        EXPECT_TRUE(ok);
    }
}

TEST(RsaEncrypt, RefusesTextsThatAreNoUsableKey) {
    testsupport::RsaTestKeys big(2048);
    ASSERT_TRUE(big.valid());
    const std::string product = talk_base::kProductPublicKeyPem;
    const std::string cases[] = {
        "",
        "not a key",
        product.substr(0, 120),                // cut short
        big.publicPem(),                       // blocks of 256 bytes, not 128
    };
    for (const std::string& pem : cases) {
        std::unique_ptr<RsaPublicKey> key(RsaPublicKey::FromPem(pem.c_str()));
        EXPECT_EQ(key, nullptr) << pem;
    }
    // An explicit length reads no further than it says.
    std::unique_ptr<RsaPublicKey> cut(RsaPublicKey::FromPem(product.c_str(), 100));
    EXPECT_EQ(cut, nullptr);
    std::unique_ptr<RsaPublicKey> whole(RsaPublicKey::FromPem(product.c_str(), product.size()));
    EXPECT_NE(whole, nullptr);
}

}  // namespace
