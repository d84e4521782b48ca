// crypto: CRYPTO, Blowfish in CBC mode with an all-zero initial vector, the
// cipher of the order mail's envelope; and HexDump, the envelope's armour.
//
// The bytes are those of OpenSSL's BF_set_key/BF_cbc_encrypt (the maker's
// order processing decrypts with it): big-endian block words, keys of up to 72
// bytes, a longer key counts with its first 72 bytes as OpenSSL counts it.
// The cipher itself is libgcrypt's.
#pragma once

#include "strings.h"

// Keys beyond this many bytes do not change the key schedule.
enum { CRYPTO_MAXKEY = 72, CRYPTO_BLOCK = 8 };

class CRYPTO {
public:
    // key: length bytes, or its text up to the NUL with length -1. A length that
    // is not a multiple of 8 is reported (and used all the same).
    CRYPTO(const char* key, int length = -1);
    ~CRYPTO();
    CRYPTO(const CRYPTO&) = delete;
    CRYPTO& operator=(const CRYPTO&) = delete;

    // False when no key schedule could be made (an empty key, or libgcrypt
    // refused it); Encrypt and Decrypt then only copy input to output.
    bool Ready() const { return EncryptHandle != nullptr && DecryptHandle != nullptr; }

    // CBC over length bytes (a multiple of 8; a ragged tail is reported and
    // copied unchanged). input and output may be the same buffer. Each
    // direction keeps its own chain: a second call continues where the first
    // ended, so one object gives other bytes than two fresh ones.
    void Encrypt(const void* input, void* output, int length);
    void Decrypt(const void* input, void* output, int length);

private:
    void* EncryptHandle;   // gcry_cipher_hd_t; holds the key schedule and its chain
    void* DecryptHandle;
};

// The bytes as lowercase hexadecimal, "%02x" each (length -1: a text up to its
// NUL). Unless noBreaks, a "\r\n" goes before every 30th byte after the first
// and one more at the end.
STRING HexDump(const void* bytes, int length, bool noBreaks);
