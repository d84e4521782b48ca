// email: the message and the SMTP dialogue. Platform-free; the send dialog is
// in win32/email.cpp.
#include "email.h"

#include <gcrypt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gcryptinit.h"
#include "mailhost.h"
#include "tcpio.h"
#include "torvo.h"

#ifndef TORVO_MAIL_DOMAIN
#define TORVO_MAIL_DOMAIN "torvo.example"
#endif

const char* const EMAIL::BASEBOUNDARY = "----=_Torvo_Mime_Part_08154711";

namespace {

const char* Text(const char* p) { return p ? p : ""; }

// Only the first characters of a reply are kept for the result text; the
// rest of a longer line is read and dropped.
const int REPLYKEEP = EMAIL::RESULTSIZE - 1;
// Slice of a reply wait, so that a call the server ended is noticed at once.
const long REPLYSLICE = 250;
// The message goes out in writes of about this size.
const int WRITECHUNK = 64 * 1024;

// Splits "\r\n" line ends off the base64 text: parts carry no break after
// their last line.
STRING Base64Lines(const STRING& data)
{
    STRING encoded = data.ToBase64(true);
    if (encoded.Length() >= 2 && encoded[encoded.Length() - 2] == '\r')
        encoded.SetLength(encoded.Length() - 2);
    return encoded;
}

bool IsBlankOrCr(char c) { return c == ' ' || c == '\r'; }

} // namespace

// ---- the message ------------------------------------------------------------

EMAIL::EMAIL(const char* sender, const char* receiver, const char* subject, const char* body,
             const char* smtpHost)
    : Sender(sender), Receiver(receiver), Subject(subject), SmtpHost(smtpHost), User(""), Password(""),
      Body(body), Sent(0), Tls(""), CommandTimeout(COMMANDTIMEOUT)
{
    LogLine("EMAIL::Sender %s\n", NullGuard(sender, "EMAIL::EMAIL sender"));
    LogLine("EMAIL::Receiver %s\n", NullGuard(receiver, "EMAIL::EMAIL receiver"));
    LogLine("EMAIL::Subject %s\n", NullGuard(subject, "EMAIL::EMAIL subject"));
    LogLine("EMAIL::SmtpHost %s\n", NullGuard(smtpHost, "EMAIL::EMAIL smtpHost"));
    Sender = Text(sender);
    Receiver = Text(receiver);
    SmtpHost = Text(smtpHost);
    Sender.Trim('B', " ");
    Receiver.Trim('B', " ");
    SmtpHost.Trim('B', " ");
    if (Sender.Length() == 0)
        Sender = "anonymous";
}

const char* EMAIL::ClientDomain() { return TORVO_MAIL_DOMAIN; }

void EMAIL::AddAttachment(const char* contentType, const char* fileName, const STRING& data)
{
    STRING part("Content-Type: ");
    part += contentType ? contentType : "application/octet-stream";
    part += "; name=\"";
    part += Text(fileName);
    part += "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"";
    part += Text(fileName);
    part += "\"\r\n\r\n";
    part += Base64Lines(data.NotNull() ? data : STRING(""));
    Attachments.Add(part);
}

STRING EMAIL::MakeBoundary()
{
    STRING boundary(BASEBOUNDARY);
    bool clash = true;
    while (clash) {
        AssertHandler(boundary.Length() < 64, "boundary.Length()<64", __FILE__, __LINE__, nullptr, 0);
        clash = false;
        for (int i = 0; i < Attachments.Count() && !clash; ++i)
            clash = Attachments.Item(i).Find(boundary);
        if (clash)
            boundary += "$";
    }
    return boundary;
}

STRING EMAIL::DateText(time_t t)
{
    static const char* const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    struct tm utc = {};
#ifdef _WIN32
    // The C run-time keeps gmtime's result per thread on Windows.
    if (const struct tm* p = std::gmtime(&t))
        utc = *p;
#else
    gmtime_r(&t, &utc);
#endif
    STRING date;
    date.Format("%02d %.3s %02d %02d%02d GMT", utc.tm_mday, months + 3 * (utc.tm_mon % 12), utc.tm_year % 100,
                utc.tm_hour, utc.tm_min);
    return date;
}

