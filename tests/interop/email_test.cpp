// EMAIL::SendMail against a real SMTP server on 127.0.0.1 (aiosmtpd, driven
// by tests/fixtures/smtp/smtpserver.py): what arrives, MIME parts read back
// by Python's mail parser, transparency of dot lines, 8-bit text, EHLO and
// AUTH variants (the server checks the CRAM-MD5 HMAC), refusals at every
// step, a server that hangs up, one that never answers, a 1 MiB reply line,
// hosts that do not answer, and credentials kept out of the log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "email.h"
#include "smtpserver.h"
#include "tracelog.h"
#include "torvo.h"

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string S(const STRING& s) { return s.NotNull() ? std::string(s, s.Length()) : std::string(); }

struct RESULT {
    bool sent;
    std::string text;
    long ms;
};

class SmtpMail : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new SMTPSERVER(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->Ready()) << "test SMTP server did not start: " << server->Read("server.log");
        server->Behave("");
        mailsBefore = server->Mails();
        sessionsBefore = server->Sessions();
    }

    RESULT Send(EMAIL& mail, long timeout = 5000)
    {
        char text[EMAIL::RESULTSIZE];
        std::memset(text, 'x', sizeof text);
        Clock::time_point start = Clock::now();
        bool sent = mail.SendMail(mail.BuildMessage(), text, sizeof text, timeout);
        return RESULT{sent, std::string(text), MsSince(start)};
    }
    std::unique_ptr<EMAIL> Mail(const char* body = "Hello.")
    {
        return std::make_unique<EMAIL>("sender@example.com", "maker@example.com", "Feedback", body,
                                       server->Host().c_str());
    }
    int NewMails() { return server->Mails() - mailsBefore; }
    std::string LastMail() { return server->Mail(server->Mails()); }
    // What the client sent on the connection of this test.
    std::string Transcript() { return server->Session(sessionsBefore + 1); }

    static SMTPSERVER* server;
    int mailsBefore = 0;
    int sessionsBefore = 0;
};

SMTPSERVER* SmtpMail::server = nullptr;

} // namespace

TEST_F(SmtpMail, PlainMailArrivesWithItsEnvelopeAndEndsWithQuit)
{
    auto mail = Mail("First line\nSecond line");
    RESULT r = Send(*mail);
    EXPECT_TRUE(r.sent) << r.text;
    EXPECT_EQ("250 Message accepted for delivery", r.text);
    ASSERT_EQ(1, NewMails());
    // The receiver is the envelope sender too.
    EXPECT_EQ("MAIL maker@example.com\nRCPT maker@example.com\n", server->Envelope(server->Mails()));
    std::string received = LastMail();
    EXPECT_EQ(0u, received.find("From: sender@example.com\r\nTo: maker@example.com\r\nDate: ")) << received;
    EXPECT_NE(std::string::npos, received.find(" +0000\r\nSubject: Feedback\r\nMessage-ID: <"));
    EXPECT_NE(std::string::npos, received.find("7bit\r\n\r\nFirst line\r\nSecond line\r\n"));

    std::string t = Transcript();
    EXPECT_EQ(0u, t.find(std::string("EHLO ") + EMAIL::ClientDomain() + "\r\nMAIL FROM:<maker@example.com>\r\n"
                         "RCPT TO:<maker@example.com>\r\nDATA\r\n"))
        << t;
    EXPECT_EQ(std::string::npos, t.find("AUTH"));
    EXPECT_EQ("\r\n.\r\nQUIT\r\n", t.substr(t.size() - 11));
}

TEST_F(SmtpMail, SendUsesTheSmtpHostAndFillsTheResultBuffer)
{
    auto mail = Mail();
    char result[EMAIL::RESULTSIZE];
    EXPECT_TRUE(mail->Send(result)) << result;
    EXPECT_STREQ("250 Message accepted for delivery", result);
    EXPECT_EQ(1, NewMails());
}

TEST_F(SmtpMail, DotLinesAndEightBitTextArriveWhole)
{
    // A lone "." ended the data early before; the rest then went to the
    // server as commands.
    const char* body = "before\n.\n.hidden\n..two\n. \nRCPT TO:<evil@example.com>\n\xe4\xf6\xfc\xdf \xa9\x80\xff\nlast";
    auto mail = Mail(body);
    RESULT r = Send(*mail);
    EXPECT_TRUE(r.sent) << r.text;
    ASSERT_EQ(1, NewMails());
    EXPECT_EQ("MAIL maker@example.com\nRCPT maker@example.com\n", server->Envelope(server->Mails()));
    std::string received = LastMail();
    size_t at = received.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, at);
    // 8-bit text travels quoted-printable; the lone dots keep their blank.
    EXPECT_EQ("before\r\n.=20\r\n.hidden\r\n..two\r\n.=20\r\nRCPT TO:<evil@example.com>\r\n"
              "=E4=F6=FC=DF =A9=80=FF\r\nlast\r\n\r\n\r\n",
              received.substr(at + 4));
}

