// EMAIL::SendMail over TLS against a real exim on 127.0.0.1
// (tests/support/eximserver.h) with certificates made for the run by
// tests/fixtures/tls/makecerts. Under Wine the TLS is Windows' Schannel and the
// test CA sits in the prefix's own Root store; natively this build has no
// TLS, and the policy still decides what may go out in the clear.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "email.h"
#include "eximserver.h"
#include "smtpserver.h"
#include "tracelog.h"
#include "tlscerts.h"
#include "torvo.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string S(const STRING& s) { return s.NotNull() ? std::string(s, s.Length()) : std::string(); }

struct OUTCOME {
    bool Accepted;
    std::string Result;
    std::string Tls;
    long Ms;
};

// To localhost unless an address or name is given (the good certificate
// names localhost and 127.0.0.1).
OUTCOME Send(int port, const std::string& mode, const char* user = nullptr, const char* password = nullptr,
             const char* server = "localhost")
{
    std::string host = std::string(server) + ":" + std::to_string(port) + (mode.empty() ? "" : " tls=" + mode);
    EMAIL mail("sender@test.example", "orders@test.example", "TLS order", "Order text\nline two\n", host.c_str());
    if (user)
        mail.SetUser(user);
    if (password)
        mail.SetPassword(password);
    char result[EMAIL::RESULTSIZE];
    Clock::time_point start = Clock::now();
    bool accepted = mail.SendMail(mail.BuildMessage(), result, sizeof result, EMAIL::SENDTIMEOUT);
    long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    return OUTCOME{accepted, result, S(mail.Tls), ms};
}


// No AUTH crosses the network in the clear unless the host says "tls=off".
TEST(EmailTlsPolicy, CredentialsWaitForTls)
{
    EXIMSERVER plain;   // offers no STARTTLS
    ASSERT_TRUE(plain.Ready()) << plain.StartOutput();
    plain.RequireAuth(true);
    OUTCOME offered = Send(plain.Port(), "offered", EXIMSERVER::USER, EXIMSERVER::PASSWORD);
    EXPECT_FALSE(offered.Accepted);
    EXPECT_EQ(offered.Result, "No login without TLS, and the server does not offer STARTTLS");
    OUTCOME byDefault = Send(plain.Port(), "", EXIMSERVER::USER, EXIMSERVER::PASSWORD);
    EXPECT_FALSE(byDefault.Accepted);
    EXPECT_EQ(byDefault.Result, "TLS required, but the server does not offer STARTTLS");
    EXPECT_EQ(plain.MainLog().find("A="), std::string::npos) << plain.MainLog();

    OUTCOME off = Send(plain.Port(), "off", EXIMSERVER::USER, EXIMSERVER::PASSWORD);
    EXPECT_TRUE(off.Accepted) << off.Result;
    EXPECT_EQ(off.Tls, "");
    ASSERT_TRUE(plain.WaitForDelivered(1));
    EXPECT_EQ(plain.Delivered().size(), 1u);
}

// An old distributor file (host name only) still delivers to a server
// without TLS.
TEST(EmailTlsPolicy, OldHostTextDeliversInTheClear)
{
    EXIMSERVER plain;
    ASSERT_TRUE(plain.Ready()) << plain.StartOutput();
    OUTCOME sent = Send(plain.Port(), "");
    EXPECT_TRUE(sent.Accepted) << sent.Result;
    EXPECT_EQ(sent.Tls, "");
    EXPECT_TRUE(plain.WaitForDelivered(1));
}

#ifndef _WIN32
// This build has no TLS: a mode that needs it sends nothing.
TEST(EmailTlsPolicy, NoTlsInThisBuild)
{
    ASSERT_TRUE(TLSCERTS::Get().Made());
    std::unique_ptr<EXIMSERVER> server = TLSCERTS::Server("good");
    ASSERT_TRUE(server->Ready()) << server->StartOutput();
    OUTCOME sent = Send(server->Port(), "required");
    EXPECT_FALSE(sent.Accepted);
    EXPECT_EQ(sent.Result, "TLS not available");
    EXPECT_TRUE(server->Delivered().empty());
}
#endif

#ifdef _WIN32

class EmailTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TLSCERTS::Get().Made());
        ASSERT_TRUE(TLSCERTS::Get().Trusted()) << "the test CA did not go into the prefix's Root store";
    }
};

struct TLSCASE {
    const char* Name;
    const char* Cert;       // makecerts' name; null: exim without TLS
    bool Implicit;          // exim's TLS from the first byte
    const char* Mode;       // the host text's tls= word, "" for the default
    const char* Auth;       // mechanisms exim offers; null: no login
    const char* Expect;     // result text for a refusal; null: delivered
    const char* Host = nullptr;   // the server as the host text names it; null: localhost
};