// The body's lines: blanks, tabs and line ends dropped at the right, a
// carriage return inside a line becomes a blank.
void EMAIL::AppendBody(STRING& message)
{
    if (!Body.NotNull())
        return;
    const char* text = Body;
    const char* end = text + Body.Length();
    for (;;) {
        const char* lf = static_cast<const char*>(std::memchr(text, '\n', end - text));
        STRING line;
        line.Make(static_cast<int>((lf ? lf : end) - text), text);
        line.Trim('R', " \t");
        line.Trim('B', "\r\n");
        for (int i = 0; i < line.Length(); ++i)
            if (line[i] == '\r')
                line[i] = ' ';
        if (line == ".")
            line = ". ";
        message += line;
        message += "\r\n";
        if (!lf)
            break;
        text = lf + 1;
    }
}

STRING EMAIL::BuildMessage() { return BuildMessage(time(nullptr)); }

STRING EMAIL::BuildMessage(time_t now)
{
    STRING message("From: ");
    message += Sender;
    message += "\r\nTo: ";
    message += Receiver;
    message += "\r\nDate: ";
    message += DateText(now);
    message += "\r\nSubject: ";
    message += Subject;
    message += "\r\n";
    bool multipart = Attachments.Count() > 0;
    STRING boundary = multipart ? MakeBoundary() : STRING("");
    if (multipart) {
        message += "Content-Type: multipart/mixed; boundary=\"";
        message += boundary;
        message += "\"\r\n\r\n--";
        message += boundary;
        message += "\r\nContent-Type: text/plain\r\n";
    }
    message += "\r\n";
    AppendBody(message);
    message += "\r\n";
    for (int i = 0; multipart && i < Attachments.Count(); ++i) {
        message += "--";
        message += boundary;
        message += "\r\n";
        message += Attachments.Item(i);
        message += "\r\n";
    }
    if (multipart) {
        message += "--";
        message += boundary;
        message += "--\r\n\r\n";
    }
    return message;
}

// ---- the lines after DATA -----------------------------------------------------

// One piece (a line without its line feed) as it goes out. A line that begins
// with "." gets a second one, which the server removes again: otherwise a
// lone "." would end the data early and ".x" would lose its dot.
static void EncodePiece(const char* piece, int length, STRING& out)
{
    while (length > 0 && IsBlankOrCr(piece[length - 1]))
        --length;
    if (length > 0 && piece[0] == '.')
        out += '.';
    out.AppendBytes(piece, length);
    out += "\r\n";
}

void EMAIL::EncodeDataLines(const char* message, int length, STRING& out)
{
    if (out.Length() == 0)
        out = "";
    int start = 0;
    // The message is sent as if it ended with one more line feed.
    for (int i = 0; i <= length; ++i) {
        if (i < length && message[i] != '\n')
            continue;
        EncodePiece(message + start, i - start, out);
        start = i + 1;
        // A carriage return right after a line feed belongs to no line.
        if (start < length && message[start] == '\r')
            ++start, i = start - 1;
    }
}

// ---- HMAC-MD5 ---------------------------------------------------------------------

STRING EMAIL::HmacMd5Hex(const STRING& key, const STRING& data)
{
    STRING hex;
    gcry_md_hd_t md = nullptr;
    if (!GcryptInit() || gcry_md_open(&md, GCRY_MD_MD5, GCRY_MD_FLAG_HMAC) != 0)
        return hex;
    gcry_md_setkey(md, key.NotNull() ? (const char*)key : "", static_cast<size_t>(key.Length()));
    gcry_md_write(md, data.NotNull() ? (const char*)data : "", static_cast<size_t>(data.Length()));
    const unsigned char* digest = gcry_md_read(md, GCRY_MD_MD5);
    STRING raw;
    raw.Make(16, reinterpret_cast<const char*>(digest));
    gcry_md_close(md);
    return raw.ToHex();
}

// ---- the SMTP dialogue ----------------------------------------------------------

namespace {

// One connection's dialogue, step by step. Every wait for a reply is bounded;
// the reply that ended the dialogue is kept for the result text.
class SMTPSESSION {
public:
    SMTPSESSION(EMAIL& mail, long timeout) : Mail(mail), Timeout(timeout), Device("", "", "") {}

