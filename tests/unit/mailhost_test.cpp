// ParseMailHost: the SMTP host text of distributor files, uninstall entries
// and EMAIL, with its port and TLS policy.
#include <gtest/gtest.h>

#include <string>

#include "mailhost.h"

namespace {

std::string S(const STRING& s) { return s.NotNull() ? std::string(s, s.Length()) : std::string(); }

struct HOSTCASE {
    const char* Text;
    bool Credentials;
    const char* Address;   // null: not valid
    MAILTLS Tls;
};

const HOSTCASE CASES[] = {
    // Texts written before TLS existed keep their host and port.
    {"mail.example.com", false, "mail.example.com:smtp", MAILTLS_OFFERED},
    {"  mail.example.com  ", false, "mail.example.com:smtp", MAILTLS_OFFERED},
    {"mail.example.com:2525", false, "mail.example.com:2525", MAILTLS_OFFERED},
    {"mail.example.com 2525", false, "mail.example.com:2525", MAILTLS_OFFERED},
    {"mail.example.com:smtp", false, "mail.example.com:smtp", MAILTLS_OFFERED},
    {"", false, ":smtp", MAILTLS_OFFERED},
    // Submission ports and credentials make TLS a must.
    {"smtp.provider.example:587", false, "smtp.provider.example:587", MAILTLS_REQUIRED},
    {"smtp.provider.example:submission", false, "smtp.provider.example:submission", MAILTLS_REQUIRED},
    {"smtp.provider.example:465", false, "smtp.provider.example:465", MAILTLS_IMPLICIT},
    {"smtp.provider.example 465", true, "smtp.provider.example:465", MAILTLS_IMPLICIT},
    {"mail.example.com", true, "mail.example.com:smtp", MAILTLS_REQUIRED},
    // A named mode wins over every default.
    {"mail.example.com tls=off", true, "mail.example.com:smtp", MAILTLS_OFF},
    {"smtp.provider.example:587 tls=offered", false, "smtp.provider.example:587", MAILTLS_OFFERED},
    {"localhost:10465 TLS=Implicit", false, "localhost:10465", MAILTLS_IMPLICIT},
    {"tls=required mail.example.com 2525", false, "mail.example.com:2525", MAILTLS_REQUIRED},
    {"smtp.provider.example:465 tls=off", false, "smtp.provider.example:465", MAILTLS_OFF},
    // Refused: nothing is sent to a text that may mean something else.
    {"mail.example.com tls=maybe", false, nullptr, MAILTLS_OFFERED},
    {"mail.example.com tls=", false, nullptr, MAILTLS_OFFERED},
    {"mail.example.com:25 26", false, nullptr, MAILTLS_OFFERED},
    {"mail.example.com 25 extra", false, nullptr, MAILTLS_OFFERED},
    {"mail.example.com:70000", false, nullptr, MAILTLS_OFFERED},
    {"mail.example.com:0", false, nullptr, MAILTLS_OFFERED},
};

TEST(MailHost, Table)
{
    for (const HOSTCASE& c : CASES) {
        SCOPED_TRACE(c.Text);
        MAILHOST host = ParseMailHost(c.Text, c.Credentials);
        if (!c.Address) {
            EXPECT_FALSE(host.Valid);
            EXPECT_FALSE(S(host.Error).empty());
            continue;
        }
        ASSERT_TRUE(host.Valid) << S(host.Error);
        EXPECT_EQ(S(host.Address()), c.Address);
        EXPECT_EQ(host.Tls, c.Tls) << MailTlsName(host.Tls);
    }
}

TEST(MailHost, HostIsTheCertificateName)
{
    MAILHOST host = ParseMailHost("Smtp.Provider.Example:587 tls=required", false);
    EXPECT_EQ(S(host.Host), "Smtp.Provider.Example");
    EXPECT_EQ(host.PortNumber, 587);
    EXPECT_TRUE(host.TlsNamed);
    EXPECT_FALSE(ParseMailHost("mail.example.com", false).TlsNamed);
    EXPECT_EQ(S(ParseMailHost(nullptr, false).Address()), ":smtp");
}

} // namespace
