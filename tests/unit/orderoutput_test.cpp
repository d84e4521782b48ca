// The output page's decisions: messages, the order-output flag, the saved
// file and the order mail, which goes to the real test SMTP server and is read
// back with OpenSSL.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "email.h"
#include "openssloracle.h"
#include "orderoutput.h"
#include "smtpserver.h"
#include "testpaths.h"
#include "filebytes.h"

namespace {

const char* const Key = "kQ7vR2mX9pL4tW8zN3bH6sDj";
// Holds a card number, so the mail tests can check it never travels in clear. Also keeps CR LF and
// a form feed.
const std::string Order = "--- Payment ---\r\n  VISA card: 4111-1111-1111-1111   12/29\r\n\f \r\nComment\r\n";

// A null STRING shows as "<null>", so it is never confused with an empty one.
std::string Bytes(const STRING& s) { return s.NotNull() ? std::string(s.Buffer, (size_t)s.Length()) : "<null>"; }

// Built by length, so form feeds and any zero bytes are kept.
STRING Text(const std::string& bytes)
{
    STRING s;
    s.Make((int)bytes.size(), bytes.data());
    return s;
}

// The page's side, scripted: what the user chooses, and what was shown.
class TESTHOST : public ORDEROUTPUTHOST {
public:
    // $OPERATION is filled with one of the "|"-separated names, giving "Printing completed
    // successfully.". The key entry supplies the envelope key. The subject's second part follows
    // application name and version in "Foo 5.0 Order".
    std::map<int, std::string> Strings = {
        {ORDER_STRING_NOMAIL, "Cannot be mailed."},
        {ORDER_STRING_FILEWORD, "order"},
        {ORDER_STRING_NOENVELOPE, "Not encrypted, not sent."},
        {ORDER_STRING_OPERATIONS, "Sending|Printing|Saving"},
        {ORDER_STRING_DONE, "$OPERATION completed successfully."},
        {ORDER_STRING_FAILED, "$OPERATION failed."},
        {ORDER_STRING_SAVETITLE, "Save Order"},
        {ORDER_STRING_ENVELOPEKEY, Key},
        {ORDER_STRING_SUBJECT, "Order Form|Order"},
    };
    // By default every step succeeds, and SendForReal false keeps the tests off the network.
    bool PrinterChosen = true, PrintWorks = true, Sent = true, SendForReal = false;
    STRING SaveAs;   // null: the save dialog is cancelled
    std::vector<std::string> Shown, Printed;
    std::string SaveTitle, SaveInitial;
    // The mail as handed to the send dialog.
    std::string Sender, Receiver, Subject, Host, Body;
    // -1 shows that SendMail was never reached.
    int Attachments = -1, SendDialogs = 0;

    // Unknown ids come back as an empty STRING, not a null one.
    STRING Text(int id) override { return Strings.count(id) ? STRING(Strings[id].c_str()) : STRING(""); }
    bool ChoosePrinter() override { return PrinterChosen; }
    bool PrintText(const STRING& text) override
    {
        Printed.push_back(Bytes(text));
        return PrintWorks;
    }
    STRING ChooseSaveFile(const STRING& title, const STRING& initialPath) override
    {
        SaveTitle = Bytes(title);
        SaveInitial = Bytes(initialPath);
        return SaveAs;
    }
    void ShowInfo(const STRING& text) override { Shown.push_back("info: " + Bytes(text)); }
    void ShowError(const STRING& text) override { Shown.push_back("error: " + Bytes(text)); }
    // Records every field before deciding, so cancelled sends can still be inspected. A real send
    // ignores the result text.
    bool SendMail(EMAIL& mail) override
    {
        ++SendDialogs;
        Sender = Bytes(mail.Sender), Receiver = Bytes(mail.Receiver), Subject = Bytes(mail.Subject);
        Host = Bytes(mail.SmtpHost), Body = Bytes(mail.Body);
        Attachments = mail.Attachments.ItemCount;
        if (!SendForReal)
            return Sent;
        char result[EMAIL::RESULTSIZE] = "";
        return mail.Send(result);
    }
};

// Only the fields the output page reads. method selects the payment method by its digit.
STRINGARRAY OrderValues(const char* method, const char* email = "anna@example.com")
{
    STRINGARRAY order;
    order.Value("AppName") = "Foo";
    order.Value("AppVersion") = "5.0";
    order.Value("UserEmail") = email;
    order.Value("UserPayMethod") = method;
    return order;
}

// The value is "mailbox|host". An empty mailbox leaves DistributorEmail out of the array entirely.
STRINGARRAY Distributor(const std::string& mailbox)
{
    STRINGARRAY distributor;
    if (!mailbox.empty())
        distributor.Value("DistributorEmail") = mailbox.c_str();
    return distributor;
}

} // namespace

