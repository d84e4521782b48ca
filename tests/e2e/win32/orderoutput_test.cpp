// The order form's last steps end to end: the order document, saved through
// the save dialog, printed on the PDF test printer and mailed to the test
// SMTP server, then read back from outside: the saved file against the
// document built from the same inputs, the PDF with poppler, the mail with
// OpenSSL (through Python's cryptography package).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orderdocument.h"
#include "osys.h"
#include "outside.h"
#include "win32/printcheck.h"
#include "win32/refusingprinter.h"
#include "setupfolder.h"
#include "smtpserver.h"
#include "stringarray.h"
#include "testpaths.h"
#include "tlscerts.h"
#include "uidriver.h"
#include "wizard.h"

namespace ui = uidriver;
using e2e::KeyValues;

namespace {

enum {
    WELCOME = 2041, INFO = 2043, PRODUCTS = 2044, TOTALS = 2045, CUSTOMER = 2046, PAYMENT = 2047,
    COMMENT = 2048, DOCUMENT = 2049, OUTPUT = 2050, FINAL = 2051
};
enum { NEXT = 10781, BACK = 10780, CANCEL = 2, SUBTITLE = 10783, MAIL = 106, SAVE = 107, PRINT = 108, EXPIRED = 201 };
enum { THANKS = 202 };        // the final page's thanks
enum { SEND = 1009 };
enum { PRINTERLIST = 1139 };  // the print dialog's printer box (cmb4)

const char* const CardNumber = "4111-5555-6666-7777";
const char* const CardExpiry = "11/31";

class OrderOutputTest : public e2e::WizardTest {
protected:
    void TearDown() override
    {
        if (!started)
            return;
        EXPECT_EQ(folder.AssertLog(), "") << "failed checks in setup.exe";
        std::string log = folder.TraceLog();
        EXPECT_EQ(log.find(CardNumber), std::string::npos) << "card number in the trace log";
        EXPECT_EQ(log.find(EnvelopeKey()), std::string::npos) << "envelope key in the trace log";
        EXPECT_EQ(e2e::ReadFile(folder.Path("order.cfg")).find(CardNumber), std::string::npos);
    }

    KeyValues Distributor(const std::string& mailbox)
    {
        return {{"Distributor", "Order Desk\r\nPostfach 7\r\n10115 Berlin"},
                {"Currency", "EUR"},
                {"DistributorBank", "IBAN DE00 1234"},
                {"DistributorEmail", mailbox},
                {"Prod0", "Tool Standard"},
                {"Price0", "19.90|5"},
                {"ArtNo0", "T-100"},
                {"Prod2", "Tool Manual"},
                {"Price2", "9.50|2"}};
    }

    void Start(const KeyValues& distributor, const KeyValues& more = {}, const std::string& words = "/LANG:ENGL")
    {
        folder.WriteConfig(distributor, "desk.cfg");
        KeyValues keys = {{"AppName", "Tool"}, {"AppVersion", "3.0"}, {"Distributor", "desk.cfg;Desk"},
                          {"DefaultDistributor", "desk.cfg"}, {"WelcomeMsg", "Order"}};
        keys.insert(keys.end(), more.begin(), more.end());
        folder.WriteConfig(keys, "order.cfg");
        ASSERT_TRUE(folder.Start("-order /LOG:1 " + words)) << ui::LastError();
        started = true;
        frameTitle = "*Tool";
        WaitForFrame();
    }