    bool Run(const STRING& message);
    STRING ResultText();
    STRING TlsUsed() { return Device.TlsDescription(); }

private:
    bool Connect();
    bool ImplicitTls();
    void Greeting();
    void Hello();
    bool StartTls();
    bool TlsFailed();
    bool Authenticate();
    bool CramMd5();
    bool Login();
    bool Envelope();
    bool Transfer(const STRING& message);
    void Quit();

    bool Command(const char* command, long timeout, bool secret = false, std::vector<STRING>* continued = nullptr);
    void ReadReply(long timeout, std::vector<STRING>* continued);
    bool ReadLine(STRING& line, long timeout);
    int Code() const { return std::atoi(Reply.NotNull() ? (const char*)Reply : ""); }
    bool Positive() const { return Code() >= 200 && Code() <= 299; }

    EMAIL& Mail;
    long Timeout;
    TCPIPIO Device;
    STRING Reply = "";
    bool CanLogin = false;
    bool CanCramMd5 = false;
    bool CanStartTls = false;
    bool ConnectFailed = false;
    MAILHOST Policy;
};

bool IsContinuation(const STRING& line) { return line.Length() >= 4 && line[3] == '-'; }

// "250-STARTTLS": the reply line lists exactly that keyword.
bool IsKeywordLine(const STRING& line, const char* keyword)
{
    STRING word = line.Mid(4);
    word.Trim('B', " \t");
    return stricmp(word, keyword, true) == 0;
}

// Reads one line within timeout ms. line keeps at most REPLYKEEP characters
// (without carriage returns and the line feed); the rest of a longer line is
// consumed, so that the next reply is read in step. True when anything came.
bool SMTPSESSION::ReadLine(STRING& line, long timeout)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    line = "";
    bool any = false;
    char chunk[4096];
    for (;;) {
        long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0)
            break;
        int len = sizeof chunk;
        if (!Device.Read(chunk, &len, left < REPLYSLICE ? left : REPLYSLICE, "\n")) {
            if (Device.GetInfo("ONLINE") != "1")
                break;   // the server hung up; nothing more will come
            continue;
        }
        any = true;
        bool complete = chunk[len - 1] == '\n';
        for (int i = 0; i < len - (complete ? 1 : 0) && line.Length() < REPLYKEEP; ++i)
            if (chunk[i] != '\r')
                line += chunk[i];
        if (complete)
            break;
    }
    return any;
}

// A reply: lines up to the first that is no continuation line ("250-...").
void SMTPSESSION::ReadReply(long timeout, std::vector<STRING>* continued)
{
    STRING line;
    while (ReadLine(line, timeout)) {
        LogLine("EMAIL::SendMail reply %s\n", (const char*)line);
        if (!IsContinuation(line))
            break;
        if (continued)
            continued->push_back(line);
    }
    Reply = line;
}

bool SMTPSESSION::Command(const char* command, long timeout, bool secret, std::vector<STRING>* continued)
{
    Reply = "";
    // The reply is read here (not by WriteCmd), so that a reply of any length
    // or number of lines leaves the dialogue in step.
    if (!TCP::WriteCmd(&Device, command, nullptr, 0, 0, secret))
        return false;
    ReadReply(timeout, continued);
    return true;
}

bool SMTPSESSION::Connect()
{
    bool credentials = Mail.User.Length() > 0 && Mail.Password.Length() > 0;
    Policy = ParseMailHost(Mail.SmtpHost, credentials);
    if (!Policy.Valid) {
        Reply = Policy.Error;
        LogLine("EMAIL::SendMail error: %s\n", (const char*)Reply);
        ConnectFailed = true;
        return false;
    }
    LogLine("EMAIL::SendMail host %s, TLS %s\n", (const char*)Policy.Address(), MailTlsName(Policy.Tls));
    if (Device.MakeCall(Policy.Address()))
        return true;
    Reply = Device.GetInfo("LastErrorString");
    LogLine("EMAIL::SendMail error: %s\n", (const char*)Reply);
    ConnectFailed = true;
    return false;
}

