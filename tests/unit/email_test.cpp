// The mail message without a server: construction, attachment parts and the
// boundary, the header block and date, the body's line rules, the lines as
// they go out after DATA (dot-stuffing), and HMAC-MD5 against RFC 2202.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "email.h"
#include "torvo.h"

namespace {

// Uses Length rather than the first NUL, so embedded NUL bytes and what follows them are kept. A
// null STRING shows as "<null>" so it can't be taken for an empty one.
std::string S(const STRING& s) { return s.NotNull() ? std::string(s, s.Length()) : std::string("<null>"); }

// 2002-03-05 14:30:59 UTC
const time_t MARCH5 = 1015338659;

std::string DataLines(const std::string& message)
{
    // The output starts as an empty, not a null, STRING, so the result is exactly what
    // EncodeDataLines appended.
    STRING out("");
    EMAIL::EncodeDataLines(message.data(), static_cast<int>(message.size()), out);
    return S(out);
}

// The expected From lines and Message-ID endings are built from this value rather than from a
// fixed host name.
std::string Domain() { return EMAIL::ClientDomain(); }

// The message with its Message-ID replaced by "<ID>"; id receives the real one.
std::string MaskMessageId(const std::string& message, std::string* id = nullptr)
{
    size_t at = message.find("\r\nMessage-ID: <");
    if (at == std::string::npos)
        return message;
    // 15 is the length of "\r\nMessage-ID: <", so at moves to the id's first character. The id
    // runs up to ">\r\n" and is swapped for "ID", so whole messages compare equal despite the
    // per-message value.
    at += 15;
    size_t end = message.find(">\r\n", at);
    if (id)
        *id = message.substr(at, end - at);
    return message.substr(0, at) + "ID" + message.substr(end);
}

} // namespace

