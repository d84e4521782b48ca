// The STRING codecs that read outside text: backslash escapes (every value of
// a key/value file), base64 (binary values, mail), hex, and fields split by
// Token (every "|" and ";" list). Each encoder's output decodes to its input;
// each decoder takes any text.
#include <cstring>
#include <initializer_list>

#include "fuzzsupport.h"

using fuzzsupport::Check;
using fuzzsupport::SameBytes;

namespace {

int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

void Escapes(const STRING& text, const char* extra)
{
    STRING escaped = text.Escape(extra);
    for (int i = 0; i < escaped.Length(); i++) {
        unsigned char c = static_cast<unsigned char>(escaped[i]);
        Check(c >= 32 && c <= 127, "Escape leaves no control or high byte");
    }
    Check(SameBytes(escaped.Unescape(false), text), "Unescape(Escape(x)) == x");
    Check(SameBytes(escaped.Unescape(true), text), "lenient Unescape(Escape(x)) == x");
    // Any text unescapes, strictly or leniently, and never grows.
    Check(text.Unescape(false).Length() <= text.Length(), "strict Unescape grows");
    Check(text.Unescape(true).Length() <= text.Length(), "lenient Unescape grows");
}

void Hex(const STRING& text)
{
    STRING hex = text.ToHex();
    Check(hex.Length() == 2 * text.Length(), "ToHex length");
    for (int i = 0; i < text.Length(); i++) {
        Check(std::strchr("0123456789abcdef", hex[2 * i]) && std::strchr("0123456789abcdef", hex[2 * i + 1]),
              "ToHex digits");
        Check(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]) == static_cast<unsigned char>(text[i]),
              "ToHex decodes to the byte");
    }
}

void Base64(const STRING& text)
{
    for (bool lineBreaks : {false, true}) {
        STRING encoded = text.ToBase64(lineBreaks);
        Check(SameBytes(encoded.FromBase64(), text), "FromBase64(ToBase64(x)) == x");
        int line = 0;
        for (int i = 0; i < encoded.Length(); i++) {
            if (encoded[i] == '\r') {
                Check(lineBreaks && i + 1 < encoded.Length() && encoded[i + 1] == '\n', "CR LF only as a line end");
                line = 0;
                i++;
            } else {
                // Without line breaks the text is one line of any length.
                Check(++line <= 76 || !lineBreaks, "base64 line longer than 76");
            }
        }
    }
    // Any text decodes; what it decodes to survives a second trip.
    STRING decoded = text.FromBase64();
    Check(decoded.Length() <= text.Length(), "FromBase64 grows");
    Check(SameBytes(decoded.ToBase64(false).FromBase64(), decoded), "base64 of a decoded text");
}

// The fields of a text without NULs, joined by their single delimiter, give
// the text again.
void Fields(const STRING& text, char delimiter)
{
    if (std::memchr(static_cast<const char*>(text), 0, static_cast<size_t>(text.Length())))
        return;
    const char delimiters[2] = {delimiter, 0};
    STRING joined;
    joined.Make(0, "");
    int n = 0;
    for (;; n++) {
        STRING field = text.Token(n, delimiters);
        if (!field.NotNull())
            break;
        if (n > 0)
            joined += delimiter;
        joined += field;
        Check(n <= text.Length(), "more fields than characters");
    }
    Check(n >= 1 && SameBytes(joined, text), "fields joined give the text");
    Check(text.Token(n, delimiters, TOKENFLAG_EMPTY).Length() == 0, "a missing field with TOKENFLAG_EMPTY");
    Check(SameBytes(text.Token(0, delimiters, TOKENFLAG_REST), text), "field 0 to the end is the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Init();
    fuzzsupport::BoundAssertLog();
    if (size == 0)
        return 0;
    // The first byte picks the extra characters to escape and the delimiter.
    const char* extras[] = {"", "={}", "\"", "x\\0123456789abcdef"};
    const char* delimiters = "|; \n";
    STRING text = fuzzsupport::Bytes(data + 1, size - 1);
    Escapes(text, extras[data[0] & 3]);
    Hex(text);
    Base64(text);
    Fields(text, delimiters[(data[0] >> 2) & 3]);
    return 0;
}