// The reason a handshake failed, as the result text: the certificate's fault
// by name, any other cause after "TLS handshake failed".
bool SMTPSESSION::TlsFailed()
{
    int code = std::atoi(Device.GetInfo("LASTERROR"));
    STRING reason = Device.GetInfo("LastErrorString");
    if (code >= TCPIPIO::TCPERR_TLSHANDSHAKE && code <= TCPIPIO::TCPERR_TLSUNAVAILABLE)
        Reply = reason;
    else
        Reply = STRING("TLS handshake failed (") || reason || ")";
    LogLine("EMAIL::SendMail error: %s\n", (const char*)Reply);
    ConnectFailed = true;
    return false;
}

// Port 465 and "tls=implicit": TLS before the greeting.
bool SMTPSESSION::ImplicitTls()
{
    if (Policy.Tls != MAILTLS_IMPLICIT)
        return true;
    return Device.StartTls(Policy.Host, Timeout) || TlsFailed();
}

// STARTTLS when the server lists it and the mode allows; then the dialogue
// starts over, and only the capabilities listed inside TLS count: those of
// the clear-text reply may have been forged on the way. Without TLS a mail
// goes only where the mode allows it, and credentials never do unless TLS is
// explicitly off.
bool SMTPSESSION::StartTls()
{
    if (Policy.Tls == MAILTLS_IMPLICIT || Policy.Tls == MAILTLS_OFF)
        return true;
    if (!CanStartTls) {
        bool credentials = Mail.User.Length() > 0 && Mail.Password.Length() > 0;
        if (Policy.Tls == MAILTLS_OFFERED && !credentials)
            return true;
        Reply = Policy.Tls == MAILTLS_REQUIRED ? "TLS required, but the server does not offer STARTTLS"
                                               : "No login without TLS, and the server does not offer STARTTLS";
        LogLine("EMAIL::SendMail error: %s\n", (const char*)Reply);
        return false;
    }
    if (!Command("STARTTLS", Mail.CommandTimeout) || Code() != 220) {
        // A refusal is no attack on a mode that would go on in the clear anyway.
        bool credentials = Mail.User.Length() > 0 && Mail.Password.Length() > 0;
        return Policy.Tls == MAILTLS_OFFERED && !credentials && Device.GetInfo("ONLINE") == "1";
    }
    if (!Device.StartTls(Policy.Host, Timeout))
        return TlsFailed();
    CanLogin = CanCramMd5 = CanStartTls = false;
    Hello();
    return true;
}

// The greeting's code is not examined: a refusing server refuses EHLO too.
void SMTPSESSION::Greeting() { ReadReply(Timeout, nullptr); }

void SMTPSESSION::Hello()
{
    STRING ehlo = STRING("EHLO ") || EMAIL::ClientDomain();
    std::vector<STRING> lines;
    Command(ehlo, Mail.CommandTimeout, false, &lines);
    // Capabilities count only on continuation lines, as the server lists them.
    for (const STRING& line : lines)
        if (IsKeywordLine(line, "STARTTLS"))
            CanStartTls = true;
        else if (line.iFind("AUTH")) {
            CanLogin = CanLogin || line.iFind("LOGIN");
            CanCramMd5 = CanCramMd5 || line.iFind("CRAM-MD5");
        }
    if (!Positive())
        Command(STRING("HELO ") || EMAIL::ClientDomain(), Mail.CommandTimeout);
}

bool SMTPSESSION::CramMd5()
{
    if (!Command("AUTH CRAM-MD5", Mail.CommandTimeout) || Code() != 334)
        return false;
    STRING challenge = Reply.Mid(4).FromBase64();
    STRING response = Mail.User || " ";
    response += EMAIL::HmacMd5Hex(Mail.Password, challenge);
    return Command(response.ToBase64(false), Timeout, true) && Positive();
}

bool SMTPSESSION::Login()
{
    if (!Command("AUTH LOGIN", Mail.CommandTimeout) || Code() != 334)
        return false;
    if (!Command(Mail.User.ToBase64(false), Mail.CommandTimeout, true) || Code() != 334)
        return false;
    return Command(Mail.Password.ToBase64(false), Timeout, true) && Positive();
}

