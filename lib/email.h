// email: EMAIL, one plain-text message with optional MIME attachments, and
// the compact SMTP client that delivers it to one receiver over a TCPIPIO
// device (lib/tcpio.h) and its command lines.
//
// Message building and the SMTP dialogue are platform-free; the send dialog
// (SendDialog) is the Win32 half in lib/win32/email.cpp.
//
// The SMTP host may carry its own port ("mail.example.com:2525" or
// "mail.example.com 2525") and a TLS mode ("tls=required"); without a port
// the smtp service port is used. lib/mailhost.h tells the TLS policy.
#pragma once

#include <ctime>
#include <vector>

#include "dynarray.h"
#include "osys.h"
#include "strings.h"

class BASEIO;

class EMAIL {
public:
    STRING Sender;        // "From: "; "anonymous" when empty after trimming
    STRING Receiver;      // "To: " and both envelope addresses
    STRING Subject;
    STRING SmtpHost;
    STRING User;          // credentials for SMTP AUTH; empty: no AUTH
    STRING Password;      // never logged, in clear or encoded
    STRING Body;          // lines separated by line feeds
    DYNARRAY Attachments; // each one complete MIME part (headers, blank line, base64)
    int Sent;             // set to 1 by the send dialog once the mail went out
    STRING Tls;           // after SendMail: TLS version and cipher; empty in the clear

    // Reply timeout of every command that does not name its own (ms).
    long CommandTimeout;
    // The code page of the text, declared in the message: the user
    // interface language's at construction.
    const char* Charset;

    // The longest address a mail server must take (RFC 5321's path less "<>").
    enum { MAXADDRESS = 254 };
    enum { RESULTSIZE = 256, SENDTIMEOUT = 15000, COMMANDTIMEOUT = 5000, DATAENDTIMEOUT = 12000 };
    // Send dialog control ids.
    enum { IDC_RECEIVER = 1001, IDC_SENDER = 1002, IDC_SUBJECT = 1003, IDC_BODY = 1004, IDC_STATUS = 1005,
           IDC_SEND = 1009 };
    // The boundary's base text; a "$" is appended while an attachment holds it.
    static const char* const BASEBOUNDARY;

    // Any text may be null. Sender, receiver and host are trimmed.
    EMAIL(const char* sender, const char* receiver, const char* subject, const char* body, const char* smtpHost);
    EMAIL(const EMAIL&) = delete;
    EMAIL& operator=(const EMAIL&) = delete;

    void SetUser(const char* user) { User = user; }
    void SetPassword(const char* password) { Password = password; }

    // Appends one MIME part: data (any bytes) in base64 under fileName; a null
    // content type is "application/octet-stream".
    void AddAttachment(const char* contentType, const char* fileName, const STRING& data);
    // The boundary text that no attachment part contains.
    STRING MakeBoundary();
    // The complete message with CR LF line ends, dated now.
    STRING BuildMessage();
    STRING BuildMessage(time_t now);

    // The SMTP dialogue for message with SmtpHost. result (resultSize bytes,
    // zero-filled) receives the server's last reply line, or the device's error
    // text when the connection failed. True when the server accepted the mail.
    bool SendMail(const STRING& message, char* result, int resultSize, long timeout);
    // BuildMessage and SendMail with a 15 s greeting timeout; result needs room
    // for RESULTSIZE bytes.
    bool Send(char* result);
    // From another thread: ends a SendMail in progress (within about a
    // second while it connects, at once after) and any later one of this
    // mail; its result text is "Cancelled".
    void Cancel();

    // Replaces Body by the encrypted envelope of it (email2.h) under key and,
    // with an attachmentName, attaches the same envelope as that file. False,
    // mail unchanged, when there is no key or the envelope does not decrypt
    // back to the body.
    bool EncryptBody(const char* key, const char* attachmentName);

#ifdef _WIN32
    // The modal send dialog (template dialogId from the language library):
    // the user checks the addresses, edits the text and sends. Returns Sent.
    bool SendDialog(int dialogId, const char* title);
#endif

    // False, with the reason in why, when a field must not go into a header
    // or an SMTP command: a line break, NUL or (addresses) an angle bracket,
    // or an address longer than MAXADDRESS. SendMail sends nothing then.
    bool CheckFields(STRING& why) const;

    // "Thu, 17 Dec 2026 13:01:00 +0000": the date of the header for calendar time t.
    static STRING DateText(time_t t);
    // The code page of a user interface language: windows-1250 for
    // Hungarian (14), windows-1252 for the others.
    static const char* CharsetOf(int language);
    // The message's lines as they go out after "DATA": every line ends in
    // CR LF, trailing blanks are dropped and a line that begins with "." gets
    // one more in front. Appends to out.
    static void EncodeDataLines(const char* message, int length, STRING& out);
    // HMAC-MD5 of data keyed with key, as 32 lowercase hex digits (libgcrypt).
    static STRING HmacMd5Hex(const STRING& key, const STRING& data);
    // The domain announced in EHLO and HELO.
    static const char* ClientDomain();

private:
    std::vector<STRING> BodyLines() const;
    static bool NeedsQuotedPrintable(const std::vector<STRING>& lines);
    static void AppendBody(STRING& message, const std::vector<STRING>& lines, bool quoted);
    STRING FromText() const;
    static STRING NewMessageId(time_t now);
    void Running(void* session);

    CRITSECT SessionLock;   // Session and CancelRequested, between a sender and Cancel
    void* Session = nullptr;
    bool CancelRequested = false;
};