    // From the welcome page to the output page with one order of slot 0
    // (three times) and slot 2, paid by method, a comment, and the
    // document page's text in documentText.
    void FillInTheOrder(int method, std::string* documentText, const std::string& customer = "Erika Mustermann")
    {
        ASSERT_TRUE(Page(WELCOME));
        ASSERT_TRUE(Next(INFO));
        ASSERT_TRUE(Next(PRODUCTS));
        Type(200, "3");
        Type(202, "1");
        ASSERT_TRUE(Next(TOTALS));
        Type(201, Reference());
        ASSERT_TRUE(Next(CUSTOMER));
        Type(201, customer);
        Type(202, "Hauptstrasse 5");
        Type(204, "Berlin");
        Type(208, "erika@example.invalid");
        ASSERT_TRUE(Next(PAYMENT));
        ASSERT_TRUE(ui::SetCheck(Item(220 + method), true));
        Type(201, CardNumber);
        Type(202, CardExpiry);
        ASSERT_TRUE(Next(COMMENT));
        ASSERT_TRUE(ui::SetText(Item(200), "Please send an invoice."));
        ASSERT_TRUE(Next(DOCUMENT));
        *documentText = ui::Text(Item(200));
        ASSERT_TRUE(Next(OUTPUT));
    }

    // Send pressed in the send dialog, yes to the connect prompt, the success
    // message read, and the dialog closed.
    void SendAndClose(HWND send)
    {
        ASSERT_TRUE(ui::Click(GetDlgItem(send, SEND)));
        Answer();   // the connect prompt
        EXPECT_EQ("Your mail has been sent. Thank you!", Answer());
        ASSERT_TRUE(ui::WaitForEnabled(GetDlgItem(send, IDCANCEL), true)) << ui::LastError();
        ASSERT_TRUE(ui::Click(GetDlgItem(send, IDCANCEL))) << ui::LastError();
        ASSERT_TRUE(ui::WaitForWindowGone(send));
    }

