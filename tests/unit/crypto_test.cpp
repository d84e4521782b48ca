// Blowfish-CBC and the hex armour. Natively, OpenSSL's own BF_cbc_encrypt is
// the oracle (the maker's order processing decrypts with it); the fixed
// vectors below were taken from it and hold on every build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assertlog.h"
#include "crypto.h"

#include "openssloracle.h"

namespace {

std::string Bytes(const STRING& s) { return s.NotNull() ? std::string(s.Buffer, (size_t)s.StrLen) : "<null>"; }

std::string Encrypted(CRYPTO& crypto, const std::string& plain)
{
    std::string out(plain.size(), '\0');
    crypto.Encrypt(plain.data(), &out[0], (int)plain.size());
    return out;
}

std::string Decrypted(CRYPTO& crypto, const std::string& cipher)
{
    std::string out(cipher.size(), '\0');
    crypto.Decrypt(cipher.data(), &out[0], (int)cipher.size());
    return out;
}

std::string Hex(const std::string& bytes) { return Bytes(HexDump(bytes.data(), (int)bytes.size(), true)); }

// A key of n bytes that uses every byte value, so a key schedule that stops
// early or reads past the key shows.
std::string KeyOf(int n)
{
    std::string key;
    for (int i = 0; i < n; ++i)
        key += (char)(i * 37 + 11);
    return key;
}

std::string Body(int n)
{
    std::string body;
    for (int i = 0; i < n; ++i)
        body += (char)('A' + i % 26);
    return body;
}

// Seen in the field: libgcrypt's weak-key check refuses it by default.
const std::string WeakKey = "2}r]0?\\1.K0gijleN920%1!%";

#ifdef TORVO_OPENSSL_ORACLE
std::string OpenSslCbc(const std::string& key, const std::string& plain) { return oracle::BlowfishCbc(key, plain, true); }
#endif

} // namespace

// Taken from OpenSSL 3.0 (BF_set_key, BF_cbc_encrypt, zero IV); the native
// build checks them against it again below.
TEST(Crypto, FixedVectors)
{
    struct {
        std::string key, plain, hex;
    } cases[] = {
        {"TorvoKey", "12345678", "19c235f7fe9a81fe"},
        {"TorvoKey", "Order of 16 byte", "1e9b59621fd1a04c6b68fd629bd0cef6"},
        {KeyOf(72), Body(24), "88141ff87bbe1d3a3bd0063de36e8c7da13820cc4845e3f4"},
        // A key whose S-boxes repeat an entry: libgcrypt calls it weak,
        // OpenSSL takes it as any other.
        {WeakKey, "Order of 16 byte", "74c34037648cf4a1a920705c74756053"},
    };
    for (auto& c : cases) {
        CRYPTO crypto(c.key.data(), (int)c.key.size());
        std::string cipher = Encrypted(crypto, c.plain);
        EXPECT_EQ(c.hex, Hex(cipher)) << c.plain;
        EXPECT_EQ(c.plain, Decrypted(crypto, cipher));
    }
}

#ifdef TORVO_OPENSSL_ORACLE
TEST(Crypto, SameBytesAsOpenSslForEveryKeyLength)
{
    ASSERTLOG asserts;   // key lengths that are not a multiple of 8 are reported
    for (int keyLength = 1; keyLength <= 80; ++keyLength) {
        std::string key = KeyOf(keyLength);
        for (int bodyLength : {0, 8, 16, 24, 64, 728}) {
            std::string plain = Body(bodyLength);
            CRYPTO crypto(key.data(), keyLength);
            std::string cipher = Encrypted(crypto, plain);
            ASSERT_EQ(Hex(OpenSslCbc(key, plain)), Hex(cipher)) << "key " << keyLength << ", body " << bodyLength;
            ASSERT_EQ(plain, Decrypted(crypto, cipher)) << "key " << keyLength;
        }
    }
    EXPECT_EQ((80 - 10) * 6, asserts.Count("len%8==0"));   // one per object
}

TEST(Crypto, WeakKeysGiveTheSameBytesAsOpenSsl)
{
    ASSERT_EQ(24u, WeakKey.size());
    for (int bodyLength : {8, 24, 728}) {
        std::string plain = Body(bodyLength);
        CRYPTO crypto(WeakKey.data(), (int)WeakKey.size());
        ASSERT_TRUE(crypto.Ready());
        std::string cipher = Encrypted(crypto, plain);
        EXPECT_EQ(Hex(OpenSslCbc(WeakKey, plain)), Hex(cipher)) << bodyLength;
        EXPECT_EQ(plain, Decrypted(crypto, cipher)) << bodyLength;
    }
}