TEST(OrderOutput, PrintReportsTheJobAndOnlySuccessCounts)
{
    struct {
        bool chosen, works, doneBefore;
        std::vector<std::string> shown;
        bool doneAfter;
    } cases[] = {
        {false, true, false, {}, false},   // no printer: no word, nothing changes
        {false, true, true, {}, true},
        {true, true, false, {"info: Printing completed successfully."}, true},
        {true, false, false, {"error: Printing failed."}, false},   // a refused job is no printout
        {true, false, true, {"error: Printing failed."}, true},     // but it takes back no earlier save
    };
    for (auto& c : cases) {
        TESTHOST host;
        host.PrinterChosen = c.chosen, host.PrintWorks = c.works;
        bool done = c.doneBefore;
        PrintOrder(host, Text(Order), done);
        EXPECT_EQ(c.shown, host.Shown);
        EXPECT_EQ(c.doneAfter, done);
        // The text goes to the printer once, byte for byte, and only after a printer was chosen.
        EXPECT_EQ(c.chosen ? std::vector<std::string>{Order} : std::vector<std::string>{}, host.Printed);
    }
}

TEST(OrderOutput, SaveWritesTheOrderByteForByte)
{
    std::string dir = testpaths::Binary("tests");
    // Uses the separator already found in the directory path.
    std::string path = dir + (dir.find('\\') != std::string::npos ? "\\" : "/") + "orderoutput-save.txt";
    // Drops a file left from an earlier run, so ReadAll sees only this run's output.
    std::remove(path.c_str());
    STRINGARRAY order = OrderValues("0");

    TESTHOST cancelled;
    bool done = false;
    SaveOrder(cancelled, order, Text(Order), done);
    EXPECT_EQ("Save Order", cancelled.SaveTitle);
    // The suggested name is ".\" + AppName + "-" + the file word + ".txt".
    EXPECT_EQ(".\\Foo-order.txt", cancelled.SaveInitial);
    EXPECT_TRUE(cancelled.Shown.empty());
    EXPECT_FALSE(done);

    // An empty order must also be saved and reported as a success, leaving an empty file.
    for (const std::string& text : {Order, std::string()}) {
        TESTHOST host;
        host.SaveAs = path.c_str();
        done = false;
        SaveOrder(host, order, Text(text), done);
        EXPECT_EQ(std::vector<std::string>{"info: Saving completed successfully."}, host.Shown);
        EXPECT_TRUE(done);
        EXPECT_EQ(text, ReadAll(path));   // CR LF and form feeds as they are
    }
    std::remove(path.c_str());

    TESTHOST refused;
    // A folder that doesn't exist makes the write fail. done stays false and the failure is shown.
    refused.SaveAs = (dir + "/no such folder/order.txt").c_str();
    done = false;
    SaveOrder(refused, order, Text(Order), done);
    EXPECT_EQ(std::vector<std::string>{"error: Saving failed."}, refused.Shown);
    EXPECT_FALSE(done);
}

TEST(OrderOutput, MailOnlyForCardAndTransfer)
{
    for (const char* method : {"0", "1", "2", "3", "4", "5"}) {
        TESTHOST host;
        STRINGARRAY order = OrderValues(method), distributor = Distributor("orders@example.com|mail.example.com");
        bool done = false;
        MailOrder(host, order, distributor, Text(Order), done);
        // Methods "0" to "2" open the send dialog. Higher digits get the cannot-mail notice, and
        // done stays false.
        bool allowed = method[0] <= '2';
        EXPECT_EQ(allowed ? 1 : 0, host.SendDialogs) << method;
        EXPECT_EQ(allowed, done) << method;
        if (!allowed) {
            EXPECT_EQ(std::vector<std::string>{"info: Cannot be mailed."}, host.Shown) << method;
        }
    }
}