// Sender, receiver and host are trimmed, an empty or all-blank sender becomes "anonymous", and the
// subject is kept exactly. Null arguments act like empty ones.
TEST(Email, ConstructionTrimsAndNamesAnAnonymousSender)
{
    std::string log = (std::filesystem::temp_directory_path() / "email_unit.log").string();
    // Logging is on only around the constructor, so the file holds just its entries. LOGITCLOSE
    // closes the file before it is read back below.
    LogOption(("/LOGIT:" + log).c_str());
    EMAIL mail("   ", "  someone@example.com ", " Hi ", "body", " mail.example.com  ");
    LogOption("/LOGITCLOSE");
    EXPECT_EQ("anonymous", S(mail.Sender));
    EXPECT_EQ("someone@example.com", S(mail.Receiver));
    EXPECT_EQ(" Hi ", S(mail.Subject));   // the subject stays as given
    EXPECT_EQ("mail.example.com", S(mail.SmtpHost));
    EXPECT_EQ("", S(mail.User));
    EXPECT_EQ("", S(mail.Password));
    EXPECT_EQ(0, mail.Attachments.Count());
    EXPECT_EQ(0, mail.Sent);

    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The log shows the values as they were passed in.
    EXPECT_NE(std::string::npos, text.str().find("EMAIL::Sender    \r\n"));
    EXPECT_NE(std::string::npos, text.str().find("EMAIL::Receiver   someone@example.com \r\n"));
    EXPECT_NE(std::string::npos, text.str().find("EMAIL::Subject  Hi \r\n"));
    EXPECT_NE(std::string::npos, text.str().find("EMAIL::SmtpHost  mail.example.com  \r\n"));
    std::remove(log.c_str());

    EMAIL nulls(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ("anonymous", S(nulls.Sender));
    EXPECT_EQ("", S(nulls.Receiver));
}

// BuildMessage takes the time as an argument, so the Date header is fixed. An empty sender gives
// the anonymous address at the client domain. The LF in the body becomes CR LF, and the body ends
// with one extra empty line.
TEST(Email, PlainMessageHeaderBlock)
{
    EMAIL mail("", "to@example.com", "Subject line", "Hello\nWorld", "h");
    std::string message = S(mail.BuildMessage(MARCH5));
    std::string id;
    EXPECT_EQ("From: anonymous <anonymous@" + Domain() + ">\r\n"
              "To: to@example.com\r\n"
              "Date: Tue, 05 Mar 2002 14:30:59 +0000\r\n"
              "Subject: Subject line\r\n"
              "Message-ID: <ID>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=windows-1252\r\n"
              "Content-Transfer-Encoding: 7bit\r\n"
              "\r\n"
              "Hello\r\n"
              "World\r\n"
              "\r\n",
              MaskMessageId(message, &id));
    // The id starts with the Unix time and a dot and ends with "@" and the client domain.
    EXPECT_EQ(0u, id.find("1015338659.")) << id;
    EXPECT_EQ("@" + Domain(), id.substr(id.size() - Domain().size() - 1));
    // Unique per message, also for the same mail built twice in one second.
    std::string second;
    // Same mail, same time: the ids must still differ, so more than the time must go into each
    // one.
    MaskMessageId(S(mail.BuildMessage(MARCH5)), &second);
    EXPECT_NE(id, second);
}

// From always holds an address. A sender containing "@" stands alone. Any other text becomes a
// display name before the anonymous address. A comma makes the name quoted, quotes inside it get
// backslashes, and a byte beyond ASCII turns the name into a base64 encoded word in windows-1252.
TEST(Email, FromIsAlwaysAnAddress)
{
    struct {
        const char* sender;
        std::string from;
    } cases[] = {
        {"", "anonymous <anonymous@" + Domain() + ">"},
        {"customer@shop.example", "customer@shop.example"},
        {"John Smith", "John Smith <anonymous@" + Domain() + ">"},
        {"O'Neil, J.", "\"O'Neil, J.\" <anonymous@" + Domain() + ">"},
        {"Say \"hi\"", "\"Say \\\"hi\\\"\" <anonymous@" + Domain() + ">"},
        {"J\xfcrgen", "=?windows-1252?B?SvxyZ2Vu?= <anonymous@" + Domain() + ">"},
    };
    for (const auto& c : cases) {
        EMAIL mail(c.sender, "to@example.com", "s", "b", "h");
        std::string message = S(mail.BuildMessage(MARCH5));
        // Only the first header line, up to and including its CR LF, is compared.
        EXPECT_EQ("From: " + c.from + "\r\n", message.substr(0, message.find("\r\n") + 2)) << c.sender;
    }
}

// The dates are UTC with a +0000 offset: the epoch itself, the last second of 1999, a leap day,
// and a date in the future.
TEST(Email, DateText)
{
    EXPECT_EQ("Tue, 05 Mar 2002 14:30:59 +0000", S(EMAIL::DateText(MARCH5)));
    EXPECT_EQ("Thu, 01 Jan 1970 00:00:00 +0000", S(EMAIL::DateText(0)));
    EXPECT_EQ("Fri, 31 Dec 1999 23:59:59 +0000", S(EMAIL::DateText(946684799)));
    EXPECT_EQ("Thu, 29 Feb 2024 09:05:00 +0000", S(EMAIL::DateText(1709197500)));
    EXPECT_EQ("Thu, 17 Dec 2026 13:01:00 +0000", S(EMAIL::DateText(1797512460)));
}

// Trailing blanks and tabs are cut, and both CR LF and LF end a line. A CR inside a line becomes a
// blank, and leading CRs vanish. A line that is just a dot, or a dot and a blank, goes out as ".
// ", while ".." is left alone. Every body gets one more empty line.
TEST(Email, BodyLineRules)
{
    struct {
        const char* body;
        const char* lines;
    } cases[] = {
        {"trailing  \t \nnext", "trailing\r\nnext\r\n"},
        {"crlf\r\nlines\r\n", "crlf\r\nlines\r\n\r\n"},
        {"in\rside", "in side\r\n"},
        {"\r\rlead", "lead\r\n"},
        {".", ". \r\n"},
        {"a\n.\nb", "a\r\n. \r\nb\r\n"},
        {"..", "..\r\n"},
        {". ", ". \r\n"},
        {"  indented", "  indented\r\n"},
        {"", "\r\n"},
    };
    for (const auto& c : cases) {
        EMAIL mail("a", "b", "s", c.body, "h");
        std::string message = S(mail.BuildMessage(MARCH5));
        // The first empty line ends the headers; the rest is the body.
        size_t bodyAt = message.find("\r\n\r\n") + 4;
        EXPECT_EQ(std::string(c.lines) + "\r\n", message.substr(bodyAt)) << c.body;
        // These bodies are plain ASCII with short lines, so all of them stay 7bit.
        EXPECT_NE(std::string::npos, message.find("Content-Transfer-Encoding: 7bit\r\n\r\n")) << c.body;
    }
}

// Text beyond ASCII and lines too long for mail go out quoted-printable:
// every line at most 76 characters, the text unchanged once decoded.
TEST(Email, QuotedPrintableBody)
{
    // 150 words with a byte beyond ASCII make one line far over 76 characters, which must be split
    // with soft breaks.
    std::string paragraph;
    for (int i = 0; i < 150; ++i)
        paragraph += "word\xe9 ";
    paragraph += "end";
    struct {
        std::string body;
        const char* lines;   // null: only the line lengths and the decoded text are checked
        std::string text;    // the decoded text, when it is not the body
    } cases[] = {
        {"\xe4\xf6\xfc \xdf", "=E4=F6=FC =DF\r\n", ""},
        {"\xe9 a=b\tc", "=E9 a=3Db\tc\r\n", ""},
        // The lone dot keeps its blank, which must survive the transport.
        {".\n\xe9", ".=20\r\n=E9\r\n", ". \n\xe9"},
        {std::string(1200, 'x'), nullptr, ""},
        {paragraph, nullptr, ""},
    };
    for (const auto& c : cases) {
        EMAIL mail("a", "b", "s", c.body.c_str(), "h");
        std::string message = S(mail.BuildMessage(MARCH5));
        EXPECT_NE(std::string::npos, message.find("charset=windows-1252\r\nContent-Transfer-Encoding: "
                                                  "quoted-printable\r\n\r\n"));
        std::string body = message.substr(message.find("\r\n\r\n") + 4);
        if (c.lines) {
            EXPECT_EQ(std::string(c.lines) + "\r\n", body) << c.body;
        }
        // Each "=XX" becomes one byte. A line ending in "=" is a soft break and joins the next
        // line. Any other line end becomes "\n". No line may exceed 76 characters.
        std::istringstream lines(body);
        std::string decoded;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            EXPECT_LE(line.size(), 76u);
            bool soft = !line.empty() && line.back() == '=';
            // On a soft line the loop stops before the final "=" so it adds no byte.
            for (size_t i = 0; i < line.size() - (soft ? 1 : 0); ++i) {
                if (line[i] == '=') {
                    decoded += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    decoded += line[i];
                }
            }
            if (!soft)
                decoded += "\n";
        }
        // The decoded text has two more line ends than the body: one ends the last line and one is
        // the empty line every body gets.
        EXPECT_EQ((c.text.empty() ? c.body : c.text) + "\n\n", decoded);
    }
    // Hungarian text is declared in its own code page.
    EXPECT_STREQ("windows-1250", EMAIL::CharsetOf(14));
    EXPECT_STREQ("windows-1252", EMAIL::CharsetOf(7));
}