TEST_F(SmtpMail, AttachmentsReadBackByAMailParser)
{
    auto mail = Mail("See the attachments.");
    std::string bytes(1 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 8));
    STRING big;
    big.AppendBytes(bytes.data(), static_cast<int>(bytes.size()));
    // base64 never holds the boundary text, but a file name may.
    std::string b = EMAIL::BASEBOUNDARY;
    mail->AddAttachment("text/plain", (b + ".txt").c_str(), STRING("small\r\n.\r\n"));
    mail->AddAttachment(nullptr, "big.bin", big);
    RESULT r = Send(*mail, 15000);
    EXPECT_TRUE(r.sent) << r.text;
    ASSERT_EQ(1, NewMails());
    std::string eml = LastMail();
    EXPECT_NE(std::string::npos, eml.find("boundary=\"" + b + "$\""));

    std::string out;
    std::string mailFile = server->LinuxFile("mail-" + std::to_string(server->Mails()) + ".eml");
    ASSERT_TRUE(SMTPSERVER::Shell("/usr/bin/python3 " + std::string(TORVO_SOURCE_DIR) +
                                      "/tests/fixtures/smtp/mimeparts.py " + mailFile + " " +
                                      server->LinuxFile(""),
                                  &out))
        << out;
    // The parser hands text back with its own line ends.
    EXPECT_EQ("text/plain - 21\n"
              "text/plain " + b + ".txt 10\n"
              "application/octet-stream big.bin 1048576\n",
              out);
    EXPECT_EQ("See the attachments.\n", server->Read("part-1"));
    EXPECT_EQ("small\r\n.\r\n", server->Read("part-2"));
    EXPECT_TRUE(server->Read("part-3") == std::string(big, big.Length())) << "big.bin differs";
}

TEST_F(SmtpMail, MessageGoesOutInLargeWrites)
{
    auto mail = Mail();
    STRING data;
    data.Make(1 << 20, nullptr);
    mail->AddAttachment(nullptr, "zeros.bin", data);
    TRACELOG trace("email_interop.log", "514");   // the device's write lines, without the hex trace
    RESULT r = Send(*mail, 15000);
    std::string log = trace.Text();
    EXPECT_TRUE(r.sent) << r.text;
    // 1.4 MB of base64 lines; each command is one write as well.
    int writes = 0;
    for (size_t at = log.find("TCPIPIO::DevWrite l="); at != std::string::npos;
         at = log.find("TCPIPIO::DevWrite l=", at + 1))
        ++writes;
    EXPECT_GT(writes, 5);
    EXPECT_LT(writes, 40);
}

TEST_F(SmtpMail, RefusedEhloIsFollowedByHelo)
{
    server->Behave("refuse=EHLO\ncode=500\ntext=no extensions here\n");
    auto mail = Mail();
    RESULT r = Send(*mail);
    EXPECT_TRUE(r.sent) << r.text;
    EXPECT_EQ(1, NewMails());
    std::string t = Transcript();
    std::string domain = EMAIL::ClientDomain();
    EXPECT_EQ(0u, t.find("EHLO " + domain + "\r\nHELO " + domain + "\r\nMAIL FROM:")) << t;
}

