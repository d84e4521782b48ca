// The order processing's tool: the key out of a language library's string
// table, and the order out of a received mail.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "email2.h"
#include "ordermail.h"
#include "peresource.h"

#ifdef _WIN32
#include <windows.h>

#include "testpaths.h"
#endif

namespace {

const char* const Key = "kQ7vR2mX9pL4tW8zN3bH6sDj";

// Writes v little-endian, low byte first; 0x8664 becomes 0x64, 0x86. operator[] is unchecked, so
// at + 1 must lie inside image.
void Put16(std::string& image, size_t at, uint32_t v)
{
    image[at] = (char)(v & 0xFF);
    image[at + 1] = (char)(v >> 8 & 0xFF);
}

// Builds on two Put16 calls with the low half first, so 0x80000018 is stored as 18 00 00 80.
void Put32(std::string& image, size_t at, uint32_t v)
{
    Put16(image, at, v & 0xFFFF);
    Put16(image, at + 2, v >> 16);
}

// A 64-bit resource-only image holding one string table block: block number
// id / 16 + 1, with text as its entry id % 16 (UTF-16 code units as given).
std::string ImageWithString(int id, const std::u16string& text)
{
    // The PE header sits at 0x40. The optional header follows the 4-byte signature and 20-byte
    // file header, at 0x58. The section table follows the 240-byte optional header, at 0x148. The
    // single section's raw data starts at file offset 0x200.
    const size_t pe = 0x40, optional = pe + 24, sections = optional + 240, raw = 0x200;
    // The section's virtual address. The data entry points at rva + 0x58, which maps to file
    // offset 0x258, where the string block is appended.
    const uint32_t rva = 0x1000;
    // Three 0x18-byte directories plus a 16-byte data entry fill exactly 0x58 bytes after raw. The
    // block is appended behind them.
    std::string image(raw + 0x58, '\0');
    image[0] = 'M', image[1] = 'Z';
    // The field at 0x3C tells a reader where the PE header starts.
    Put32(image, 0x3C, pe);
    image.replace(pe, 4, std::string("PE\0\0", 4));
    Put16(image, pe + 4, 0x8664);
    Put16(image, pe + 6, 1);     // one section
    Put16(image, pe + 20, 240);  // PE32+ optional header with 16 directories
    Put16(image, optional, 0x20B);
    // In a PE32+ optional header, offset 108 holds the number of data directories. The 16
    // directories begin at offset 112.
    Put32(image, optional + 108, 16);
    // The string block: 16 counted strings, ours at id % 16.
    std::string block;
    // Each of the 16 entries is a 16-bit count followed by that many UTF-16 units. Only entry id %
    // 16 is non-empty. For id 3178 that is entry 10 of block 199.
    for (int i = 0; i < 16; ++i) {
        std::u16string s = i == id % 16 ? text : u"";
        // The length is split into its low and high byte. A 24-character key gives 0x18, 0x00.
        block += (char)(s.size() & 0xFF), block += (char)(s.size() >> 8);
        for (char16_t c : s)
            block += (char)(c & 0xFF), block += (char)(c >> 8);
    }
    // Resource tree: type 6 -> block id -> language 0x409 -> data entry.
    auto directory = [&](size_t at, uint32_t name, uint32_t offset) {
        // Offset 14 holds the count of ID entries; the named-entry count at 12 stays zero. The
        // single entry follows at 16, as an ID and an offset relative to the section start.
        Put16(image, at + 14, 1);
        Put32(image, at + 16, name);
        Put32(image, at + 20, offset);
    };
    // Type 6 is the string-table type. The high bit on the offset marks a subdirectory, here the
    // one at 0x18.
    directory(raw, 6, 0x80000018);
    directory(raw + 0x18, (uint32_t)(id / 16 + 1), 0x80000030);
    // This offset lacks the high bit, so it points at a data entry (at 0x48) rather than a further
    // directory.
    directory(raw + 0x30, 0x409, 0x48);
    // The data entry holds the block's RVA and its byte length.
    Put32(image, raw + 0x48, rva + 0x58);
    Put32(image, raw + 0x4C, (uint32_t)block.size());
    image += block;
    // The section covers the tree plus the block. For the 24-character key: 0x58 + 16·2 + 24·2 =
    // 168 bytes.
    uint32_t size = (uint32_t)(image.size() - raw);
    // Data directory 2 is the resource directory. Each directory is an RVA followed by a size, 8
    // bytes apart.
    Put32(image, optional + 112 + 2 * 8, rva);
    Put32(image, optional + 112 + 2 * 8 + 4, size);
    // Section header layout: the name in 8 bytes, zero-padded. Then virtual size at +8, virtual
    // address at +12, raw size at +16 and raw file offset at +20.
    image.replace(sections, 5, ".rsrc");
    Put32(image, sections + 8, size);
    Put32(image, sections + 12, rva);
    Put32(image, sections + 16, size);
    Put32(image, sections + 20, (uint32_t)raw);
    return image;
}

std::string KeyOf(const std::string& image, int id, std::string& error)
{
    std::string text;
    return PeStringResource(image, id, text, error) ? text : "<none>";
}

// A multipart/mixed mail with boundary b. The given text is the plain part, and the base64
// attachment is named order.skf.
std::string Mail(const std::string& text, const std::string& attachment)
{
    return "From: customer@example.com\r\nTo: orders@example.com\r\nSubject: Foo 5.0 Order\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n" +
           text + "\r\n--b\r\nContent-Type: application/octet-stream; name=\"order.skf\"\r\n"
                  "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"order.skf\"\r\n\r\n" +
           attachment + "\r\n--b--\r\n\r\n";
}

// EXPECT_TRUE records a sealing failure but lets the test go on. The copy uses Length(), so any
// zero bytes in the envelope are kept.
std::string Seal(const std::string& body)
{
    STRING envelope;
    EXPECT_TRUE(SealEnvelope(body.data(), (int)body.size(), Key, envelope));
    return std::string(envelope.Buffer, (size_t)envelope.Length());
}

std::string Base64(const std::string& data)
{
    STRING bytes;
    // The STRING is made by length, so binary envelope bytes survive into the encoding.
    bytes.Make((int)data.size(), data.data());
    STRING encoded = bytes.ToBase64(true);
    return std::string(encoded.Buffer, (size_t)encoded.Length());
}

} // namespace

