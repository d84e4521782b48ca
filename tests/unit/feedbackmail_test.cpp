// The feedback mail's receiver, host and subject from the uninstall entry.
#include <gtest/gtest.h>

#include <string>

#include "feedbackmail.h"

namespace {
std::string S(const STRING& s) { return s.NotNull() ? std::string(s) : std::string("<null>"); }
}

TEST(FeedbackMail, ReceiverHostAndSubjectFromTheEntry)
{
    std::string def = DEFAULTUNINSTALLEMAIL;
    std::string defReceiver = def.substr(0, def.find(';'));
    std::string defHost = def.substr(def.find(';') + 1);
    struct {
        const char* version;   // null: the value is missing
        const char* email;
        bool send;
        std::string receiver, host, subject;
    } cases[] = {
        {"2.10", nullptr, true, defReceiver, defHost, "Foo V2.10 uninstall"},
        {nullptr, "me@maker.example;smtp.maker.example", true, "me@maker.example", "smtp.maker.example",
         "Foo V0.00 uninstall"},
        {"", "me@maker.example;smtp.maker.example:2525", true, "me@maker.example", "smtp.maker.example:2525",
         "Foo V uninstall"},
        // An address without a host (no ";"), without "@", a host without ".".
        {"1.0", "me@maker.example", false, "me@maker.example", "", "Foo V1.0 uninstall"},
        {"1.0", "maker.example;smtp.maker.example", false, "maker.example", "smtp.maker.example",
         "Foo V1.0 uninstall"},
        {"1.0", "me@maker.example;localhost", false, "me@maker.example", "localhost", "Foo V1.0 uninstall"},
        // A present but empty value stays empty: no mail.
        {"1.0", "", false, "", "", "Foo V1.0 uninstall"},
        {"1.0", ";", false, "", "", "Foo V1.0 uninstall"},
    };
    for (const auto& c : cases) {
        FEEDBACKMAIL mail = PlanFeedbackMail("Foo", c.version, c.email);
        SCOPED_TRACE(c.email ? c.email : "<missing>");
        EXPECT_EQ(c.send, mail.Send);
        EXPECT_EQ(c.receiver, S(mail.Receiver));
        EXPECT_EQ(c.host, S(mail.SmtpHost));
        EXPECT_EQ(c.subject, S(mail.Subject));
    }
    // The built-in default is itself a mail that can go out.
    EXPECT_NE(std::string::npos, defReceiver.find('@'));
    EXPECT_NE(std::string::npos, defHost.find('.'));
}
