// crypto: Blowfish-CBC over libgcrypt, and the hex armour.
#include "crypto.h"

#include <gcrypt.h>

#include <cstring>

#include "gcryptinit.h"
#include "torvo.h"

namespace {

gcry_cipher_hd_t OpenBlowfish(const char* key, int length)
{
    gcry_cipher_hd_t handle = nullptr;
    gcry_error_t rc = gcry_cipher_open(&handle, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_CBC, 0);
    // libgcrypt refuses Blowfish keys whose S-boxes repeat an entry; OpenSSL's
    // BF_set_key, which the order processing uses, takes every key. With weak
    // keys allowed the key is set and setkey still names it weak.
    if (rc == 0)
        rc = gcry_cipher_ctl(handle, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
    if (rc == 0) {
        rc = gcry_cipher_setkey(handle, key, (size_t)length);
        if (gcry_err_code(rc) == GPG_ERR_WEAK_KEY)
            rc = 0;
    }
    static const unsigned char zeroIv[CRYPTO_BLOCK] = {0};
    if (rc == 0)
        rc = gcry_cipher_setiv(handle, zeroIv, sizeof zeroIv);
    if (rc != 0) {
        LogLine("CRYPTO::CRYPTO no Blowfish key schedule (key of %d bytes): %s\n", length, gcry_strerror(rc));
        gcry_cipher_close(handle);   // accepts null
        return nullptr;
    }
    return handle;
}

// Runs one direction over the whole blocks of length; a ragged tail is copied.
void RunCbc(void* handle, bool encrypt, const void* input, void* output, int length)
{
    if (length <= 0)
        return;
    int whole = length - length % CRYPTO_BLOCK;
    if (input != output)
        memmove(output, input, (size_t)length);
    if (handle == nullptr || whole == 0)
        return;
    gcry_cipher_hd_t h = static_cast<gcry_cipher_hd_t>(handle);
    // In place: libgcrypt's CBC keeps the chain in the handle between calls.
    gcry_error_t rc = encrypt ? gcry_cipher_encrypt(h, output, (size_t)whole, nullptr, 0)
                              : gcry_cipher_decrypt(h, output, (size_t)whole, nullptr, 0);
    VERIFY_INFO(rc == 0, gcry_strerror(rc));
}

} // namespace

CRYPTO::CRYPTO(const char* key, int length) : EncryptHandle(nullptr), DecryptHandle(nullptr)
{
    if (key == nullptr)
        key = "";
    int len = length < 0 ? (int)strlen(key) : length;
    VERIFY(len%8==0);
    // OpenSSL's key schedule reads no further than 72 bytes; libgcrypt would
    // refuse the longer key instead.
    if (len > CRYPTO_MAXKEY)
        len = CRYPTO_MAXKEY;
    if (len == 0 || !GcryptInit()) {
        LogLine("CRYPTO::CRYPTO no key\n");
        return;
    }
    EncryptHandle = OpenBlowfish(key, len);
    DecryptHandle = OpenBlowfish(key, len);
}

CRYPTO::~CRYPTO()
{
    gcry_cipher_close(static_cast<gcry_cipher_hd_t>(EncryptHandle));
    gcry_cipher_close(static_cast<gcry_cipher_hd_t>(DecryptHandle));
}

void CRYPTO::Encrypt(const void* input, void* output, int length)
{
    int len = length;
    VERIFY(len%8==0);
    RunCbc(EncryptHandle, true, input, output, length);
}

void CRYPTO::Decrypt(const void* input, void* output, int length)
{
    int len = length;
    VERIFY(len%8==0);
    RunCbc(DecryptHandle, false, input, output, length);
}

STRING HexDump(const void* bytes, int length, bool noBreaks)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (p == nullptr)
        length = 0;
    else if (length < 0)
        length = (int)strlen(static_cast<const char*>(bytes));
    static const char digits[] = "0123456789abcdef";
    STRING hex("");
    for (int i = 0; i < length; ++i) {
        if (!noBreaks && i > 0 && i % 30 == 0)
            hex.Append("\r\n", 2);
        char pair[2] = {digits[p[i] >> 4], digits[p[i] & 15]};
        hex.Append(pair, 2);
    }
    if (!noBreaks)
        hex.Append("\r\n", 2);
    return hex;
}
