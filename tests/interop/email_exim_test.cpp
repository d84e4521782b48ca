// The mails the uninstaller and the order form send, through a real mail
// server (exim, tests/support/eximserver.h) that checks header syntax and
// wants a Message-ID and a Date, read back from its Maildir with Python's
// email package (tests/fixtures/mail/readmail.py): no defects, the date
// parsed, the headers as sent, the text in its code page, the attachment
// byte for byte and the order opened again as the order processing does.
// Then the logins exim offers, as its log records them.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "email.h"
#include "eximserver.h"
#include "ordermail.h"

namespace {

std::string S(const STRING& s) { return s.NotNull() ? std::string(s, s.Length()) : std::string(); }

// 2026-12-17 13:01:00 UTC
const time_t DECEMBER17 = 1797512460;
const char* const KEY = "TestKey1TestKey1";
const char* const NOAUTH = "The server offers no login method this program knows (AUTH)";

// What readmail.py saw in one delivered mail.
struct READBACK {
    int defects = -1;
    std::string defectNames;
    std::string date;
    std::map<std::string, std::string> headers;
    int longest = 0;
    std::vector<std::string> parts;      // "type charset filename"
    std::vector<std::string> contents;   // decoded, text in its own code page
};

class EximMail : public ::testing::Test {
protected:
    static void SetUpTestSuite() { exim = new EXIMSERVER(); }
    static void TearDownTestSuite()
    {
        delete exim;
        exim = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(exim->Ready()) << "exim did not start: " << exim->StartOutput();
        exim->OfferAllAuth();
        exim->RequireAuth(false);
        delivered = exim->Delivered().size();
    }

    bool Send(EMAIL& mail, std::string& text, time_t when = DECEMBER17)
    {
        char result[EMAIL::RESULTSIZE];
        bool sent = mail.SendMail(mail.BuildMessage(when), result, sizeof result, 5000);
        text = result;
        return sent;
    }

    // The mail delivered last, read back.
    READBACK ReadBack(std::string* raw = nullptr)
    {
        READBACK r;
        if (!exim->WaitForDelivered(delivered + 1))
            return r;
        std::string file = exim->Delivered().back();
        if (raw)
            *raw = exim->ReadLinux(file);
        std::string parts = exim->LinuxDir() + "/parts-" + std::to_string(++readings);
        std::string out;
        SMTPSERVER::Shell("mkdir -p " + parts + " && /usr/bin/python3 " + std::string(TORVO_SOURCE_DIR) +
                              "/tests/fixtures/mail/readmail.py " + file + " " + parts,
                          &out);
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string x; std::getline(fields, x, '\t');)
                f.push_back(x);
            if (f.size() >= 2 && f[0] == "defects") {
                r.defects = std::stoi(f[1]);
                r.defectNames = f.size() > 2 ? f[2] : "";
            } else if (f.size() == 2 && f[0] == "date") {
                r.date = f[1];
            } else if (f.size() >= 2 && f[0] == "header") {
                r.headers[f[1]] = f.size() > 2 ? f[2] : "";
            } else if (f.size() == 2 && f[0] == "longest") {
                r.longest = std::stoi(f[1]);
            } else if (f.size() == 6 && f[0] == "part") {
                r.parts.push_back(f[2] + " " + f[3] + " " + f[4]);
                r.contents.push_back(exim->ReadLinux(parts + "/part-" + f[1]));
            }
        }
        return r;
    }

    static EXIMSERVER* exim;
    size_t delivered = 0;
    int readings = 0;
};

EXIMSERVER* EximMail::exim = nullptr;

std::string TrimNewlines(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string Anonymous(const std::string& name) { return name + " <anonymous@" + EMAIL::ClientDomain() + ">"; }

} // namespace

