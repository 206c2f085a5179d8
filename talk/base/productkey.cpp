/*
 * Gives the product's public key its one definition, a constant PEM string whose length the header
 * fixes; nothing in this file reads it.
 */
#include "talk/base/productkey.h"

namespace talk_base {

const char kProductPublicKeyPem[272] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC2dq8WyH5CF0wLrVz+7YaKfVkv\n"
    "HEonegT50B/6qEv3TeD6QiDjAOskA9H2Q943s+ZxRAbusX3xcjWqE23gqg13mZGX\n"
    "l7BNMWYL0qqs8B9R0TGsZCvci+IuqjAPedFOPXmp4a1OLrET7DOKRL5Sy0FoWeyI\n"
    "M8fL9AfbNeJuX8nBYQIDAQAB\n"
    "-----END PUBLIC KEY-----";

}  // namespace talk_base
