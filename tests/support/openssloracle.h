// OpenSSL's Blowfish-CBC with a zero initial vector, the independent oracle
// for the order mail's cipher. Native builds only (TORVO_OPENSSL_ORACLE).
#pragma once

#ifdef TORVO_OPENSSL_ORACLE
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <string>

namespace oracle {

// data must be a whole number of 8-byte blocks.
inline std::string BlowfishCbc(const std::string& key, const std::string& data, bool encrypt)
{
    BF_KEY schedule;
    BF_set_key(&schedule, (int)key.size(), reinterpret_cast<const unsigned char*>(key.data()));
    unsigned char iv[8] = {0};
    std::string out(data.size(), '\0');
    BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(data.data()), reinterpret_cast<unsigned char*>(&out[0]),
                   (long)data.size(), &schedule, iv, encrypt ? BF_ENCRYPT : BF_DECRYPT);
    return out;
}

} // namespace oracle
#endif
