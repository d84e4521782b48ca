// orderoutput: what the order form's output page does with the order text:
// print it, save it, or mail it inside the encrypted envelope. The decisions
// (which message, whether the order counts as handed over, what the mail
// looks like) are made here without windows; the page supplies the dialogs,
// the printer and the send dialog through ORDEROUTPUTHOST.
//
// The order-output flag (done) decides the closing message: a print or a save
// that worked sets it; a mail sets it to whether the mail went out, so a
// cancelled send dialog clears an earlier print or save.
#pragma once

#include "stringarray.h"
#include "strings.h"

class EMAIL;

// Language strings of the output page.
enum {
    ORDER_STRING_NOMAIL = 3179,       // methods 3 to 5 are not mailed
    ORDER_STRING_FILEWORD = 3182,     // the default file name's word
    ORDER_STRING_NOENVELOPE = 3187,   // the order could not be encrypted, so it is not mailed
    ORDER_STRING_OPERATIONS = 3191,   // "|" fields: 1 printing, 2 saving
    ORDER_STRING_DONE = 3192,         // "$OPERATION" worked
    ORDER_STRING_FAILED = 3193,       // "$OPERATION" failed
    ORDER_STRING_SAVETITLE = 3194,
    ORDER_STRING_ENVELOPEKEY = 3178,  // the envelope's key
    ORDER_STRING_SUBJECT = 3199,      // field 1: the mail subject's last word
    ORDER_STRING_MAILTITLE = 2995,    // field 0: the send dialog's title
    ORDER_MAILDIALOG = 2090
};

// The name of the envelope's attachment.
#define ORDER_ATTACHMENT "order.skf"

class ORDEROUTPUTHOST {
public:
    virtual ~ORDEROUTPUTHOST() {}
    virtual STRING Text(int stringId) = 0;
    // The print dialog. Unattended answer: no printer, nothing printed.
    virtual bool ChoosePrinter() = 0;
    // Prints text on the chosen printer; false when the system refused the job.
    virtual bool PrintText(const STRING& text) = 0;
    // The save dialog; null when cancelled (the unattended answer).
    virtual STRING ChooseSaveFile(const STRING& title, const STRING& initialPath) = 0;
    virtual void ShowInfo(const STRING& text) = 0;
    virtual void ShowError(const STRING& text) = 0;
    // The send dialog for mail; true when the mail was sent. Unattended: not sent.
    virtual bool SendMail(EMAIL& mail) = 0;
};

void PrintOrder(ORDEROUTPUTHOST& host, const STRING& text, bool& done);

// The name the save dialog proposes: ".\" + AppName + "-" + word + ".txt".
STRING OrderFileName(const STRING& appName, const STRING& word);
void SaveOrder(ORDEROUTPUTHOST& host, STRINGARRAY& order, const STRING& text, bool& done);
// The bytes of text into fileName, exactly; false (and no file left behind)
// when it cannot be created or written whole.
bool WriteOrderFile(const char* fileName, const STRING& text);

// True for the payment methods whose orders may be mailed (0 to 2): the
// others need a signature on paper.
bool OrderMayBeMailed(STRINGARRAY& order);
// The subject: AppName + " " + AppVersion + " " + word.
STRING OrderMailSubject(STRINGARRAY& order, const STRING& word);
void MailOrder(ORDEROUTPUTHOST& host, STRINGARRAY& order, STRINGARRAY& distributor, const STRING& text,
               bool& done);
