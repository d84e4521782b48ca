// The order mail's envelope: its text, its ciphertext (read back with OpenSSL
// natively), and the receiving side that opens it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assertlog.h"
#include "crypto.h"
#include "email2.h"
#include "openssloracle.h"

namespace {

const char* const Key = "kQ7vR2mX9pL4tW8zN3bH6sDj";

std::string Bytes(const STRING& s) { return s.NotNull() ? std::string(s.Buffer, (size_t)s.StrLen) : "<null>"; }

std::string Body(int n)
{
    std::string body;
    for (int i = 0; i < n; ++i)
        body += (char)(i % 10 == 9 ? '\n' : 'a' + i % 26);
    return body;
}

std::string Seal(const std::string& body, const char* key = Key)
{
    STRING envelope;
    if (!SealEnvelope(body.data(), (int)body.size(), key, envelope))
        return "<refused>";
    return Bytes(envelope);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "text does not end in CR LF";
    return lines;
}

// The hex lines between the markers.
std::vector<std::string> HexLines(const std::string& envelope)
{
    std::vector<std::string> lines = Lines(envelope);
    EXPECT_GE(lines.size(), 4u);
    if (lines.size() < 4)
        return {};
    EXPECT_EQ("", lines[0]);
    EXPECT_EQ(ENVELOPE_BEGIN, lines[1]);
    EXPECT_EQ(ENVELOPE_END, lines.back());
    return std::vector<std::string>(lines.begin() + 2, lines.end() - 1);
}

} // namespace

TEST(Envelope, HexLinesOfThirtyBytes)
{
    struct {
        int body;
        std::vector<size_t> lineLengths;
    } cases[] = {
        {0, {16}},            // one block of eight "@"
        {7, {16}},
        {16, {48}},           // a whole block of fill on top
        {17, {48}},
        {60, {60, 60, 8}},    // 64 bytes
        {232, {60, 60, 60, 60, 60, 60, 60, 60}},   // exactly 240 bytes: no short line
    };
    for (auto& c : cases) {
        std::vector<std::string> hex = HexLines(Seal(Body(c.body)));
        std::vector<size_t> lengths;
        for (auto& line : hex) {
            lengths.push_back(line.size());
            EXPECT_EQ(std::string::npos, line.find_first_not_of("0123456789abcdef")) << line;
        }
        EXPECT_EQ(c.lineLengths, lengths) << "body of " << c.body;
    }
}

TEST(Envelope, SameBytesEachTimeSoEachMailStandsAlone)
{
    std::string body = Body(100);
    EXPECT_EQ(Seal(body), Seal(body));
    EXPECT_NE(Seal(body), Seal(body, "AnotherKeyOf16by"));
}

#ifdef TORVO_OPENSSL_ORACLE
static std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return bytes;
}

TEST(Envelope, OpenSslReadsTheBodyAndItsFill)
{
    for (int n : {0, 1, 8, 16, 17, 60, 728, 3000}) {
        std::string body = Body(n), hex;
        for (auto& line : HexLines(Seal(body)))
            hex += line;
        std::string plain = oracle::BlowfishCbc(Key, FromHex(hex), false);
        size_t fill = 8 - n % 8;
        EXPECT_EQ(body + std::string(fill, '@'), plain) << n;
    }
}
#endif

TEST(Envelope, RefusedWithoutAKey)
{
    STRING envelope("untouched");
    EXPECT_FALSE(SealEnvelope("Card 4111", 9, "", envelope));
    EXPECT_FALSE(SealEnvelope("Card 4111", 9, nullptr, envelope));
    EXPECT_EQ("untouched", Bytes(envelope));
}

TEST(Envelope, OpenedAgainFromAMailOrTheBareArmour)
{
    std::string body = "Order\r\n  1x  Product\r\nCard: 4111-1111-1111-1111   12/29\r\n";
    std::string armour = Seal(body);
    // What a mail client keeps: headers around it, line ends made LF, blanks
    // at line ends.
    std::string mail = "From: a@b\r\nSubject: Foo 5.0 Order\r\n\r\n" + armour + "\r\n--boundary--\r\n";
    std::string unixMail;
    for (char c : mail)
        if (c != '\r')
            unixMail += c == '\n' ? std::string(" \n") : std::string(1, c);
    for (const std::string& text : {armour, mail, unixMail}) {
        STRING opened, error;
        EXPECT_TRUE(OpenEnvelope(text.data(), (int)text.size(), Key, opened, error)) << Bytes(error);
        EXPECT_EQ(body, Bytes(opened));
    }
    // A body that is a whole number of blocks loses exactly its eight "@".
    std::string eight = "123456\r\n";
    STRING opened, error;
    std::string sealed = Seal(eight);
    ASSERT_TRUE(OpenEnvelope(sealed.c_str(), -1, Key, opened, error));
    EXPECT_EQ(eight, Bytes(opened));
}

