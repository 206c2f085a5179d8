#pragma once
// The product's RSA public key, under which an encrypted log is written.
// Only the public half is part of the library; whoever reads such a log holds
// the private half.

namespace talk_base {

// PEM text (SubjectPublicKeyInfo) of a 1024-bit RSA key: 271 characters
// followed by a terminating zero.
extern const char kProductPublicKeyPem[272];

}  // namespace talk_base