const TLSCASE TLSCASES[] = {
    {"starttls when offered (port 25)", "good", false, "", nullptr, nullptr},
    {"starttls required (port 587)", "good", false, "required", "LOGIN", nullptr},
    {"implicit TLS (port 465)", "good", true, "implicit", "LOGIN", nullptr},
    {"AUTH PLAIN over TLS", "good", false, "", "PLAIN", nullptr},
    {"AUTH CRAM-MD5 over TLS", "good", false, "", "CRAM-MD5", nullptr},
    {"expired certificate", "expired", false, "", nullptr, "Server certificate expired"},
    {"certificate for another host", "otherhost", false, "", nullptr, "Server certificate is for another host"},
    {"self-signed certificate", "selfsigned", false, "", nullptr, "Server certificate not trusted"},
    {"implicit TLS, expired", "expired", true, "implicit", nullptr, "Server certificate expired"},
    {"no STARTTLS, TLS required", nullptr, false, "required", nullptr,
     "TLS required, but the server does not offer STARTTLS"},
    {"address the certificate names", "good", false, "required", nullptr, nullptr, "127.0.0.1"},
    {"address the certificate does not name", "otherhost", false, "", nullptr,
     "Server certificate is for another host", "127.0.0.1"},
};

TEST_F(EmailTls, Cases)
{
    for (const TLSCASE& c : TLSCASES) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<EXIMSERVER> server = c.Cert ? TLSCERTS::Server(c.Cert, c.Implicit) : std::make_unique<EXIMSERVER>();
        ASSERT_TRUE(server->Ready()) << server->StartOutput();
        if (c.Auth) {
            server->OfferAuth(c.Auth);
            server->RequireAuth(true);
        }
        const char* host = c.Host ? c.Host : "localhost";
        OUTCOME sent = c.Auth ? Send(server->Port(), c.Mode, EXIMSERVER::USER, EXIMSERVER::PASSWORD, host)
                              : Send(server->Port(), c.Mode, nullptr, nullptr, host);
        EXPECT_LT(sent.Ms, 20000);
        if (!c.Expect) {
            EXPECT_TRUE(sent.Accepted) << sent.Result;
            EXPECT_NE(sent.Tls.find("TLS 1.", 0), std::string::npos) << sent.Tls;
            EXPECT_NE(sent.Result.find("[" + sent.Tls + "]"), std::string::npos) << sent.Result;
            EXPECT_TRUE(server->WaitForDelivered(1));
            EXPECT_TRUE(server->WaitForLog(" X=TLS1."));
            if (c.Auth) {
                EXPECT_NE(server->MainLog().find(std::string(" A=")), std::string::npos) << server->MainLog();
            }
        } else {
            EXPECT_FALSE(sent.Accepted);
            EXPECT_EQ(sent.Result, c.Expect);
            EXPECT_EQ(sent.Tls, "");
            EXPECT_TRUE(server->Delivered().empty());
        }
    }
}

// A server that lists STARTTLS, agrees, and hangs up inside the handshake.
TEST_F(EmailTls, ServerDropsMidHandshake)
{
    SMTPSERVER server;
    ASSERT_TRUE(server.Ready());
    server.Behave("starttls_drop=1\n");
    OUTCOME sent = Send(server.Port(), "");
    EXPECT_FALSE(sent.Accepted);
    EXPECT_EQ(sent.Result, "TLS handshake failed (Remote disconnected)");
    EXPECT_LT(sent.Ms, 20000);
}

// The log names the TLS version and cipher; neither the password nor its
// base64 form reaches the log or the hex trace, although the trace shows the
// clear text of the dialogue.
TEST_F(EmailTls, LogShowsTlsNotCredentials)
{
    std::unique_ptr<EXIMSERVER> server = TLSCERTS::Server("good");
    ASSERT_TRUE(server->Ready()) << server->StartOutput();
    server->OfferAuth("LOGIN");
    server->RequireAuth(true);
    TRACELOG trace("emailtls_interop.log");
    OUTCOME sent = Send(server->Port(), "", EXIMSERVER::USER, EXIMSERVER::PASSWORD);
    ASSERT_TRUE(sent.Accepted) << sent.Result;
    std::string log = trace.Text();
    EXPECT_NE(log.find("TCPIPIO::StartTls " + sent.Tls), std::string::npos);
    EXPECT_EQ(log.find(EXIMSERVER::PASSWORD), std::string::npos);
    EXPECT_EQ(log.find(S(STRING(EXIMSERVER::PASSWORD).ToBase64(false))), std::string::npos);
    // "MAIL FROM:<" in the hex trace: the clear text is traced, not the records.
    EXPECT_NE(log.find("4d 41 49 4c 20 46 52 4f 4d 3a 3c"), std::string::npos);
}

#endif

} // namespace