TEST(OrderDecryptKey, StringOfALanguageLibrary)
{
    std::string error;
    // 3178 sits in the middle of block 199. 3168 and 3183 are its first and last entries, testing
    // both edges of id % 16.
    EXPECT_EQ(Key, KeyOf(ImageWithString(3178, u"kQ7vR2mX9pL4tW8zN3bH6sDj"), 3178, error)) << error;
    EXPECT_EQ("first", KeyOf(ImageWithString(3168, u"first"), 3168, error)) << error;   // entry 0 of the block
    EXPECT_EQ("last", KeyOf(ImageWithString(3183, u"last"), 3183, error)) << error;      // entry 15

    // Each case must fail with exactly this reason. The same error string is reused and checked
    // after every call.
    struct {
        std::string image;
        int id;
        const char* error;
    } refused[] = {
        {ImageWithString(3178, u"key"), 3177, "no string 3177 in the library"},   // same block, empty entry
        {ImageWithString(3178, u"key"), 3200, "no string 3200 in the library"},   // another block
        {ImageWithString(3178, u"Schl\u00fcssel"), 3178, "string 3178 holds characters other than printable ASCII"},
        {"MZ", 3178, "not a PE image"},
        {"plain text", 3178, "not a Windows program or library (no MZ header)"},
    };
    for (auto& c : refused) {
        EXPECT_EQ("<none>", KeyOf(c.image, c.id, error));
        EXPECT_EQ(c.error, error);
    }
}

// Every cut of the file and offsets that point anywhere fail cleanly (the
// sanitizers of the native build watch the reads).
TEST(OrderDecryptKey, DamagedImagesFailCleanly)
{
    // Every prefix of the image, down to empty, must be refused. This includes cuts that lose only
    // the last byte of the key.
    std::string whole = ImageWithString(3178, u"kQ7vR2mX9pL4tW8zN3bH6sDj"), error;
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ("<none>", KeyOf(whole.substr(0, n), 3178, error)) << n;
    // Starting at the header-offset field, every 16-bit word in turn becomes 0xFFFF, spoiling
    // offsets, counts and lengths one at a time.
    for (size_t at = 0x3C; at < whole.size(); at += 2) {
        std::string damaged = whole;
        Put16(damaged, at, 0xFFFF);
        std::string text;
        PeStringResource(damaged, 3178, text, error);   // whatever it says, it reads nothing outside
    }
}

#ifdef _WIN32
TEST(OrderDecryptKey, SameKeyAsTheSystemReadsFromTheLanguageLibraries)
{
    for (const char* name : {"setupenglish.dll", "setupgerman.dll", "setupfrench.dll", "setuphungarian.dll"}) {
        std::string path = testpaths::Binary(std::string("setup/") + name);
        // Loaded as a data file, so the library is only mapped for resource lookups and none of
        // its code runs.
        HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_TRUE(module) << path;
        // Starts empty, so a string that LoadStringA can't find is compared as "".
        char expected[256] = "";
        LoadStringA(module, 3178, expected, sizeof expected);
        FreeLibrary(module);
        FILE* file = fopen(path.c_str(), "rb");
        ASSERT_TRUE(file);
        std::string image;
        char buffer[4096];
        // Reads the whole file in 4096-byte chunks, because PeStringResource works on the image in
        // memory.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;)
            image.append(buffer, n);
        fclose(file);
        std::string error;
        EXPECT_EQ(expected, KeyOf(image, 3178, error)) << name << ": " << error;
        // Every shipped key must also pass KeyProblem's multiple-of-8 rule.
        EXPECT_EQ(0u, strlen(expected) % 8) << name;
    }
}
#endif