// A subject with bytes beyond ASCII becomes base64 encoded words of at most 75 characters each.
// Decoding them in order must give back the subject exactly, blanks included, so the blanks travel
// inside the encoded text.
TEST(Email, SubjectBeyondAsciiInEncodedWords)
{
    std::string subject;
    for (int i = 0; i < 40; ++i)
        subject += "\xc1rv\xedzt\xfbr\xf5 ";
    EMAIL mail("a@b.example", "c@d.example", subject.c_str(), "b", "h");
    std::string message = S(mail.BuildMessage(MARCH5));
    size_t from = message.find("Subject: ") + 9;
    std::string header = message.substr(from, message.find("\r\nMessage-ID:") - from);
    std::istringstream words(header);
    std::string decoded;
    for (std::string word; words >> word;) {
        EXPECT_LE(word.size(), 75u);
        ASSERT_EQ(0u, word.find("=?windows-1252?B?")) << word;
        ASSERT_EQ("?=", word.substr(word.size() - 2));
        // 17 is the length of "=?windows-1252?B?" and the other 2 are "?=", so substr leaves only
        // the base64 text.
        decoded += S(STRING(word.substr(17, word.size() - 19).c_str()).FromBase64());
    }
    EXPECT_EQ(subject, decoded);
    // Folded: no header line is longer than 76 characters.
    std::istringstream lines(message.substr(0, message.find("\r\n\r\n")));
    // getline splits at LF and keeps the CR, so 77 allows 76 characters plus the CR.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 77u) << line;
}