// Every kind of mail the two callers build: the feedback mail with a comment
// (English, German with a paragraph typed as one line, Hungarian in its own
// code page), the one from the choice page without a comment, a sender
// typed as a name.
TEST_F(EximMail, FeedbackMailsReadBackWhole)
{
    std::string paragraph;
    for (int i = 0; i < 120; ++i)
        paragraph += "Das Programm st\xfcrzt ab, ";
    paragraph += "immer.";
    struct {
        const char* name;
        std::string sender, subject, body;
        int language;
        std::string from;
    } cases[] = {
        {"english", "", "Foo V2.10 uninstall", "It did not start.\nSecond line", 9, Anonymous("anonymous")},
        {"german paragraph", "", "Foo V2.10 uninstall", "Gr\xfc\xdf" "e,\n" + paragraph + "\nEnde", 7,
         Anonymous("anonymous")},
        {"no comment", "", "Foo V0.00 uninstall", "", 9, Anonymous("anonymous")},
        {"hungarian", "", "\xc1rv\xedzt\xfbr\xf5 V1.0 uninstall", "T\xfck\xf6rf\xfar\xf3g\xe9p\nm\xe1sodik sor", 14,
         Anonymous("anonymous")},
        {"french name", "Jean Dupont", "D\xe9sinstallation de Foo", "Trop lent.", 12, Anonymous("Jean Dupont")},
        {"sender address", "user@home.example", "Foo V2.10 uninstall", "Fine.", 9, "user@home.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EMAIL mail(c.sender.c_str(), "maker@example.com", c.subject.c_str(), c.body.c_str(), exim->Host().c_str());
        mail.Charset = EMAIL::CharsetOf(c.language);
        std::string text;
        ASSERT_TRUE(Send(mail, text)) << text;
        EXPECT_EQ(0u, text.find("250 ")) << text;
        READBACK r = ReadBack();
        EXPECT_EQ(0, r.defects) << r.defectNames;
        EXPECT_EQ("2026-12-17T13:01:00+00:00", r.date);
        EXPECT_EQ(c.from, r.headers["From"]);
        EXPECT_EQ("maker@example.com", r.headers["To"]);
        EXPECT_EQ(c.subject, r.headers["Subject"]);
        EXPECT_EQ("1.0", r.headers["MIME-Version"]);
        EXPECT_EQ(0u, r.headers["Message-ID"].find('<'));
        EXPECT_LE(r.longest, 998);
        ASSERT_EQ(1u, r.parts.size());
        EXPECT_EQ(std::string("text/plain ") + EMAIL::CharsetOf(c.language) + " -", r.parts[0]);
        EXPECT_EQ(c.body, TrimNewlines(r.contents[0]));
    }
}

// The order mail: the armour as text and as the attachment order.skf, which
// the order processing opens again (tools/orderdecrypt).
TEST_F(EximMail, OrderMailOpensAgainAfterDelivery)
{
    std::string order = "Order for Foo 5.0\r\n  1x  Foo Pro\r\n  VISA 4111-1111-1111-1111  12/29\r\n\f  page two\r\n";
    EMAIL mail("customer@shop.example", "orders@distributor.example", "Foo 5.0 Order", order.c_str(),
               exim->Host().c_str());
    ASSERT_TRUE(mail.EncryptBody(KEY, "order.skf"));
    std::string armour = S(mail.Body);
    std::string text;
    ASSERT_TRUE(Send(mail, text)) << text;
    std::string raw;
    READBACK r = ReadBack(&raw);
    EXPECT_EQ(0, r.defects) << r.defectNames;
    EXPECT_EQ("customer@shop.example", r.headers["From"]);
    EXPECT_EQ("Foo 5.0 Order", r.headers["Subject"]);
    EXPECT_LE(r.longest, 998);
    ASSERT_EQ(2u, r.parts.size());
    EXPECT_EQ("application/octet-stream - order.skf", r.parts[1]);
    EXPECT_EQ(armour, r.contents[1]);   // byte for byte, CR LF included
    std::string opened, error;
    EXPECT_TRUE(OrderFromMail(raw, KEY, opened, error)) << error;
    EXPECT_EQ(order, opened);
}

// Each mechanism exim offers, as its log names it; a wrong password and a
// server that offers nothing usable send nothing, and every session ends
// with QUIT.
TEST_F(EximMail, LoginsAsTheServerRecordsThem)
{
    struct {
        const char* offered;
        const char* password;
        bool sent;
        const char* logged;   // the A= field of the arrival line, or the reply
    } cases[] = {
        {"PLAIN", EXIMSERVER::PASSWORD, true, "A=plain:tester"},
        {"LOGIN", EXIMSERVER::PASSWORD, true, "A=login:tester"},
        {"CRAM-MD5", EXIMSERVER::PASSWORD, true, "A=cram:tester"},
        {"PLAIN LOGIN CRAM-MD5", EXIMSERVER::PASSWORD, true, "A=cram:tester"},
        {"PLAIN", "wrong", false, "535 Incorrect authentication data"},
        {"", EXIMSERVER::PASSWORD, false, NOAUTH},
    };
    exim->RequireAuth(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        exim->OfferAuth(c.offered);
        size_t before = exim->Delivered().size();
        std::string logBefore = exim->MainLog();
        // This exim offers no TLS: credentials go out in the clear only to a
        // host that says so.
        EMAIL mail("", "maker@example.com", "Login", "Text.", (exim->Host() + " tls=off").c_str());
        mail.SetUser(EXIMSERVER::USER);
        mail.SetPassword(c.password);
        std::string text;
        EXPECT_EQ(c.sent, Send(mail, text)) << text;
        if (c.sent) {
            EXPECT_TRUE(exim->WaitForDelivered(before + 1));
            EXPECT_TRUE(exim->WaitForLog(c.logged)) << exim->MainLog().substr(logBefore.size());
        } else {
            EXPECT_EQ(c.logged, text);
            EXPECT_EQ(before, exim->Delivered().size());
        }
        // exim logs the end of each session; this one's is the newest.
        bool quit = false;
        for (int waited = 0; waited < 5000 && !quit; waited += 100) {
            std::string fresh = exim->MainLog().substr(logBefore.size());
            quit = fresh.find("closed by QUIT") != std::string::npos;
            if (!quit)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(quit) << exim->MainLog().substr(logBefore.size());
    }
    // Without credentials the server's own refusal comes back.
    exim->OfferAllAuth();
    EMAIL anonymous("", "maker@example.com", "Login", "Text.", exim->Host().c_str());
    std::string text;
    EXPECT_FALSE(Send(anonymous, text));
    EXPECT_EQ("550 5.7.0 authentication required", text);
    exim->RequireAuth(false);
}