TEST(OrderDecryptMail, BodyFirstThenTheAttachment)
{
    // CR LF pairs and a form feed must come back unchanged.
    std::string order = "  1x  Product\r\n  VISA card: 4111-1111-1111-1111   12/29\r\n\f  page two\r\n";
    std::string armour = Seal(order);
    std::string damagedText = armour;
    // A character just past the BEGIN marker is replaced. The text copy then no longer opens, and
    // only the attachment can supply the order.
    damagedText[armour.find("BEGIN") + 10] = 'z';
    struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"whole mail", Mail(armour, Base64(armour))},
        {"text damaged, attachment whole", Mail(damagedText, Base64(armour))},
        {"attachment saved alone", armour},
        {"armour pasted from a mail reader", "Order:\n" + armour + "\n-- \nsignature\n"},
    };
    // Each form must open: full mail, text spoiled so the attachment serves, bare armour, and
    // armour with LF line ends and trailing lines.
    for (auto& c : cases) {
        std::string opened, error;
        EXPECT_TRUE(OrderFromMail(c.input, Key, opened, error)) << c.name << ": " << error;
        EXPECT_EQ(order, opened) << c.name;
    }
}

TEST(OrderDecryptMail, ReasonsWhenNothingOpens)
{
    std::string armour = Seal("order text\r\n"), opened, error;
    // When neither copy opens, the reasons are joined with "; ", and the attachment's reason is
    // prefixed with its file name.
    EXPECT_FALSE(OrderFromMail(Mail(armour, Base64(armour)), "AnotherKeyOf16by", opened, error));
    EXPECT_EQ("the key does not open this envelope; attachment order.skf: the key does not open this envelope", error);
    EXPECT_FALSE(OrderFromMail("From: a\r\n\r\nHello\r\n", Key, opened, error));
    EXPECT_EQ("no \"" ENVELOPE_BEGIN "\" line", error);
    // opened must be empty even after two failed calls.
    EXPECT_EQ("", opened);
}

TEST(OrderDecryptMail, TextAndAttachmentMustHoldTheSameOrder)
{
    std::string order = "  1x  Product\r\n", other = "  9x  Product\r\n";
    std::string armour = Seal(order), otherArmour = Seal(other);
    STRING foreign;
    // Sealed under a different 16-byte key, to build an attachment that Key doesn't open.
    ASSERT_TRUE(SealEnvelope(order.data(), (int)order.size(), "AnotherKeyOf16by", foreign));
    std::string damaged = armour;
    damaged[armour.find("BEGIN") + 10] = 'z';
    struct {
        const char* name;
        std::string input;
        bool opens;
    } cases[] = {
        {"the same order twice", Mail(armour, Base64(armour)), true},
        {"attachment damaged", Mail(armour, Base64(damaged)), true},
        {"another order in the attachment", Mail(armour, Base64(otherArmour)), false},
        {"another order in the text", Mail(otherArmour, Base64(armour)), false},
        {"attachment under another key", Mail(armour, Base64(std::string(foreign.Buffer, foreign.Length()))), false},
    };
    // Per the cases, a damaged attachment is passed over and the text alone suffices. An
    // attachment holding another order, or sealed under another key, is reported as a different
    // order.
    for (auto& c : cases) {
        std::string opened, error;
        EXPECT_EQ(c.opens, OrderFromMail(c.input, Key, opened, error)) << c.name << ": " << error;
        if (c.opens) {
            EXPECT_EQ(order, opened) << c.name;
        } else {
            EXPECT_EQ("the text and the attachment order.skf hold different orders", error) << c.name;
            EXPECT_EQ("", opened) << c.name;
        }
    }
}

TEST(OrderDecryptKey, UnusableKeysAreNamed)
{
    // An empty result means the key is usable. Otherwise the reason gives the byte count, as with
    // 25 = 24 + 1.
    EXPECT_EQ("is empty", KeyProblem(""));
    EXPECT_EQ("has 7 bytes, not a multiple of 8", KeyProblem("1234567"));
    EXPECT_EQ("has 25 bytes, not a multiple of 8", KeyProblem(std::string(Key) + "x"));
    EXPECT_EQ("", KeyProblem(Key));
    EXPECT_EQ("", KeyProblem("2}r]0?\\1.K0gijleN920%1!%"));   // weak for libgcrypt, a key all the same
}
