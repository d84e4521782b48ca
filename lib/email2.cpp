// email2: the encrypted envelope of the order mail.
#include "email2.h"

#include <cstring>
#include <new>

#include "crypto.h"
#include "email.h"
#include "torvo.h"

namespace {

// Owns one heap buffer of a fixed size, zero-filled. Wiped before it goes
// back: the plaintext is an order with card data.
class SECRETBUFFER {
public:
    explicit SECRETBUFFER(int size) : Data(new (std::nothrow) char[size]()), Size(size) {}
    ~SECRETBUFFER()
    {
        if (Data != nullptr) {
            volatile char* p = Data;
            for (int i = 0; i < Size; ++i)
                p[i] = 0;
        }
        delete[] Data;
    }
    SECRETBUFFER(const SECRETBUFFER&) = delete;
    SECRETBUFFER& operator=(const SECRETBUFFER&) = delete;
    char* Data;
    int Size;
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes of the hex lines between the markers. Mail transport may change
// the line ends or add blanks, so any white space between digits is allowed.
bool ReadHexLines(const char* text, int length, STRING& bytes, STRING& error)
{
    int digit = -1;
    bytes = "";
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        if (IsSpace(c))
            continue;
        int v = HexValue(c);
        if (v < 0) {
            error.Format("unexpected character 0x%02x in the envelope", (unsigned char)c);
            return false;
        }
        if (digit < 0) {
            digit = v;
        } else {
            bytes += (char)(digit << 4 | v);
            digit = -1;
        }
    }
    if (digit >= 0 || bytes.Length() == 0 || bytes.Length() % CRYPTO_BLOCK != 0) {
        error.Format("the envelope holds %d hex digits, not a whole number of 16", bytes.Length() * 2 + (digit >= 0));
        return false;
    }
    return true;
}

// Finds marker in text from start; -1 when missing.
int Find(const char* text, int length, const char* marker, int start)
{
    int n = (int)strlen(marker);
    for (int i = start; i + n <= length; ++i)
        if (memcmp(text + i, marker, (size_t)n) == 0)
            return i;
    return -1;
}

} // namespace

bool SealEnvelope(const char* body, int length, const char* key, STRING& envelope)
{
    if (body == nullptr || length < 0)
        length = 0;
    int size = (length / CRYPTO_BLOCK) * CRYPTO_BLOCK + CRYPTO_BLOCK;
    SECRETBUFFER plain(size), check(size);
    if (plain.Data == nullptr || check.Data == nullptr) {
        AssertHandler(0, "FALSE", __FILE__, __LINE__, "no memory for the envelope", 0);
        return false;
    }
    if (length > 0)
        memcpy(plain.Data, body, (size_t)length);
    memset(plain.Data + length, ENVELOPE_FILL, (size_t)(size - length));

    CRYPTO crypto(key, -1);
    if (!crypto.Ready()) {
        LogLine("SealEnvelope no key: the body is not encrypted\n");
        return false;
    }
    crypto.Encrypt(plain.Data, plain.Data, size);
    crypto.Decrypt(plain.Data, check.Data, size);
    if (length > 0 && memcmp(check.Data, body, (size_t)length) != 0) {
        LogLine("SealEnvelope the ciphertext does not decrypt to the body (%d bytes)\n", length);
        return false;
    }

    envelope = "\r\n" ENVELOPE_BEGIN "\r\n";
    envelope += HexDump(plain.Data, size, false);
    envelope += ENVELOPE_END "\r\n";
    LogLine("SealEnvelope %d bytes of body, %d bytes of ciphertext\n", length, size);
    return true;
}

bool OpenEnvelope(const char* text, int length, const char* key, STRING& body, STRING& error)
{
    if (text == nullptr)
        length = 0;
    else if (length < 0)
        length = (int)strlen(text);
    int begin = Find(text, length, ENVELOPE_BEGIN, 0);
    int end = begin < 0 ? -1 : Find(text, length, ENVELOPE_END, begin);
    if (begin < 0 || end < 0) {
        error = begin < 0 ? "no \"" ENVELOPE_BEGIN "\" line" : "no \"" ENVELOPE_END "\" line";
        return false;
    }
    begin += (int)strlen(ENVELOPE_BEGIN);
    STRING bytes;
    if (!ReadHexLines(text + begin, end - begin, bytes, error))
        return false;

    CRYPTO crypto(key, -1);
    if (!crypto.Ready()) {
        error = "no key";
        return false;
    }
    crypto.Decrypt(bytes.Buffer, bytes.Buffer, bytes.Length());
    int n = EnvelopeBodyLength(bytes.Buffer, bytes.Length());
    if (n < 0) {
        error = "the key does not open this envelope";
        return false;
    }
    body.Make(n, bytes.Buffer);
    return true;
}

int EnvelopeBodyLength(const char* plain, int length)
{
    if (plain == nullptr || length <= 0 || length % CRYPTO_BLOCK != 0)
        return -1;
    int fill = 0;
    while (fill < length && plain[length - 1 - fill] == ENVELOPE_FILL)
        ++fill;
    int n = length - fill;
    // An order text ends in CR LF, so the fill is the whole run of "@" and
    // never more than a block; an empty body is one block of fill. Another
    // key leaves random bytes, which end like this about once in 2^24.
    if (fill < 1 || fill > CRYPTO_BLOCK)
        return -1;
    if (n == 0)
        return fill == CRYPTO_BLOCK ? 0 : -1;
    return n >= 2 && plain[n - 2] == '\r' && plain[n - 1] == '\n' ? n : -1;
}

bool EMAIL::EncryptBody(const char* key, const char* attachmentName)
{
    STRING envelope;
    if (!SealEnvelope(Body.Buffer, Body.Length(), key, envelope)) {
        LogLine("EMAIL::EncryptBody no envelope: the body stays as it was\n");
        return false;
    }
    Body = envelope;
    if (attachmentName != nullptr)
        AddAttachment("application/octet-stream", attachmentName, Body);
    return true;
}
