// email: the send dialog (EMAIL::SendDialog). The user checks the addresses,
// edits the text and sends; the dialog says what the server answered.
#include "email.h"

#include "appstate.h"
#include "datadialogs.h"
#include "messagebox.h"
#include "torvo.h"

namespace {

// The dialog's own texts, German for a German user interface: title, connect
// prompt, sending, success, error status prefix, error text, finished Cancel.
const char* const ENGLISHTEXTS =
    "Internet Connection|Please press OK when an Internet connection is available|Sending mail ...|"
    "Your mail has been sent. Thank you!|Error: |An error occurred ($error)!  Please try the send button "
    "again or use fax/mail or your own email program to send the text.|Done";
const char* const GERMANTEXTS =
    "Internet Verbindung|Bitte klicken Sie auf OK, wenn Sie eine Internetverbindung hergestellt haben.|"
    "Sende eMail ...|Die eMail wurde verschickt. Vielen Dank!|Fehler: |Es ist ein Fehler aufgetreten "
    "($error). Bitte versuchen Sie es noch einmal oder schicken Sie den Text per Post, Fax oder mit Ihrem "
    "eigenen eMail Programm.|Fertig";

enum { TITLE, CONNECT, SENDING, SENT, ERRORSTATUS, ERRORTEXT, DONE };

bool German() { return AppLanguage() == 7; }

STRING Field(int n) { return STRING(German() ? GERMANTEXTS : ENGLISHTEXTS).Token(n, "|", TOKENFLAG_EMPTY); }

// An edit control shows a line break only for CR LF.
STRING WithCrLf(const STRING& text)
{
    STRING out("");
    for (int i = 0; i < text.Length(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// Posted by the sending thread when the send has ended.
const UINT UM_SENDDONE = WM_USER + 68;

class SENDDIALOG : public MODALDATADIALOG {
public:
    SENDDIALOG(EMAIL& mail, int templateId, const char* title);
    ~SENDDIALOG() override;
    INT_PTR DialogHandler(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnSend();
    void OnSendDone();
    bool CancelSend(int endResult);
    void SetStatus(const char* text);
    void CopyBack();
    static unsigned long SendThread(void* self);

    EMAIL& Mail;
    STRING Title;
    // The working copies the controls are bound to.
    STRING Receiver, Sender, Subject, Body;
    // The send runs on its own thread so that the dialog keeps painting and
    // Cancel can end it. The thread touches no control: it fills Result and
    // Delivered and posts UM_SENDDONE.
    OSYS::THREADHANDLE Sending = nullptr;
    HWND Window = nullptr;
    char Result[EMAIL::RESULTSIZE] = "";
    bool Delivered = false;
    // Set when the user cancelled a send: the dialog ends with this result
    // once the thread has stopped.
    int EndAfterSend = -1;
};

// The owner is the caller's active window (a wizard page's frame), which the
// modal loop disables while the dialog runs.
SENDDIALOG::SENDDIALOG(EMAIL& mail, int templateId, const char* title)
    : MODALDATADIALOG(templateId, GetActiveWindow()), Mail(mail), Title(title ? title : ""),
      Receiver(mail.Receiver), Sender(mail.Sender), Subject(mail.Subject), Body(WithCrLf(mail.Body))
{
    AddItem(new EDITITEM(EMAIL::IDC_RECEIVER, &Receiver, 128));
    AddItem(new EDITITEM(EMAIL::IDC_SENDER, &Sender, 128));
    AddItem(new EDITITEM(EMAIL::IDC_SUBJECT, &Subject, 128));
    AddItem(new EDITITEM(EMAIL::IDC_BODY, &Body, 8192));
    if (!hWnd)
        return;
    SetText(Title);
    CONTROL(hWnd, EMAIL::IDC_RECEIVER).Send(EM_SETREADONLY, TRUE);
    // Enter starts a new line of the text instead of pressing Send.
    HWND body = GetDlgItem(hWnd, EMAIL::IDC_BODY);
    SetWindowLongPtrA(body, GWL_STYLE, GetWindowLongPtrA(body, GWL_STYLE) | ES_WANTRETURN);
    CONTROL(hWnd, IDCANCEL).SetText(German() ? "Abbruch" : "Cancel");
    // The dialog would start on the read-only receiver. The user came to write
    // the text: put the caret at its end once the loop has loaded and shown it.
    PostMessageA(hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(body), TRUE);
    PostMessageA(body, EM_SETSEL, Body.Length(), Body.Length());
}

// Should the dialog go while a send runs (its window destroyed from
// outside), the send is ended and waited for: the thread uses this object.
SENDDIALOG::~SENDDIALOG()
{
    if (Sending) {
        Mail.Cancel();
        OSYS::WaitThread(Sending, OSYS::WAITFOREVER);
    }
}

INT_PTR SENDDIALOG::DialogHandler(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == EMAIL::IDC_SEND && HIWORD(wParam) == BN_CLICKED) {
        OnSend();
        return 1;
    }
    if (message == UM_SENDDONE) {
        OnSendDone();
        return 1;
    }
    // Cancel and the close box during a send end the send first.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == 0 && CancelSend(0))
        return 1;
    if (message == WM_CLOSE && CancelSend(2))
        return 1;
    return MODALDATADIALOG::DialogHandler(message, wParam, lParam);
}

void SENDDIALOG::SetStatus(const char* text) { CONTROL(hWnd, EMAIL::IDC_STATUS).SetText(text); }

void SENDDIALOG::CopyBack()
{
    SaveAll();
    Mail.Receiver = Receiver;
    Mail.Sender = Sender;
    Mail.Subject = Subject;
    Mail.Body = Body;
    // The same rule as for a new mail: no empty From line.
    Mail.Sender.Trim('B', " ");
    if (Mail.Sender.Length() == 0)
        Mail.Sender = "anonymous";
}

unsigned long SENDDIALOG::SendThread(void* self)
{
    SENDDIALOG* dialog = static_cast<SENDDIALOG*>(self);
    dialog->Delivered = dialog->Mail.Send(dialog->Result);
    PostMessageA(dialog->Window, UM_SENDDONE, 0, 0);
    return 0;
}

void SENDDIALOG::OnSend()
{
    if (Sending)
        return;
    CopyBack();
    CONTROL send(hWnd, EMAIL::IDC_SEND);
    CONTROL cancel(hWnd, IDCANCEL);
    send.Enable(false);
    cancel.Enable(false);
    if (Mail.Body.Length() <= 3) {
        cancel.Enable(true);
        cancel.SetText(Field(DONE));
        return;
    }
    OSYS::MessageInfo(nullptr, Field(TITLE), Field(CONNECT));
    SetStatus(Field(SENDING));
    Window = hWnd;
    Sending = OSYS::CreateThread(SendThread, this);
    if (!Sending) {
        // No thread to be had: send here, as the dialog always could.
        Delivered = Mail.Send(Result);
        OnSendDone();
        return;
    }
    // Cancel now ends the send.
    cancel.Enable(true);
}

void SENDDIALOG::OnSendDone()
{
    if (Sending) {
        OSYS::WaitThread(Sending, OSYS::WAITFOREVER);
        Sending = nullptr;
    }
    if (EndAfterSend >= 0) {
        LogLine("EMAIL::SendDialog send cancelled (%s)\n", Result);
        End(EndAfterSend);
        return;
    }
    CONTROL send(hWnd, EMAIL::IDC_SEND);
    CONTROL cancel(hWnd, IDCANCEL);
    if (Delivered) {
        SetStatus(Field(SENT));
        OSYS::MessageInfo(hWnd, Title, Field(SENT));
        Mail.Sent = 1;
    } else {
        SetStatus(Field(ERRORSTATUS) || Result);
        STRING error = Field(ERRORTEXT);
        error.Replace("$error", Result);
        OSYS::MessageError(hWnd, Title, error);
        send.Enable(true);
    }
    cancel.Enable(true);
    cancel.SetText(Field(DONE));
}

// True when a send was running: it is told to stop, and the dialog ends with
// endResult once the thread has gone (UM_SENDDONE).
bool SENDDIALOG::CancelSend(int endResult)
{
    if (!Sending)
        return false;
    if (EndAfterSend < 0) {
        EndAfterSend = endResult;
        CONTROL(hWnd, IDCANCEL).Enable(false);
        Mail.Cancel();
    }
    return true;
}

} // namespace

bool EMAIL::SendDialog(int dialogId, const char* title)
{
    LogLine("EMAIL::SendDialog %d %s\n", dialogId, NullGuard(title, "EMAIL::SendDialog"));
    Sent = 0;
    SENDDIALOG dialog(*this, dialogId, title);
    if (!dialog.hWnd)
        return false;
    dialog.Run();
    return Sent != 0;
}