TEST(Envelope, DamagedOrForeignEnvelopesAreNamed)
{
    std::string armour = Seal(Body(40));
    size_t firstHex = armour.find('\n', 3) + 1;
    std::string odd = armour, foreign = armour, shortened = armour;
    odd.erase(firstHex, 1);
    foreign[firstHex] = 'x';
    shortened.erase(firstHex, 2);
    struct {
        std::string text;
        const char* key;
        const char* error;
    } cases[] = {
        {"just a mail", Key, "no \"" ENVELOPE_BEGIN "\" line"},
        {armour.substr(0, armour.size() - 32), Key, "no \"" ENVELOPE_END "\" line"},
        {odd, Key, "the envelope holds 95 hex digits, not a whole number of 16"},
        {shortened, Key, "the envelope holds 94 hex digits, not a whole number of 16"},
        {foreign, Key, "unexpected character 0x78 in the envelope"},
        {"\r\n" ENVELOPE_BEGIN "\r\n" ENVELOPE_END "\r\n", Key, "the envelope holds 0 hex digits, not a whole number of 16"},
        {armour, "WrongKeyWrongKey", "the key does not open this envelope"},
        {armour, "", "no key"},
    };
    for (auto& c : cases) {
        STRING opened("before"), error;
        EXPECT_FALSE(OpenEnvelope(c.text.data(), (int)c.text.size(), c.key, opened, error));
        EXPECT_EQ(c.error, Bytes(error));
        EXPECT_EQ("before", Bytes(opened));
    }
}

// The receiver knows no length: the ending alone tells a right key from a
// wrong one, so all of it is checked.
TEST(Envelope, OnlyTheWholeEndingCountsAsOpened)
{
    struct {
        std::string plain;
        int length;   // -1: not an envelope's plaintext
    } cases[] = {
        {"@@@@@@@@", 0},                       // empty body
        {"ab\r\n@@@@", 4},
        {"abcd\r\n@@", 6},
        {"abcdef\r\n@@@@@@@@", 8},
        {"abcdefg\r\n@@@@@@@", 9},
        {"abcdefg@", -1},                      // the old check took this: '@' last, no line end
        {"abcdef\n@", -1},                    // LF alone
        {"abcde\r\r@", -1},
        {"@@@@@@@", -1},                       // not a whole block
        {"ab\r\n@@@@@@@@@@@@", -1},          // more fill than a block
        {"abc\r\n@@@@@@@@@@@", -1},
        {"abcdefgh", -1},                      // no fill at all
        {"@@@@@@@@@@@@@@@@", -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.length, EnvelopeBodyLength(c.plain.data(), (int)c.plain.size())) << c.plain;
}

TEST(Envelope, WrongKeysAreRefusedAlsoWhenTheLastByteHappensToBeFill)
{
    std::string body = "Order\r\n  1x  Product\r\n";
    std::string armour = Seal(body);
    std::string hex = HexLines(armour)[0];
    auto bytesAt = [&hex](size_t block) {
        std::string bytes;
        for (size_t at = block * 16; at < block * 16 + 16; at += 2)
            bytes += (char)std::stoi(hex.substr(at, 2), nullptr, 16);
        return bytes;
    };
    std::string previous = bytesAt(1), last = bytesAt(2);
    // About one wrong key in 256 leaves "@" as the last byte, which alone
    // once passed for a right key; find a few such keys and try them.
    int tried = 0;
    for (int i = 0; i < 20000 && tried < 3; ++i) {
        std::string key = "WrongKey" + std::to_string(100000000 + i).substr(1);
        std::string plain(8, '\0');
        CRYPTO crypto(key.data(), (int)key.size());
        crypto.Decrypt(last.data(), &plain[0], 8);
        if ((char)(plain[7] ^ previous[7]) != ENVELOPE_FILL)
            continue;
        ++tried;
        STRING opened, error;
        EXPECT_FALSE(OpenEnvelope(armour.data(), (int)armour.size(), key.c_str(), opened, error)) << key;
        EXPECT_EQ("the key does not open this envelope", Bytes(error)) << key;
    }
    EXPECT_EQ(3, tried);
}

TEST(Envelope, WeakBlowfishKeySealsAndOpens)
{
    const char* weak = "2}r]0?\\1.K0gijleN920%1!%";
    std::string body = "Order\r\n";
    STRING envelope, opened, error;
    ASSERT_TRUE(SealEnvelope(body.data(), (int)body.size(), weak, envelope));
    ASSERT_TRUE(OpenEnvelope(envelope.Buffer, envelope.Length(), weak, opened, error)) << Bytes(error);
    EXPECT_EQ(body, Bytes(opened));
}