bool SMTPSESSION::Authenticate()
{
    if (Mail.User.Length() == 0 || Mail.Password.Length() == 0)
        return true;
    if (CanCramMd5)
        return CramMd5();
    if (CanLogin)
        return Login();
    return true;
}

// The receiver's address is the envelope sender too, so that a bounce goes
// back to the maker's own mailbox.
bool SMTPSESSION::Envelope()
{
    STRING from = STRING("MAIL FROM:<") || Mail.Receiver;
    from += ">";
    if (!Command(from, Mail.CommandTimeout) || !Positive())
        return false;
    STRING to = STRING("RCPT TO:<") || Mail.Receiver;
    to += ">";
    if (!Command(to, Mail.CommandTimeout) || !Positive())
        return false;
    return Command("DATA", Mail.CommandTimeout) && Code() >= 200 && Code() <= 399;
}

// The message in writes of about WRITECHUNK bytes, each cut after a line
// feed, then the final ".".
bool SMTPSESSION::Transfer(const STRING& message)
{
    LogLine("EMAIL::SendMail before writing the message\n");
    const char* text = message.NotNull() ? (const char*)message : "";
    int length = message.Length();
    int start = 0;
    bool written = true;
    STRING out("");
    while (written && start <= length) {
        int end = start + WRITECHUNK < length ? start + WRITECHUNK : length;
        while (end < length && text[end - 1] != '\n')
            ++end;
        out.SetLength(0);
        if (end < length) {
            EMAIL::EncodeDataLines(text + start, end - start - 1, out);
            // The next slice starts after this one's last line feed; a carriage
            // return right behind it belongs to no line.
            if (text[end] == '\r')
                ++end;
        } else {
            EMAIL::EncodeDataLines(text + start, length - start, out);
            end = length + 1;
        }
        written = Device.Write(out, out.Length());
        start = end;
    }
    if (!written)
        LogLine("EMAIL::SendMail write failed\n");
    return Command(".", EMAIL::DATAENDTIMEOUT) && Positive();
}

void SMTPSESSION::Quit()
{
    STRING kept = Reply;
    Command("QUIT", Mail.CommandTimeout);
    Reply = kept;
    Device.DropCall();
}

bool SMTPSESSION::Run(const STRING& message)
{
    if (!Connect())
        return false;
    if (!ImplicitTls())
        return false;
    Greeting();
    Hello();
    if (!StartTls() || !Authenticate() || !Envelope())
        return false;
    bool accepted = Transfer(message);
    Quit();
    return accepted;
}

// The reply that ended the dialogue; when the server hung up without one,
// the device's reason ("Remote disconnected").
STRING SMTPSESSION::ResultText()
{
    STRING tls = Device.TlsDescription();
    if (tls.Length() > 0 && Reply.Length() > 0)
        return Reply || " [" || tls || "]";
    if (Reply.Length() == 0 && !ConnectFailed && Device.GetInfo("ONLINE") != "1" &&
        Device.GetInfo("LASTERROR") != "0")
        return Device.GetInfo("LastErrorString");
    return Reply;
}

} // namespace

bool EMAIL::SendMail(const STRING& message, char* result, int resultSize, long timeout)
{
    bool accepted = false;
    STRING text;
    {
        SMTPSESSION session(*this, timeout);
        accepted = session.Run(message);
        text = session.ResultText();
        Tls = session.TlsUsed();
    }   // the device goes here, dropping a call that is still up
    if (result && resultSize > 0) {
        std::memset(result, 0, static_cast<size_t>(resultSize));
        std::snprintf(result, static_cast<size_t>(resultSize), "%s", text.NotNull() ? (const char*)text : "");
    }
    LogLine("EMAIL::SendMail done rc=%d %s\n", accepted, text.NotNull() ? (const char*)text : "");
    return accepted;
}

bool EMAIL::Send(char* result)
{
    STRING message = BuildMessage();
    char reply[RESULTSIZE];
    bool accepted = SendMail(message, reply, sizeof reply, SENDTIMEOUT);
    if (result)
        std::memcpy(result, reply, sizeof reply);
    return accepted;
}
