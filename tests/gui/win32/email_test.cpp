// The send dialog (template 2090 of the real language libraries), worked by
// the UI driver while a real SMTP server on 127.0.0.1 receives the mail: the
// connect prompt, the success box, the error box with the server's reply in
// place of "$error", a body too short to send, and the German texts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app.h"
#include "appstate.h"
#include "dialogdriving.h"
#include "email.h"
#include "smtpserver.h"
#include "testpaths.h"
#include "uidriver.h"

namespace {

// The dialog's title, which the dialog also gives to its success and error boxes, so Answer(TITLE,
// ...) finds those boxes by the same caption.
const char* const TITLE = "Send Feedback";

// One SMTP server serves the whole suite; each test resets the server's behaviour and the language
// in SetUp, and TearDown restores the language.
class SendDialog : public ::testing::Test {
protected:
    // Because the server lives across tests, tests compare its Mails() and Sessions() counts with
    // the values they read first, never with fixed numbers.
    static void SetUpTestSuite() { server = new SMTPSERVER(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // A server that did not come up stops the test here, and the failure message shows the
        // server's log.
        ASSERT_TRUE(server->Ready()) << server->Read("server.log");
        // An empty behaviour clears what an earlier test set, such as a refusal or silence.
        server->Behave("");
        UseLanguage("english", 9);
    }
    void TearDown() override
    {
        // The resource module goes back to the program before the library is freed, so no string
        // is loaded from a module that is gone; language 9 is set again so a German test does not
        // carry over.
        APP::SetResourceModule(GetModuleHandleA(nullptr));
        if (library)
            FreeLibrary(library);
        SetAppLanguage(9);
    }
    void UseLanguage(const char* name, int number)
    {
        // The same order as in TearDown: switch away from the old library, free it, and only then
        // load and install the new one, for example setup/setupgerman.dll for "german".
        APP::SetResourceModule(GetModuleHandleA(nullptr));
        if (library)
            FreeLibrary(library);
        library = LoadLibraryA(testpaths::Binary(std::string("setup/setup") + name + ".dll").c_str());
        ASSERT_NE(nullptr, library);
        APP::SetResourceModule(library);
        SetAppLanguage(number);
    }

    // Runs the dialog on this thread while steps(dialog) work it from another.
    bool Run(EMAIL& mail, const std::function<bool(HWND)>& steps, std::string* error)
    {
        // The worker waits up to 15 s for this process's dialog with TITLE and then runs the
        // steps; if the window never shows or a step fails, the driver records the error and
        // cancels the process's dialogs, so the blocking call below returns.
        dialogdriving::DRIVER driver([&] {
            HWND dialog = uidriver::WaitForWindow(dialogdriving::OwnDialog(TITLE), 15000);
            return dialog && steps(dialog);
        });
        // Blocks this thread until the dialog closes, whether the steps pressed Done or the driver
        // cancelled it.
        bool sent = mail.SendDialog(2090, TITLE);
        // Finish joins the worker, so the error is read only after the steps are over; an empty
        // error means every step passed.
        if (!driver.Finish())
            *error = driver.Error();
        return sent;
    }

    // Waits for a box of this process with the caption and keeps its text in seen, even when it
    // differs, so the failure message can show it; OK is pressed only when the text matches.
    // Otherwise the step fails, and the driver then cancels the dialogs.
    static bool Answer(const std::string& caption, const std::string& expectedText, std::string* seen,
                       int timeoutMs = 20000)
    {
        uidriver::WindowQuery query = uidriver::WindowQuery::Title(caption);
        query.processId = GetCurrentProcessId();
        HWND box = uidriver::WaitForMessageBox(query, timeoutMs);
        if (!box)
            return false;
        *seen = uidriver::MessageBoxText(box);
        return *seen == expectedText && uidriver::AnswerMessageBox(box, "ok");
    }

    static SMTPSERVER* server;
    HMODULE library = nullptr;
};

SMTPSERVER* SendDialog::server = nullptr;

// Reads the text of a dialog control by its id.
std::string Control(HWND dialog, int id) { return uidriver::Text(uidriver::Control(dialog, id)); }

} // namespace

TEST_F(SendDialog, SendsTheEditedMailAndSaysSo)
{
    // The first argument is empty; the check below shows that the sender box then reads
    // "anonymous".
    EMAIL mail("", "maker@example.com", "Product V1.00 uninstall", "Line one\nLine two", server->Host().c_str());
    int mails = server->Mails();
    std::string connectText, sentText, error;
    bool sent = Run(
        mail,
        [&](HWND d) {
            // Before anything is sent, the dialog shows the given receiver and subject, the body
            // with "\n" turned into "\r\n", and an empty status line (1005).
            bool shown = Control(d, 1001) == "maker@example.com" && Control(d, 1002) == "anonymous" &&
                         Control(d, 1003) == "Product V1.00 uninstall" &&
                         Control(d, 1004) == "Line one\r\nLine two" && Control(d, 1005).empty() &&
                         Control(d, IDCANCEL) == "Cancel";
            if (!shown)
                return false;
            HWND body = uidriver::Control(d, 1004);
            // The body must be multi-line and take Return, so Enter adds a line instead of
            // pressing a button; the receiver box must be read-only.
            LONG_PTR style = GetWindowLongPtrA(body, GWL_STYLE);
            LONG_PTR receiverStyle = GetWindowLongPtrA(uidriver::Control(d, 1001), GWL_STYLE);
            if (!(style & ES_WANTRETURN) || !(style & ES_MULTILINE) || !(receiverStyle & ES_READONLY))
                return false;
            // The user adds to the end of the text.
            SendMessageA(body, EM_SETSEL, static_cast<WPARAM>(-1), -1);
            // The order follows the dialog: edit the sender and body, press Send (1009), confirm
            // the connect prompt, confirm the success box, and then Cancel turns into "Done", Send
            // is disabled and the status repeats the success text.
            return uidriver::SetText(uidriver::Control(d, 1002), "user@example.org") &&
                   uidriver::Type(body, " Edited.", false) &&
                   uidriver::Click(uidriver::Control(d, 1009)) &&
                   Answer("Internet Connection", "Please press OK when an Internet connection is available",
                          &connectText) &&
                   Answer(TITLE, "Your mail has been sent. Thank you!", &sentText) &&
                   uidriver::WaitForText(uidriver::Control(d, IDCANCEL), "Done") &&
                   Control(d, 1005) == "Your mail has been sent. Thank you!" &&
                   !uidriver::IsEnabled(uidriver::Control(d, 1009)) &&
                   uidriver::IsEnabled(uidriver::Control(d, IDCANCEL)) &&
                   uidriver::Click(uidriver::Control(d, IDCANCEL));
        },
        &error);
    // The texts seen in the boxes are added to the failure message, so a changed wording shows up
    // at once.
    EXPECT_TRUE(error.empty()) << error << " | connect: " << connectText << " | sent: " << sentText;
    EXPECT_TRUE(sent);
    EXPECT_EQ(1, mail.Sent);
    // Exactly one mail arrived during this test; it is read by its number, the new count.
    ASSERT_EQ(mails + 1, server->Mails());
    std::string received = server->Mail(server->Mails());
    // Position 0 means the mail starts with the edited sender, followed at once by the receiver.
    EXPECT_EQ(0u, received.find("From: user@example.org\r\nTo: maker@example.com\r\n")) << received;
    // The body follows the blank line after the headers, with "\r\n" line ends and the typed words
    // at the end of the last line.
    EXPECT_NE(std::string::npos, received.find("\r\n\r\nLine one\r\nLine two Edited.\r\n")) << received;
}

TEST_F(SendDialog, ARefusalShowsTheReplyAndSendCanBePressedAgain)
{
    // The server refuses the recipient with code 550 and this text; the error box must show "550
    // 5.1.1 no such mailbox" inside its message.
    server->Behave("refuse=RCPT\ncode=550\ntext=5.1.1 no such mailbox\n");
    EMAIL mail("", "nobody@example.com", "Subject", "Some feedback text", server->Host().c_str());
    std::string connectText, errorText, error;
    bool sent = Run(
        mail,
        [&](HWND d) {
            // After the error, the status line holds "Error: " plus the reply and Send stays
            // enabled, so the user can press it again.
            return uidriver::Click(uidriver::Control(d, 1009)) &&
                   Answer("Internet Connection", "Please press OK when an Internet connection is available",
                          &connectText) &&
                   Answer(TITLE,
                          "An error occurred (550 5.1.1 no such mailbox)!  Please try the send button again or "
                          "use fax/mail or your own email program to send the text.",
                          &errorText) &&
                   uidriver::WaitForText(uidriver::Control(d, IDCANCEL), "Done") &&
                   Control(d, 1005) == "Error: 550 5.1.1 no such mailbox" &&
                   uidriver::IsEnabled(uidriver::Control(d, 1009)) &&
                   uidriver::Click(uidriver::Control(d, IDCANCEL));
        },
        &error);
    EXPECT_TRUE(error.empty()) << error << " | error box: " << errorText;
    EXPECT_FALSE(sent);
    EXPECT_EQ(0, mail.Sent);
}

TEST_F(SendDialog, GermanTextsAndABodyTooShortToSend)
{
    // German library, language 7; Cancel must read "Abbruch" and, once the send has ended,
    // "Fertig".
    UseLanguage("german", 7);
    // A three-letter body is too short to send: Send shows no connect prompt and goes disabled.
    EMAIL mail("", "maker@example.com", "Betreff", "abc", server->Host().c_str());
    int sessions = server->Sessions();
    std::string error;
    bool sent = Run(
        mail,
        [&](HWND d) {
            return Control(d, IDCANCEL) == "Abbruch" && uidriver::Click(uidriver::Control(d, 1009)) &&
                   uidriver::WaitForText(uidriver::Control(d, IDCANCEL), "Fertig") &&
                   !uidriver::IsEnabled(uidriver::Control(d, 1009)) &&
                   // No prompt and no box: nothing was sent.
                   !uidriver::FindMessageBox() && uidriver::Click(uidriver::Control(d, IDCANCEL));
        },
        &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_FALSE(sent);
    // An unchanged session count shows that no connection to the server was opened.
    EXPECT_EQ(sessions, server->Sessions());
}

TEST_F(SendDialog, GermanConnectPromptAndSuccess)
{
    UseLanguage("german", 7);
    // The body holds non-ASCII bytes; the test checks only the German prompts and that the send
    // succeeds.
    EMAIL mail("", "maker@example.com", "Betreff", "Ein Text mit \xe4\xf6\xfc", server->Host().c_str());
    std::string connectText, sentText, error;
    bool sent = Run(
        mail,
        [&](HWND d) {
            return uidriver::Click(uidriver::Control(d, 1009)) &&
                   Answer("Internet Verbindung",
                          "Bitte klicken Sie auf OK, wenn Sie eine Internetverbindung hergestellt haben.",
                          &connectText) &&
                   Answer(TITLE, "Die eMail wurde verschickt. Vielen Dank!", &sentText) &&
                   uidriver::WaitForText(uidriver::Control(d, IDCANCEL), "Fertig") &&
                   uidriver::Click(uidriver::Control(d, IDCANCEL));
        },
        &error);
    EXPECT_TRUE(error.empty()) << error << " | " << connectText << " | " << sentText;
    EXPECT_TRUE(sent);
}

// A server that accepts the call and never greets held the dialog frozen
// for the whole greeting timeout. Now it keeps answering messages, and
// Cancel ends the send and the dialog at once.
TEST_F(SendDialog, KeepsPaintingWhileSendingAndCancelEndsTheSend)
{
    // With this behaviour the server takes the connection and never greets.
    server->Behave("silent=1\n");
    EMAIL mail("", "maker@example.com", "Subject", "Some feedback text", server->Host().c_str());
    int mails = server->Mails();
    std::string connectText, error;
    DWORD_PTR answer = 0;
    // The clock starts before Run, so ms covers the whole dialog, including the wait for its
    // window.
    auto start = std::chrono::steady_clock::now();
    bool sent = Run(
        mail,
        [&](HWND d) {
            // While the status reads "Sending mail ...", a WM_NULL must be answered within 2 s, so
            // the dialog is still handling messages; Send is disabled and Cancel is enabled and
            // ends the send.
            return uidriver::Click(uidriver::Control(d, 1009)) &&
                   Answer("Internet Connection", "Please press OK when an Internet connection is available",
                          &connectText) &&
                   uidriver::WaitForText(uidriver::Control(d, 1005), "Sending mail ...") &&
                   SendMessageTimeoutA(d, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer) != 0 &&
                   !uidriver::IsEnabled(uidriver::Control(d, 1009)) &&
                   uidriver::IsEnabled(uidriver::Control(d, IDCANCEL)) &&
                   uidriver::Click(uidriver::Control(d, IDCANCEL));
        },
        &error);
    long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    EXPECT_TRUE(error.empty()) << error << " | connect: " << connectText;
    EXPECT_FALSE(sent);
    EXPECT_EQ(0, mail.Sent);
    // No mail was counted, because the cancelled send never got past the greeting.
    EXPECT_EQ(mails, server->Mails());
    // Well within the 15 s the greeting may take.
    EXPECT_LT(ms, 10000);
}