TEST_F(SmtpMail, Authentication)
{
    struct {
        const char* behaviour;
        const char* user;
        const char* password;
        bool sent;
        const char* auth;   // the AUTH command sent, or null for none
        const char* result;
    } cases[] = {
        {"auth=LOGIN CRAM-MD5\nuser=joe\npassword=s3cr\xe9t!\n", "joe", "s3cr\xe9t!", true, "AUTH CRAM-MD5",
         "250 Message accepted for delivery"},
        {"auth=LOGIN CRAM-MD5\nuser=joe\npassword=right\n", "joe", "wrong", false, "AUTH CRAM-MD5",
         "535 5.7.8 Authentication credentials invalid"},
        {"auth=LOGIN\nuser=ann\npassword=pa55\n", "ann", "pa55", true, "AUTH LOGIN",
         "250 Message accepted for delivery"},
        {"auth=LOGIN\nuser=ann\npassword=pa55\n", "ann", "nope", false, "AUTH LOGIN",
         "535 5.7.8 Authentication credentials invalid"},
        {"auth=PLAIN LOGIN\nuser=ann\npassword=pa55\n", "ann", "pa55", true, "AUTH PLAIN",
         "250 Message accepted for delivery"},
        {"auth=PLAIN\nuser=ann\npassword=pa55\n", "ann", "nope", false, "AUTH PLAIN",
         "535 5.7.8 Authentication credentials invalid"},
        // AUTH on the final EHLO line counts as well.
        {"auth=LOGIN CRAM-MD5\nauth_last=1\nuser=joe\npassword=secret\n", "joe", "secret", true, "AUTH CRAM-MD5",
         "250 Message accepted for delivery"},
        // Without a user nothing is tried.
        {"auth=LOGIN CRAM-MD5\n", "", "secret", true, nullptr, "250 Message accepted for delivery"},
        // Credentials but no mechanism offered: nothing goes out unauthenticated.
        {"", "joe", "secret", false, nullptr, "The server offers no login method this program knows (AUTH)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        server->Behave(c.behaviour);
        int mails = server->Mails();
        int session = server->Sessions() + 1;
        auto mail = Mail();
        // The test server speaks no TLS: credentials go out in the clear only
        // to a host that says so.
        mail->SmtpHost += " tls=off";
        mail->SetUser(c.user);
        mail->SetPassword(c.password);
        RESULT r = Send(*mail);
        EXPECT_EQ(c.sent, r.sent) << r.text;
        EXPECT_EQ(c.result, r.text);
        EXPECT_EQ(mails + (c.sent ? 1 : 0), server->Mails());
        std::string t = server->Session(session);
        // PLAIN carries its credentials on the command line itself.
        size_t auth = c.auth ? t.find(std::string("\r\n") + c.auth) : std::string::npos;
        if (c.auth)
            EXPECT_TRUE(auth != std::string::npos && (t[auth + 2 + strlen(c.auth)] == '\r' ||
                                                      t[auth + 2 + strlen(c.auth)] == ' ')) << t;
        else
            EXPECT_EQ(std::string::npos, t.find("AUTH")) << t;
        // A refused login ends the dialogue before MAIL, with QUIT.
        EXPECT_EQ(c.sent, t.find("MAIL FROM:") != std::string::npos) << t;
        EXPECT_EQ(t.size() - 6, t.find("QUIT\r\n")) << t;
    }
}

TEST_F(SmtpMail, CredentialsNeverReachTheLog)
{
    const char* user = "joe.user";
    const char* password = "Pa55w0rd!";
    for (const char* mechanisms : {"CRAM-MD5", "LOGIN", "PLAIN"}) {
        SCOPED_TRACE(mechanisms);
        server->Behave(std::string("auth=") + mechanisms + "\nuser=" + user + "\npassword=" + password + "\n");
        int session = server->Sessions() + 1;
        auto mail = Mail();
        mail->SmtpHost += " tls=off";   // no TLS on the test server
        mail->SetUser(user);
        mail->SetPassword(password);
        TRACELOG trace("email_interop.log");
        RESULT r = Send(*mail);
        std::string log = trace.Text();
        EXPECT_TRUE(r.sent) << r.text;
        std::string t = server->Session(session);
        // Every line the client sent after the AUTH command, up to MAIL, is secret.
        size_t from = t.find("\r\n", t.find("AUTH ")) + 2;
        std::istringstream lines(t.substr(from, t.find("MAIL FROM:") - from));
        std::string plain = std::string(1, '\0') + user + '\0' + password;
        STRING plainText;
        plainText.AppendBytes(plain.data(), static_cast<int>(plain.size()));
        std::vector<std::string> secrets = {password, S(STRING(password).ToBase64(false)),
                                            S(STRING(user).ToBase64(false)), S(plainText.ToBase64(false))};
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                secrets.push_back(line);
        }
        ASSERT_GE(secrets.size(), 4u) << t;
        for (const std::string& secret : secrets) {
            EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
            // Nor in the device's hex trace of what it sent.
            std::string hex;
            for (size_t i = 0; i < 6 && i < secret.size(); ++i) {
                char item[4];
                std::snprintf(item, sizeof item, "%02x ", static_cast<unsigned char>(secret[i]));
                hex += item;
            }
            EXPECT_EQ(std::string::npos, log.find(hex)) << secret;
        }
        EXPECT_NE(std::string::npos, log.find("TCP::WriteCmd ******"));
        EXPECT_NE(std::string::npos, log.find("TCPIPIO::SEND"));   // the trace was on
    }
}