// Sender, receiver, subject and host come from configuration files and the
// registry; a line break in one of them would add a header or an SMTP
// command of its own.
TEST(Email, UnsafeFieldsAreRefused)
{
    // Built in steps because a string literal would end at the NUL: "a@b", a NUL byte, then "x".
    std::string nul("a@b", 3);
    nul += '\0';
    nul += "x";
    // A CR, LF, NUL or angle bracket in sender or receiver is refused, and so is a line break in
    // the subject or the host. Angle brackets alone in a subject pass. A refused mail also makes
    // SendMail fail with the same reason CheckFields gives.
    struct {
        const char* sender;
        const char* receiver;
        const char* subject;
        const char* host;
        const char* why;   // null: accepted
    } cases[] = {
        {"a@b.example", "c@d.example", "Order", "mail.example", nullptr},
        {"a@b.example", "c@d.example\r\nRCPT TO:<e@f>", "s", "h", "Invalid receiver: it contains a line break, a NUL byte or an angle bracket"},
        {"a@b.example", "c@d.example\n", "s", "h", "Invalid receiver: it contains a line break, a NUL byte or an angle bracket"},
        {"a@b.example", "<c@d.example>", "s", "h", "Invalid receiver: it contains a line break, a NUL byte or an angle bracket"},
        {"a@b.example\rBcc: x@y", "c@d.example", "s", "h", "Invalid sender: it contains a line break, a NUL byte or an angle bracket"},
        {"Ann <a@b.example>", "c@d.example", "s", "h", "Invalid sender: it contains a line break, a NUL byte or an angle bracket"},
        {"a@b.example", "c@d.example", "Order\r\nBcc: x@y", "h", "Invalid subject: it contains a line break, a NUL byte or an angle bracket"},
        {"a@b.example", "c@d.example", "1 < 2 > 0", "h", nullptr},
        {"a@b.example", "c@d.example", "s", "mail.example\r\nHELO x", "Invalid SMTP host: it contains a line break, a NUL byte or an angle bracket"},
    };
    for (const auto& c : cases) {
        EMAIL mail(c.sender, c.receiver, c.subject, "body", c.host);
        STRING why("");
        // The true or false result must match whether a reason is expected.
        EXPECT_EQ(c.why == nullptr, mail.CheckFields(why)) << c.receiver;
        if (c.why) {
            EXPECT_EQ(c.why, S(why));
            char result[EMAIL::RESULTSIZE];
            EXPECT_FALSE(mail.SendMail(mail.BuildMessage(), result, sizeof result, 1000));
            EXPECT_STREQ(c.why, result);
        }
    }
    EMAIL withNul("a@b.example", "c@d.example", "s", "b", "h");
    withNul.Receiver = STRING("");
    // AppendBytes with an explicit length keeps the NUL inside the receiver, which building from a
    // C string would cut off.
    withNul.Receiver.AppendBytes(nul.data(), static_cast<int>(nul.size()));
    STRING why("");
    EXPECT_FALSE(withNul.CheckFields(why));
    // 250 'x' plus "@d.example" makes 260 characters, over the limit of 254.
    EMAIL tooLong("a@b.example", (std::string(250, 'x') + "@d.example").c_str(), "s", "b", "h");
    EXPECT_FALSE(tooLong.CheckFields(why));
    EXPECT_EQ("Invalid receiver: longer than 254 characters", S(why));
}

// With no type given, the part is application/octet-stream. Each stored part is its headers, an
// empty line and the base64 text. With attachments the message becomes multipart/mixed. The text
// part comes first, each attachment follows a boundary line, and the closing boundary ends in
// "--".
TEST(Email, AttachmentPartsAndMultipartLayout)
{
    EMAIL mail("me@here.example", "you@example.com", "Files", "See attached.", "h");
    STRING bytes;
    // Six bytes, including a NUL and 0xFF, encode to eight base64 characters with no padding.
    bytes.AppendBytes("\0\x01\xff" "abc", 6);
    mail.AddAttachment(nullptr, "data.bin", bytes);
    mail.AddAttachment("text/plain", "note.txt", STRING("hi"));
    ASSERT_EQ(2, mail.Attachments.Count());
    EXPECT_EQ("Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
              "\r\n"
              "AAH/YWJj",
              S(mail.Attachments.Item(0)));

    std::string b = EMAIL::BASEBOUNDARY;
    EXPECT_EQ("From: me@here.example\r\nTo: you@example.com\r\nDate: Tue, 05 Mar 2002 14:30:59 +0000\r\n"
              "Subject: Files\r\nMessage-ID: <ID>\r\nMIME-Version: 1.0\r\n"
              "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n"
              "--" + b + "\r\nContent-Type: text/plain; charset=windows-1252\r\n"
              "Content-Transfer-Encoding: 7bit\r\n\r\n"
              "See attached.\r\n\r\n"
              "--" + b + "\r\n" + S(mail.Attachments.Item(0)) + "\r\n"
              "--" + b + "\r\n" + S(mail.Attachments.Item(1)) + "\r\n"
              "--" + b + "--\r\n\r\n",
              MaskMessageId(S(mail.BuildMessage(MARCH5))));
}