TEST(Crypto, ChainContinuesAcrossCallsOfOneObject)
{
    std::string key = KeyOf(16), first = Body(24), second = Body(16);
    CRYPTO one(key.data(), 16);
    std::string a = Encrypted(one, first), b = Encrypted(one, second);
    // One object: the two calls are one CBC stream.
    EXPECT_EQ(Hex(OpenSslCbc(key, first + second)), Hex(a + b));
    // Two fresh objects start from the zero vector each time.
    CRYPTO fresh1(key.data(), 16), fresh2(key.data(), 16);
    EXPECT_EQ(Hex(a), Hex(Encrypted(fresh1, first)));
    EXPECT_EQ(Hex(a), Hex(Encrypted(fresh2, first)));
    EXPECT_NE(Hex(Encrypted(fresh1, first)), Hex(a));   // fresh1 has moved on now
    // Decryption keeps its own chain, untouched by the encryptions.
    EXPECT_EQ(first, Decrypted(one, a));
    EXPECT_EQ(second, Decrypted(one, b));
}

TEST(Crypto, KeysBeyond72BytesCountWithTheirFirst72)
{
    ASSERTLOG asserts;   // 73 and 201 are reported, and used
    std::string plain = Body(32);
    for (int keyLength : {73, 80, 201}) {
        std::string key = KeyOf(keyLength);
        CRYPTO crypto(key.data(), keyLength);
        EXPECT_EQ(Hex(OpenSslCbc(key, plain)), Hex(Encrypted(crypto, plain))) << keyLength;
        CRYPTO cut(key.data(), 72);
        EXPECT_EQ(Hex(OpenSslCbc(key, plain)), Hex(Encrypted(cut, plain))) << keyLength;
    }
}
#endif

TEST(Crypto, InPlaceGivesTheSameBytes)
{
    std::string key = "InPlaceK", plain = Body(40);
    CRYPTO apart(key.c_str()), inPlace(key.c_str());
    std::string cipher = Encrypted(apart, plain);
    std::string buffer = plain;
    inPlace.Encrypt(&buffer[0], &buffer[0], (int)buffer.size());
    EXPECT_EQ(Hex(cipher), Hex(buffer));
    inPlace.Decrypt(&buffer[0], &buffer[0], (int)buffer.size());
    EXPECT_EQ(plain, buffer);
}

TEST(Crypto, RaggedLengthsAndMissingKeysAreReported)
{
    ASSERTLOG asserts;
    CRYPTO crypto("Blowfish");
    EXPECT_TRUE(crypto.Ready());
    EXPECT_TRUE(asserts.None());
    std::string plain = Body(12);
    std::string cipher = Encrypted(crypto, plain);
    EXPECT_EQ(1, asserts.Count("len%8==0"));
    CRYPTO whole("Blowfish");
    EXPECT_EQ(Hex(Encrypted(whole, plain.substr(0, 8))), Hex(cipher.substr(0, 8)));
    EXPECT_EQ(plain.substr(8), cipher.substr(8));   // the tail is left as it was, never overrun

    CRYPTO empty("");
    EXPECT_FALSE(empty.Ready());
    CRYPTO null(nullptr);
    EXPECT_FALSE(null.Ready());
    EXPECT_EQ(plain.substr(0, 8), Encrypted(empty, plain.substr(0, 8)));   // copies, encrypts nothing
}

TEST(HexDump, BreaksBeforeEvery30thByteAndAtTheEnd)
{
    std::string sixty = Body(60), sixtyOne = Body(61);
    struct {
        std::string bytes;
        bool noBreaks;
        std::string hex;
    } cases[] = {
        {"", false, "\r\n"},
        {"", true, ""},
        {std::string("\x00\xff\x10", 3), true, "00ff10"},
        {std::string("\x00\xff\x10", 3), false, "00ff10\r\n"},
        {Body(30), false, Hex(Body(30)) + "\r\n"},
        {sixty, false, Hex(sixty.substr(0, 30)) + "\r\n" + Hex(sixty.substr(30)) + "\r\n"},
        {sixtyOne, false, Hex(sixtyOne.substr(0, 30)) + "\r\n" + Hex(sixtyOne.substr(30, 30)) + "\r\n" + Hex(sixtyOne.substr(60)) + "\r\n"},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.hex, Bytes(HexDump(c.bytes.data(), (int)c.bytes.size(), c.noBreaks))) << c.bytes.size();
    EXPECT_EQ("4142", Bytes(HexDump("AB", -1, true)));
    EXPECT_EQ("30313233343536373839", Bytes(HexDump("0123456789", -1, true)));
}