TEST_F(SmtpMail, RefusalsStopTheDialogueWithTheRefusingLine)
{
    struct {
        const char* step;
    } cases[] = {{"MAIL"}, {"RCPT"}, {"DATA"}, {"END"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        server->Behave(std::string("refuse=") + c.step + "\ncode=550\ntext=5.7.1 not with " + c.step + "\n");
        int mails = server->Mails();
        int session = server->Sessions() + 1;
        auto mail = Mail();
        RESULT r = Send(*mail);
        EXPECT_FALSE(r.sent);
        EXPECT_EQ(std::string("550 5.7.1 not with ") + c.step, r.text);
        EXPECT_EQ(mails, server->Mails());
        // The server hears the end of the session instead of a dropped line.
        std::string t = server->Session(session);
        EXPECT_EQ(t.size() - 6, t.find("QUIT\r\n")) << t;
    }
}

TEST_F(SmtpMail, RefusingGreetingIsReportedWithTheServersText)
{
    server->Behave("greeting=554 5.3.2 mail.example is too busy, try later\n");
    auto mail = Mail();
    RESULT r = Send(*mail);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ("554 5.3.2 mail.example is too busy, try later", r.text);
    EXPECT_EQ(std::string::npos, server->Session(sessionsBefore + 1).find("EHLO"));
    EXPECT_EQ(0, NewMails());
}

TEST_F(SmtpMail, DataMustBeAnsweredBy354)
{
    // Taking a 2xx for 354 sent the message's lines as commands.
    server->Behave("data_reply=250 2.0.0 OK\n");
    auto mail = Mail("MAIL FROM:<x@example.com>\nline");
    RESULT r = Send(*mail);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ("250 2.0.0 OK", r.text);
    std::string t = Transcript();
    EXPECT_EQ(std::string::npos, t.find("Subject:")) << t;
    EXPECT_EQ(t.size() - 12, t.find("DATA\r\nQUIT\r\n")) << t;
    EXPECT_EQ(0, NewMails());
}

TEST_F(SmtpMail, EndlessContinuationLinesDoNotHoldTheClient)
{
    server->Behave("endless=EHLO\n");
    auto mail = Mail();
    mail->CommandTimeout = 1000;
    RESULT r = Send(*mail, 2000);
    EXPECT_FALSE(r.sent);
    EXPECT_LT(r.ms, 8000);
    EXPECT_EQ(0, NewMails());
}

TEST_F(SmtpMail, ServerHangingUpDuringData)
{
    server->Behave("close_in_data=1\n");
    auto mail = Mail();
    STRING data;
    data.Make(200000, nullptr);
    mail->AddAttachment(nullptr, "a.bin", data);
    RESULT r = Send(*mail);
    EXPECT_FALSE(r.sent);
    // A close with data unread resets the connection on some stacks.
    EXPECT_TRUE(r.text == "Remote disconnected" || r.text == "Recv failed") << r.text;
    EXPECT_LT(r.ms, 8000);
    EXPECT_EQ(0, NewMails());
}

TEST_F(SmtpMail, SilentServerTakesBoundedTime)
{
    server->Behave("silent=1\n");
    auto mail = Mail();
    mail->CommandTimeout = 1000;
    RESULT r = Send(*mail, 1500);
    // No greeting within its time ends the session.
    EXPECT_FALSE(r.sent);
    EXPECT_EQ("No response", r.text);
    EXPECT_GE(r.ms, 1400);
    EXPECT_LT(r.ms, 6000);
}

TEST_F(SmtpMail, MegabyteReplyLines)
{
    // A 1 MiB continuation line before the greeting keeps the client in step.
    server->Behave("long_reply=greeting\n");
    auto mail = Mail();
    RESULT r = Send(*mail, 15000);
    EXPECT_TRUE(r.sent) << r.text.substr(0, 80);
    EXPECT_EQ("250 Message accepted for delivery", r.text);
    EXPECT_EQ(1, NewMails());

    // A refusing 1 MiB line becomes the result text, cut to the buffer.
    server->Behave("long_reply=RCPT\n");
    r = Send(*mail, 15000);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ("550 " + std::string(EMAIL::RESULTSIZE - 5, 'x'), r.text);
}

TEST(SmtpConnect, HostsThatDoNotAnswerReportTheDeviceText)
{
    struct {
        std::string host;
        const char* text;
    } cases[] = {
        {"nowhere.invalid", "Host not found"},
        {"127.0.0.1:1", "Connection refused"},   // nothing listens on port 1
    };
    for (const auto& c : cases) {
        EMAIL mail("", "maker@example.com", "s", "body", c.host.c_str());
        char text[EMAIL::RESULTSIZE];
        Clock::time_point start = Clock::now();
        EXPECT_FALSE(mail.SendMail(mail.BuildMessage(), text, sizeof text, 2000)) << c.host;
        EXPECT_STREQ(c.text, text) << c.host;
        EXPECT_LT(MsSince(start), 5000) << c.host;
    }
}