TEST(Email, AttachmentBase64LinesHave76CharactersAndNoFinalBreak)
{
    EMAIL mail("", "b", "s", "", "h");
    STRING data;
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>(i * 7);
    mail.AddAttachment(nullptr, "x", data);
    std::string part = S(mail.Attachments.Item(0));
    std::string encoded = part.substr(part.find("\r\n\r\n") + 4);
    // The part must not end in a line break, and no base64 line may pass 76 characters. Joined,
    // the lines must equal the unwrapped ToBase64(false) text and decode to the same length.
    EXPECT_NE("\r\n", encoded.substr(encoded.size() - 2));
    std::istringstream lines(encoded);
    std::string line, joined;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_LE(line.size(), 76u);
        joined += line;
    }
    EXPECT_EQ(S(data.ToBase64(false)), joined);
    EXPECT_EQ(data.Length(), STRING(joined.c_str()).FromBase64().Length());
}

// MakeBoundary starts at BASEBOUNDARY and appends "$" while any attachment contains the candidate.
// With parts holding b and b$$: b, b$ and b$$ are all found, so the result is b$$$.
TEST(Email, BoundaryGrowsWhileAnAttachmentContainsIt)
{
    std::string b = EMAIL::BASEBOUNDARY;
    EMAIL mail("", "b", "s", "", "h");
    EXPECT_EQ(b, S(mail.MakeBoundary()));
    // The base64 alphabet has no "-", so the content type carries the text.
    mail.AddAttachment(("x/" + b).c_str(), "a", STRING("1"));
    EXPECT_EQ(b + "$", S(mail.MakeBoundary()));
    mail.AddAttachment(("x/" + b + "$$").c_str(), "b", STRING("2"));
    EXPECT_EQ(b + "$$$", S(mail.MakeBoundary()));
    // Case matters: only an exact match moves the boundary on.
    EMAIL other("", "b", "s", "", "h");
    other.AddAttachment("x/----=_TORVO_MIME_PART_08154711", "c", STRING("3"));
    EXPECT_EQ(b, S(other.MakeBoundary()));
}

// One more CR LF ends every message. A line starting with a dot gets one more dot. Blanks and CRs
// are trimmed from the right, but tabs stay. ". " is first trimmed to "." and then doubled. A CR
// right after an LF is dropped, and a bare LF becomes CR LF.
TEST(Email, DataLinesAreDotStuffedAndTrimmed)
{
    struct {
        const char* message;
        const char* wire;
    } cases[] = {
        // Every message goes out as if it ended with one more line feed.
        {"a\r\nb\r\n", "a\r\nb\r\n\r\n"},
        {"a", "a\r\n"},
        {"", "\r\n"},
        // A lone dot and any line starting with a dot get one more.
        {".\r\n", "..\r\n\r\n"},
        {". \r\n", "..\r\n\r\n"},
        {".x\r\n..\r\nx.\r\n", "..x\r\n...\r\nx.\r\n\r\n"},
        // Blanks and carriage returns go from the right, not tabs.
        {"text \r \r\n", "text\r\n\r\n"},
        {"tab\t\n", "tab\t\r\n\r\n"},
        // A carriage return right after a line feed belongs to no line.
        {"a\n\rb\n", "a\r\nb\r\n\r\n"},
        {"a\n\r", "a\r\n\r\n"},
        {"\n\n", "\r\n\r\n\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.wire, DataLines(c.message)) << c.message;
}

// The result is the lowercase hex digest. The 80-byte key is longer than MD5's 64-byte block, so
// it is hashed first. The last case is a challenge with its shared secret from RFC 2195.
TEST(Email, HmacMd5MatchesRfc2202)
{
    STRING key;
    // Sixteen 0x0b bytes, added with an explicit length.
    key.AppendBytes(std::string(16, '\x0b').data(), 16);
    EXPECT_EQ("9294727a3638bb1c13f48ef8158bfc9d", S(EMAIL::HmacMd5Hex(key, STRING("Hi There"))));
    EXPECT_EQ("750c783e6ab0b503eaa86e310a5db738",
              S(EMAIL::HmacMd5Hex(STRING("Jefe"), STRING("what do ya want for nothing?"))));
    // A key longer than the 64-byte block is hashed first.
    STRING longKey;
    for (int i = 0; i < 80; ++i)
        longKey += '\xaa';
    EXPECT_EQ("6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd",
              S(EMAIL::HmacMd5Hex(longKey, STRING("Test Using Larger Than Block-Size Key - Hash Key First"))));
    // RFC 2195's example exchange.
    EXPECT_EQ("b913a602c7eda7a495b4e6e7334d3890",
              S(EMAIL::HmacMd5Hex(STRING("tanstaaftanstaaf"),
                                  STRING("<1896.697170952@postoffice.reston.mci.net>"))));
}
