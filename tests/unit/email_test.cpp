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

std::string S(const STRING& s) { return s.NotNull() ? std::string(s, s.Length()) : std::string("<null>"); }

// 2002-03-05 14:30:59 UTC
const time_t MARCH5 = 1015338659;

std::string DataLines(const std::string& message)
{
    STRING out("");
    EMAIL::EncodeDataLines(message.data(), static_cast<int>(message.size()), out);
    return S(out);
}

} // namespace

TEST(Email, ConstructionTrimsAndNamesAnAnonymousSender)
{
    std::string log = (std::filesystem::temp_directory_path() / "email_unit.log").string();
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

TEST(Email, MessageWithoutAttachmentsHasFourHeaderLines)
{
    EMAIL mail("", "to@example.com", "Subject line", "Hello\nWorld", "h");
    EXPECT_EQ("From: anonymous\r\n"
              "To: to@example.com\r\n"
              "Date: 05 Mar 02 1430 GMT\r\n"
              "Subject: Subject line\r\n"
              "\r\n"
              "Hello\r\n"
              "World\r\n"
              "\r\n",
              S(mail.BuildMessage(MARCH5)));
}

TEST(Email, DateText)
{
    EXPECT_EQ("05 Mar 02 1430 GMT", S(EMAIL::DateText(MARCH5)));
    EXPECT_EQ("01 Jan 70 0000 GMT", S(EMAIL::DateText(0)));
    EXPECT_EQ("31 Dec 99 2359 GMT", S(EMAIL::DateText(946684799)));
    EXPECT_EQ("29 Feb 24 0905 GMT", S(EMAIL::DateText(1709197500)));
}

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
        {"\xe4\xf6\xfc \xdf", "\xe4\xf6\xfc \xdf\r\n"},
    };
    for (const auto& c : cases) {
        EMAIL mail("a", "b", "s", c.body, "h");
        std::string message = S(mail.BuildMessage(MARCH5));
        size_t bodyAt = message.find("\r\n\r\n") + 4;
        EXPECT_EQ(std::string(c.lines) + "\r\n", message.substr(bodyAt)) << c.body;
    }
}

TEST(Email, AttachmentPartsAndMultipartLayout)
{
    EMAIL mail("me", "you@example.com", "Files", "See attached.", "h");
    STRING bytes;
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
    EXPECT_EQ("From: me\r\nTo: you@example.com\r\nDate: 05 Mar 02 1430 GMT\r\nSubject: Files\r\n"
              "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n"
              "--" + b + "\r\nContent-Type: text/plain\r\n\r\n"
              "See attached.\r\n\r\n"
              "--" + b + "\r\n" + S(mail.Attachments.Item(0)) + "\r\n"
              "--" + b + "\r\n" + S(mail.Attachments.Item(1)) + "\r\n"
              "--" + b + "--\r\n\r\n",
              S(mail.BuildMessage(MARCH5)));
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

TEST(Email, HmacMd5MatchesRfc2202)
{
    STRING key;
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
