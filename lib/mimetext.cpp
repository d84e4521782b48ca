// mimetext: RFC 5322 dates, quoted-printable, encoded words, unsafe values.
#include "mimetext.h"

#include <cstring>

namespace MIMETEXT {

namespace {

const char* const HEX = "0123456789ABCDEF";
// An encoded word may be 75 characters; "=?" charset "?B?" ... "?=" around
// base64 of whole 3-byte groups.
const int ENCODEDWORD = 75;

bool IsQpLiteral(unsigned char c) { return (c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t'; }

STRING Bytes(const char* data, int length)
{
    STRING s("");
    s.AppendBytes(data, length);
    return s;
}

} // namespace

STRING Date(time_t t)
{
    static const char* const days = "SunMonTueWedThuFriSat";
    static const char* const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    struct tm utc = {};
#ifdef _WIN32
    // The C run-time keeps gmtime's result per thread on Windows.
    if (const struct tm* p = std::gmtime(&t))
        utc = *p;
#else
    gmtime_r(&t, &utc);
#endif
    STRING date;
    date.Format("%.3s, %02d %.3s %04d %02d:%02d:%02d +0000", days + 3 * (utc.tm_wday % 7), utc.tm_mday,
                months + 3 * (utc.tm_mon % 12), utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return date;
}

bool IsAscii(const STRING& text)
{
    for (int i = 0; i < text.Length(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

STRING QuotedPrintable(const STRING& line)
{
    STRING out("");
    int column = 0;
    int length = line.Length();
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // A blank at the end of a line would be lost in transport.
        bool literal = IsQpLiteral(c) && !((c == ' ' || c == '\t') && i == length - 1);
        int width = literal ? 1 : 3;
        // Room for the soft break "=" within 76 characters.
        if (column + width > 75) {
            out += "=\r\n";
            column = 0;
        }
        if (literal) {
            out += static_cast<char>(c);
        } else {
            out += '=';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
        column += width;
    }
    return out;
}

STRING HeaderText(const STRING& text, const char* charset, int prefixLength)
{
    if (IsAscii(text) && prefixLength + text.Length() <= 76)
        return text;
    STRING open = STRING("=?") || charset;
    open += "?B?";
    // Whole groups of 3 bytes, so that each word decodes on its own; the
    // first word shares its line with the header's name.
    STRING out("");
    int width = 76 - prefixLength < ENCODEDWORD ? 76 - prefixLength : ENCODEDWORD;
    for (int at = 0; at < text.Length();) {
        int chunk = (width - open.Length() - 2) / 4 * 3;
        int n = text.Length() - at < chunk ? text.Length() - at : chunk;
        if (at > 0)
            out += "\r\n ";
        out += open;
        out += Bytes((const char*)text + at, n).ToBase64(false);
        out += "?=";
        at += n;
        width = ENCODEDWORD;
    }
    return out;
}

STRING Phrase(const STRING& name, const char* charset)
{
    if (!IsAscii(name))
        return HeaderText(name, charset, 0);
    bool bare = name.Length() > 0;
    for (int i = 0; i < name.Length() && bare; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
    }
    if (bare)
        return name;
    STRING quoted("\"");
    for (int i = 0; i < name.Length(); ++i) {
        if (name[i] == '"' || name[i] == '\\')
            quoted += '\\';
        quoted += name[i];
    }
    quoted += '"';
    return quoted;
}

bool Unsafe(const STRING& value, bool address)
{
    for (int i = 0; i < value.Length(); ++i) {
        char c = value[i];
        if (c == '\r' || c == '\n' || c == '\0' || (address && (c == '<' || c == '>')))
            return true;
    }
    return false;
}

} // namespace MIMETEXT
