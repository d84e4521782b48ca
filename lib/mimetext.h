// mimetext: the pieces of an Internet message that the mail sender writes
// beside its plain text: the RFC 5322 date, quoted-printable lines
// (RFC 2045), encoded words for header text beyond ASCII (RFC 2047) and the
// check of values that must not carry line breaks into a header or an SMTP
// command. Platform-free.
#pragma once

#include <ctime>

#include "strings.h"

namespace MIMETEXT {

// The longest line RFC 5322 allows, without its CR LF.
const int MAXLINE = 998;

// "Thu, 17 Dec 2026 13:01:00 +0000" for calendar time t (UTC).
STRING Date(time_t t);

// True when every byte of text is 7-bit ASCII.
bool IsAscii(const STRING& text);

// One text line (no line ends) as quoted-printable lines of at most 76
// characters, soft breaks "=\r\n" between them, no CR LF at the end.
STRING QuotedPrintable(const STRING& line);

// A header value: as it is when it is ASCII and short, otherwise encoded
// words in charset (each at most 75 characters), folded with "\r\n ".
// prefixLength: the characters of "Name: " in front of it.
STRING HeaderText(const STRING& text, const char* charset, int prefixLength);

// A display name as a header phrase: bare when it is only letters, digits
// and blanks, otherwise quoted (or encoded words beyond ASCII).
STRING Phrase(const STRING& name, const char* charset);

// True when value holds a carriage return, line feed or NUL byte, or, with
// address set, an angle bracket: such a value would end a header or an SMTP
// command early and start one of its own.
bool Unsafe(const STRING& value, bool address);

} // namespace MIMETEXT