TEST(OrderOutput, MailIsTheEnvelopeTwice)
{
    TESTHOST host;
    STRINGARRAY order = OrderValues("1"), distributor = Distributor(" orders@example.com |mail.example.com");
    // done starts true: a cancelled send must clear it.
    bool done = true;
    host.Sent = false;   // the send dialog cancelled
    MailOrder(host, order, distributor, Text(Order), done);
    EXPECT_FALSE(done);   // an earlier print or save no longer counts
    EXPECT_EQ("anna@example.com", host.Sender);
    // Blanks around the mailbox are dropped before it becomes the receiver.
    EXPECT_EQ("orders@example.com", host.Receiver);
    EXPECT_EQ("Foo 5.0 Order", host.Subject);
    EXPECT_EQ("mail.example.com", host.Host);
    // The body begins with the envelope at offset 0, and the card number appears nowhere in it.
    // The single attachment is the second copy.
    EXPECT_EQ(0u, host.Body.find("\r\nTORVO ENCRYPTED EMAIL -- BEGIN\r\n"));
    EXPECT_EQ(std::string::npos, host.Body.find("4111"));
    EXPECT_EQ(1, host.Attachments);

    // Without a mailbox the dialog still gets the mail, with nobody to send to.
    TESTHOST nobody;
    // No DistributorEmail key: receiver and host reach the dialog empty.
    STRINGARRAY noMailbox = Distributor("");
    MailOrder(nobody, order, noMailbox, Text(Order), done);
    EXPECT_EQ(1, nobody.SendDialogs);
    EXPECT_EQ("", nobody.Receiver);
    EXPECT_EQ("", nobody.Host);
}

TEST(OrderOutput, NoEnvelopeNoMail)
{
    TESTHOST host;
    // An empty key makes the envelope impossible, so the mail is refused with an error before any
    // dialog.
    host.Strings[ORDER_STRING_ENVELOPEKEY] = "";   // a language library without the key
    STRINGARRAY order = OrderValues("0"), distributor = Distributor("orders@example.com|mail.example.com");
    bool done = true;
    MailOrder(host, order, distributor, Text(Order), done);
    EXPECT_EQ(0, host.SendDialogs);
    EXPECT_EQ(std::vector<std::string>{"error: Not encrypted, not sent."}, host.Shown);
    EXPECT_TRUE(done);   // nothing was attempted, so an earlier print still counts
}

#ifdef TORVO_OPENSSL_ORACLE
namespace {

std::string OpenWithOpenSsl(const std::string& armour)
{
    // The hex data starts right after "-- BEGIN\r\n", which is 10 characters long, hence the +10
    // below.
    size_t begin = armour.find("-- BEGIN\r\n"), end = armour.find("TORVO ENCRYPTED EMAIL -- END");
    if (begin == std::string::npos || end == std::string::npos)
        return "<no envelope>";
    std::string bytes, hex = armour.substr(begin + 10, end - begin - 10);
    for (size_t i = 0; i < hex.size();) {
        // Line breaks inside the hex block are skipped. Each other position starts a two-digit hex
        // byte.
        if (hex[i] == '\r' || hex[i] == '\n') {
            ++i;
            continue;
        }
        bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
        i += 2;
    }
    std::string plain = oracle::BlowfishCbc(Key, bytes, false);
    size_t fill = 0;
    // Drops at most eight trailing '@' fill characters, less than one 8-byte block, from the
    // decrypted text.
    while (fill < 8 && fill < plain.size() && plain[plain.size() - 1 - fill] == '@')
        ++fill;
    return plain.substr(0, plain.size() - fill);
}

} // namespace

TEST(OrderOutput, MailedOrderReadsBackWithOpenSsl)
{
    SMTPSERVER server;
    ASSERT_TRUE(server.Ready());
    TESTHOST host;
    host.SendForReal = true;
    STRINGARRAY order = OrderValues("0"), distributor = Distributor("orders@example.com|" + server.Host());
    bool done = false;
    MailOrder(host, order, distributor, Text(Order), done);
    ASSERT_TRUE(done);
    // Exactly one mail must reach the test server.
    ASSERT_EQ(1, server.Mails());
    std::string mail = server.Mail(1);
    EXPECT_EQ(std::string::npos, mail.find("4111")) << "card number in clear";
    // In the SMTP envelope, both MAIL and RCPT carry the distributor's mailbox.
    EXPECT_EQ("MAIL orders@example.com\nRCPT orders@example.com\n", server.Envelope(1));

    // The text part and the attachment each hold the envelope.
    EXPECT_EQ(Order, OpenWithOpenSsl(mail));
    // The attachment's base64 data starts after this header line and the blank line that follows
    // it.
    size_t part = mail.find("filename=\"order.skf\"\r\n\r\n");
    ASSERT_NE(std::string::npos, part);
    // `filename="order.skf"` is 20 characters, and CR LF CR LF adds 4, giving 24. The data ends at
    // the next boundary line.
    size_t data = part + 24, end = mail.find("\r\n--", data);
    STRING attachment = STRING(mail.substr(data, end - data).c_str()).FromBase64();
    EXPECT_EQ(Order, OpenWithOpenSsl(Bytes(attachment)));
}
#endif