    // The document the builder makes of what was entered, with the English
    // library's texts and today's dates: what the page must have shown.
    std::string ExpectedDocument(const KeyValues& distributor)
    {
        STRINGARRAY order, desk;
        order.Value("AppName") = "Tool", order.Value("AppVersion") = "3.0";
        const KeyValues entered = {{"UserName", "Erika Mustermann"}, {"UserAddress1", "Hauptstrasse 5"},
                                   {"UserAddress2", ""}, {"UserCity", "Berlin"}, {"UserCountry", ""},
                                   {"UserPhone", ""}, {"UserFax", ""}, {"UserEmail", "erika@example.invalid"},
                                   {"UserLicense", Reference()}, {"UserPayMethod", "0"},
                                   {"UserPayCreditcard", CardNumber}, {"UserPayExp", CardExpiry},
                                   {"UserComment", "Please send an invoice.\r\n"}, {"Amt0", "3"}, {"Amt2", "1"}};
        for (auto& kv : entered)
            order.Value(kv.first.c_str()) = kv.second.c_str();
        for (auto& kv : distributor)
            desk.Value(kv.first.c_str()) = kv.second.c_str();
        HMODULE english = LoadLibraryExA(folder.Path("setupenglish.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        auto text = [&](int id) {
            char buffer[1024] = "";
            LoadStringA(english, id, buffer, sizeof buffer);
            return STRING(buffer);
        };
        ORDERDOCUMENTTEXTS texts;
        texts.SectionTitles = text(3196), texts.TotalLabels = text(3190), texts.PayMethods = text(3195);
        texts.PricesIn = text(3197);
        texts.SubtotalText = " 69.20", texts.ShippingText = "  5.00", texts.TotalText = " 74.20";
        texts.ShortDate = OSYS::GetDateString(), texts.IsoDate = OSYS::GetIsoDate();
        FreeLibrary(english);
        STRING document = BuildOrderText(order, desk, texts);
        return std::string(document.Buffer, (size_t)document.Length());
    }

    // The customer's reference: only this test's printout carries it.
    static std::string Reference() { return "Ref" + std::to_string(GetCurrentProcessId()); }

    // The envelope key of the English library, as the order processing has it.
    std::string EnvelopeKey()
    {
        HMODULE english = LoadLibraryExA(folder.Path("setupenglish.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        char key[256] = "";
        LoadStringA(english, 3178, key, sizeof key);
        FreeLibrary(english);
        return key;
    }

    // The print dialog, on the default printer or on the one named.
    void PrintOn(const std::string& printer = "")
    {
        Press(PRINT);
        HWND dialog = ui::WaitForWindow(folder.Window("Print"), 15000);
        ASSERT_TRUE(dialog) << ui::LastError() << " (is the printer there? scripts/services start)";
        if (!printer.empty()) {
            ASSERT_TRUE(ui::Select(GetDlgItem(dialog, PRINTERLIST), printer)) << ui::LastError();
        }
        ASSERT_TRUE(ui::Click(GetDlgItem(dialog, IDOK))) << ui::LastError();
    }

    // The save dialog: the proposed name, then the file typed in.
    std::string SaveAs(const std::string& path)
    {
        HWND dialog = ui::WaitForWindow(folder.Window("Save Order"), 15000);
        if (!dialog) {
            ADD_FAILURE() << ui::LastError();
            return std::string();
        }
        HWND name = FindFileNameEdit(dialog);
        std::string proposed = ui::Text(name);
        EXPECT_TRUE(ui::SetText(name, path)) << ui::LastError();
        EXPECT_TRUE(ui::Click(GetDlgItem(dialog, IDOK))) << ui::LastError();
        return proposed;
    }
    static HWND FindFileNameEdit(HWND dialog)
    {
        // The file name box of the explorer-style dialog is combo box 1148
        // (edit 1152 in older layouts).
        for (HWND child : ui::Children(dialog)) {
            int id = GetDlgCtrlID(child);
            if ((id == 1148 || id == 1152) && ui::ClassOf(child) == "Edit")
                return child;
            if (id == 1148 && ui::ClassOf(child) == "ComboBox") {
                HWND edit = FindWindowExA(child, nullptr, "Edit", nullptr);
                if (edit)
                    return edit;
            }
        }
        return nullptr;
    }

};

std::string LinuxPath(const std::string& windowsPath) { return outside::UnixPath(windowsPath); }

// Runs a Linux command; its output.
std::string Linux(const std::string& command)
{
    std::string output;
    int code = -1;
    EXPECT_TRUE(outside::RunLinux(command, &output, &code, 90000)) << command;
    EXPECT_EQ(0, code) << command << "\n" << output;
    return output;
}


} // namespace

// One whole order: saved, printed and mailed, each read back from outside.
TEST_F(OrderOutputTest, SavedPrintedAndMailedOrderIsTheDocument)
{
    SMTPSERVER server;
    ASSERT_TRUE(server.Ready());
    KeyValues desk = Distributor("orders@desk.invalid|" + server.Host());
    // Every detail of the trace log: the envelope key must not be in any line.
    Start(desk, {}, "/LANG:ENGL /LOG:15");
    std::string shown;
    FillInTheOrder(0, &shown);
    std::string expected = ExpectedDocument(desk);
    EXPECT_EQ(expected, shown);

    // Saved: byte for byte what the page showed.
    std::string saved = folder.Path("my-order.txt");
    Press(SAVE);
    EXPECT_EQ("Tool-order.txt", SaveAs(saved));
    EXPECT_EQ("Saving completed successfully.", Answer());
    EXPECT_EQ(expected, e2e::ReadFile(saved));

    // Printed: fixed pitch on A4 pages, a new page for the comment.
    PRINTCHECK check;
    ASSERT_TRUE(check.Start("ORDER", Reference())) << "cannot start tests/fixtures/print/pdfcheck";
    PrintOn();
    EXPECT_EQ("Printing completed successfully.", Answer());
    PRINTCHECK::RESULT printed = check.Finish();
    ASSERT_TRUE(printed.ok) << printed.info;
    EXPECT_NE(std::string::npos, printed.text.find(std::string("VISA card: ") + CardNumber)) << printed.text;
    EXPECT_NE(std::string::npos, printed.text.find("Tool Standard")) << printed.text;
    size_t commentPage = printed.text.find("--- Comment Tool 3.0");
    ASSERT_NE(std::string::npos, commentPage) << printed.text;
    EXPECT_NE(std::string::npos, printed.text.rfind('\f', commentPage)) << "the comment starts a page";
    // Courier's fixed pitch and the field widths put both amounts' right edges
    // in one column.
    auto rightEdge = [&](const std::string& word) {
        size_t at = printed.words.find(">" + word + "</word>");
        size_t attr = at == std::string::npos ? at : printed.words.rfind("xMax=\"", at);
        return attr == std::string::npos ? -1.0 : std::atof(printed.words.c_str() + attr + 6);
    };
    EXPECT_GT(rightEdge("59.70"), 0.0);
    EXPECT_NEAR(rightEdge("59.70"), rightEdge("9.50"), 0.5);

    // Mailed: the envelope, twice, opened with OpenSSL.
    Press(MAIL);
    HWND send = ui::WaitForWindow(folder.Window("Internet Connection"), 15000);
    ASSERT_TRUE(send) << ui::LastError();
    std::string body = ui::Text(GetDlgItem(send, 1004));
    EXPECT_NE(std::string::npos, body.find("TORVO ENCRYPTED EMAIL -- BEGIN"));
    EXPECT_EQ(std::string::npos, body.find(CardNumber));
    ASSERT_NO_FATAL_FAILURE(SendAndClose(send));
    ASSERT_EQ(1, server.Mails());
    std::string mail = server.Mail(1);
    EXPECT_EQ(std::string::npos, mail.find(CardNumber)) << "card number in clear in the mail";
    EXPECT_NE(std::string::npos, mail.find("Subject: Tool 3.0 Order\r\n"));
    std::string open = "/usr/bin/python3 " + LinuxPath(testpaths::Source("tests/fixtures/mail/openorder.py")) + " " +
                       outside::ShellQuote(EnvelopeKey()) + " ";
    std::string eml = server.LinuxFile("mail-1.eml");
    EXPECT_EQ(expected, Linux(open + "body " + eml));
    EXPECT_EQ(expected, Linux(open + "attachment " + eml));

    ASSERT_TRUE(Next(FINAL));
    EXPECT_NE("", ui::Text(Item(SUBTITLE)));
    EXPECT_EQ("Thank you for your order.", ui::Text(Item(THANKS)));
    Press(CANCEL);
    EXPECT_NE(std::string::npos, Answer().find("Thank you for ordering Tool"));
    EXPECT_EQ(0, folder.WaitForExit());
    // The card number is in the saved order and nowhere else.
    EXPECT_EQ(std::string::npos, e2e::ReadFile(folder.Path("order.cfg")).find(CardNumber));
    EXPECT_EQ(std::string::npos, folder.AssertLog().find(CardNumber));
    std::string trace = folder.TraceLog();
    EXPECT_NE(std::string::npos, trace.find("OSYS::GetSecretFromResource 3178 returns 24 characters")) << trace;
}

// The order mail through a submission server that demands TLS (port 465's
// implicit TLS), its certificate checked against the test CA in the
// prefix's Root store.
TEST_F(OrderOutputTest, OrderMailGoesOverTls)
{
    ASSERT_TRUE(TLSCERTS::Get().Made());
    ASSERT_TRUE(TLSCERTS::Get().Trusted());
    std::unique_ptr<EXIMSERVER> server = TLSCERTS::Server("good", true);
    ASSERT_TRUE(server->Ready()) << server->StartOutput();
    KeyValues desk = Distributor("orders@desk.invalid|localhost:" + std::to_string(server->Port()) + " tls=implicit");
    Start(desk);
    std::string shown;
    FillInTheOrder(0, &shown);
    Press(MAIL);
    HWND send = ui::WaitForWindow(folder.Window("Internet Connection"), 15000);
    ASSERT_TRUE(send) << ui::LastError();
    ASSERT_NO_FATAL_FAILURE(SendAndClose(send));
    ASSERT_TRUE(server->WaitForDelivered(1));
    EXPECT_TRUE(server->WaitForLog(" X=TLS1.")) << server->MainLog();
    std::string mail = server->ReadLinux(server->Delivered()[0]);
    EXPECT_NE(std::string::npos, mail.find("TORVO ENCRYPTED EMAIL -- BEGIN"));
    EXPECT_EQ(std::string::npos, mail.find(CardNumber));
    ASSERT_TRUE(Next(FINAL));
    Press(CANCEL);
    Answer();
    EXPECT_EQ(0, folder.WaitForExit());
}

TEST_F(OrderOutputTest, DirectDebitIsNotMailedAndACancelledMailUndoesTheSave)
{
    SMTPSERVER server;
    ASSERT_TRUE(server.Ready());
    KeyValues desk = Distributor("orders@desk.invalid|" + server.Host());
    desk.push_back({"BankEinzug", "1"});
    Start(desk);
    std::string shown;
    FillInTheOrder(4, &shown);
    EXPECT_NE(std::string::npos, shown.find("E I N Z U G S E R M A E C H T I G U N G"));
    Press(MAIL);
    EXPECT_NE(std::string::npos, Answer().find("cannot be sent by e-mail"));
    EXPECT_EQ(0, server.Sessions());

    // Saved, then a mail dialog cancelled: the order counts as not handed over.
    Press(SAVE);
    SaveAs(folder.Path("debit.txt"));
    Answer();
    ASSERT_TRUE(ui::Click(Item(BACK)));
    ASSERT_TRUE(Page(DOCUMENT));
    ASSERT_TRUE(ui::Click(Item(BACK)));
    ASSERT_TRUE(Page(COMMENT));
    ASSERT_TRUE(ui::Click(Item(BACK)));
    ASSERT_TRUE(Page(PAYMENT));
    ASSERT_TRUE(ui::SetCheck(Item(222), true));
    HWND payment = FindWindowExA(frame, nullptr, "#32770", nullptr);
    ASSERT_TRUE(ui::Click(Item(NEXT)));
    EXPECT_NE(std::string::npos, Answer().find("IBAN DE00 1234"));   // where to transfer the money
    ASSERT_TRUE(Page(COMMENT, payment));
    ASSERT_TRUE(Next(DOCUMENT));
    ASSERT_TRUE(Next(OUTPUT));
    Press(MAIL);
    HWND send = ui::WaitForWindow(folder.Window("Internet Connection"), 15000);
    ASSERT_TRUE(send) << ui::LastError();
    ASSERT_TRUE(ui::Click(GetDlgItem(send, IDCANCEL)));
    ASSERT_TRUE(ui::WaitForWindowGone(send));
    ASSERT_TRUE(Next(FINAL));
    EXPECT_EQ("", ui::Text(Item(SUBTITLE)));
    EXPECT_EQ("", ui::Text(Item(THANKS))) << "thanks for an order that was not handed over";
    Press(CANCEL);
    EXPECT_NE(std::string::npos, Answer().find("has not been printed, saved or sent"));
    EXPECT_EQ(0, folder.WaitForExit());
    EXPECT_EQ(0, server.Mails());
}

// A printer that refuses the job: the failure message, and the order does not
// count as printed (no thanks on the final page, the closing message says so).
TEST_F(OrderOutputTest, RefusedPrintJobIsAFailure)
{
    REFUSINGPRINTER refusing;
    ASSERT_TRUE(refusing.Ready()) << refusing.Problem();
    Start(Distributor("orders@desk.invalid|127.0.0.1:1"));
    std::string shown;
    FillInTheOrder(0, &shown);
    PrintOn(refusing.Name());
    EXPECT_EQ("Printing failed. The order could not be written.", Answer());
    ASSERT_TRUE(Next(FINAL));
    EXPECT_EQ("", ui::Text(Item(SUBTITLE)));
    EXPECT_EQ("", ui::Text(Item(THANKS)));
    Press(CANCEL);
    EXPECT_NE(std::string::npos, Answer().find("has not been printed, saved or sent"));
    EXPECT_EQ(0, folder.WaitForExit());
}

// A Hungarian order prints its letters as they are: the font takes the
// Central European character set, so the code page 1250 bytes of o and u
// with double acute come out as those letters, not as o tilde and u circumflex.
// (The customer's name carries them: the library's own texts reach the
// program through the system's code page, which is 1252 on this machine.)
TEST_F(OrderOutputTest, HungarianPrintoutKeepsDoubleAcuteLetters)
{
    Start(Distributor("orders@desk.invalid|127.0.0.1:1"), {}, "/LANG:HUNGARIAN");
    std::string shown;
    FillInTheOrder(0, &shown, "Gy\xF5z\xF5 \xDBrhaj\xF3s");   // code page 1250
    EXPECT_NE(std::string::npos, shown.find("Gy\xF5z\xF5 \xDBrhaj\xF3s"));
    PRINTCHECK check;
    ASSERT_TRUE(check.Start("ORDER", Reference())) << "cannot start tests/fixtures/print/pdfcheck";
    PrintOn();
    EXPECT_EQ(std::string::npos, Answer().find("nem siker")) << "the print failed";
    PRINTCHECK::RESULT printed = check.Finish();
    ASSERT_TRUE(printed.ok) << printed.info;
    EXPECT_NE(std::string::npos, printed.text.find("Gy\xC5\x91z\xC5\x91 \xC5\xB0rhaj\xC3\xB3s")) << printed.text;
    ASSERT_TRUE(Next(FINAL));
    EXPECT_NE("", ui::Text(Item(THANKS)));
    Press(CANCEL);
    Answer();
    EXPECT_EQ(0, folder.WaitForExit());
}

TEST_F(OrderOutputTest, ExpiredNoticeUnlessShiftIsDown)
{
    Start(Distributor("orders@desk.invalid|127.0.0.1:1"), {{"Expire", "2001-01-01"}});
    ASSERT_TRUE(Page(WELCOME));
    ASSERT_TRUE(Next(INFO));
    HWND current = FindWindowExA(frame, nullptr, "#32770", nullptr);
    Press(NEXT);
    Answer();   // the products page tells about the prices first
    ASSERT_TRUE(Page(PRODUCTS, current));
    for (int marker : {TOTALS, CUSTOMER, PAYMENT, COMMENT, DOCUMENT})
        ASSERT_TRUE(Next(marker));
    ASSERT_TRUE(Next(OUTPUT));
    EXPECT_TRUE(IsWindowVisible(Item(EXPIRED)));
    EXPECT_NE(std::string::npos, ui::Text(Item(EXPIRED)).find("Tool")) << ui::Text(Item(EXPIRED));
    EXPECT_EQ(std::string::npos, ui::Text(Item(EXPIRED)).find("$PROG"));

    // Back, and forward again with Shift held down.
    ASSERT_TRUE(ui::Click(Item(BACK)));
    ASSERT_TRUE(Page(DOCUMENT));
    INPUT shift[2] = {};
    shift[0].type = shift[1].type = INPUT_KEYBOARD;
    shift[0].ki.wVk = shift[1].ki.wVk = VK_SHIFT;
    shift[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &shift[0], sizeof(INPUT));
    HWND next = Next(OUTPUT);
    SendInput(1, &shift[1], sizeof(INPUT));
    ASSERT_TRUE(next);
    EXPECT_FALSE(IsWindowVisible(Item(EXPIRED)));
    Press(CANCEL);
    Answer("no");
    EXPECT_EQ(0, folder.WaitForExit());
}
