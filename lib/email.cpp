// email: the message and the SMTP dialogue. Platform-free; the send dialog is
// in win32/email.cpp.
#include "email.h"

#include <gcrypt.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "appstate.h"
#include "gcryptinit.h"
#include "mailhost.h"
#include "mimetext.h"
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
      Body(body), Sent(0), Tls(""), CommandTimeout(COMMANDTIMEOUT), Charset(CharsetOf(AppLanguage()))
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

STRING EMAIL::DateText(time_t t) { return MIMETEXT::Date(t); }

const char* EMAIL::CharsetOf(int language) { return language == 14 ? "windows-1250" : "windows-1252"; }

// The body's lines: blanks, tabs and line ends dropped at the right, a
// carriage return inside a line becomes a blank.
std::vector<STRING> EMAIL::BodyLines() const
{
    std::vector<STRING> lines;
    if (!Body.NotNull())
        return lines;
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
        lines.push_back(line);
        if (!lf)
            break;
        text = lf + 1;
    }
    return lines;
}

// Text beyond ASCII, or a line longer than a mail line may be, goes out
// quoted-printable; anything else as it is.
bool EMAIL::NeedsQuotedPrintable(const std::vector<STRING>& lines)
{
    for (const STRING& line : lines)
        if (line.Length() > MIMETEXT::MAXLINE || !MIMETEXT::IsAscii(line))
            return true;
    return false;
}

void EMAIL::AppendBody(STRING& message, const std::vector<STRING>& lines, bool quoted)
{
    for (const STRING& line : lines) {
        message += quoted ? MIMETEXT::QuotedPrintable(line) : line;
        message += "\r\n";
    }
}

STRING EMAIL::BuildMessage() { return BuildMessage(time(nullptr)); }

// A sender without "@" (the anonymous one) is no address: it becomes the
// display name of a mailbox in the client domain.
STRING EMAIL::FromText() const
{
    if (Sender.Find("@"))
        return Sender;
    STRING from = MIMETEXT::Phrase(Sender, Charset);
    from += " <anonymous@";
    from += ClientDomain();
    from += ">";
    return from;
}

STRING EMAIL::NewMessageId(time_t now)
{
    unsigned char nonce[12] = {};
    if (GcryptInit())
        gcry_create_nonce(nonce, sizeof nonce);
    STRING raw;
    raw.Make(sizeof nonce, reinterpret_cast<const char*>(nonce));
    STRING id;
    id.Format("<%lld.", static_cast<long long>(now));
    id += raw.ToHex();
    id += "@";
    id += ClientDomain();
    id += ">";
    return id;
}

STRING EMAIL::BuildMessage(time_t now)
{
    STRING message("From: ");
    message += FromText();
    message += "\r\nTo: ";
    message += Receiver;
    message += "\r\nDate: ";
    message += DateText(now);
    message += "\r\nSubject: ";
    message += MIMETEXT::HeaderText(Subject.NotNull() ? Subject : STRING(""), Charset, 9);
    message += "\r\nMessage-ID: ";
    message += NewMessageId(now);
    message += "\r\nMIME-Version: 1.0\r\n";
    bool multipart = Attachments.Count() > 0;
    STRING boundary = multipart ? MakeBoundary() : STRING("");
    if (multipart) {
        message += "Content-Type: multipart/mixed; boundary=\"";
        message += boundary;
        message += "\"\r\n\r\n--";
        message += boundary;
        message += "\r\n";
    }
    std::vector<STRING> lines = BodyLines();
    bool quoted = NeedsQuotedPrintable(lines);
    message += "Content-Type: text/plain; charset=";
    message += Charset;
    message += quoted ? "\r\nContent-Transfer-Encoding: quoted-printable\r\n" : "\r\nContent-Transfer-Encoding: 7bit\r\n";
    message += "\r\n";
    AppendBody(message, lines, quoted);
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

// Values from configuration files and the registry end up in headers and
// SMTP commands: a line break there would add a header or a recipient of
// its own. Such a mail is not sent at all.
bool EMAIL::CheckFields(STRING& why) const
{
    struct {
        const STRING& value;
        const char* name;
        bool address;
    } fields[] = {{Sender, "sender", true}, {Receiver, "receiver", true}, {Subject, "subject", false},
                  {SmtpHost, "SMTP host", true}};
    for (const auto& f : fields) {
        if (MIMETEXT::Unsafe(f.value, f.address)) {
            why.Format("Invalid %s: it contains a line break, a NUL byte or an angle bracket", f.name);
            return false;
        }
        if (f.address && f.value.Length() > MAXADDRESS) {
            why.Format("Invalid %s: longer than %d characters", f.name, (int)MAXADDRESS);
            return false;
        }
    }
    return true;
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

// A reply of more lines than this, or one that takes longer than its
// timeout as a whole, is no reply: a server that sends continuation lines
// without end must not hold the client.
const int MAXREPLYLINES = 512;

const char* const NOAUTHTEXT = "The server offers no login method this program knows (AUTH)";
const char* const CANCELLEDTEXT = "Cancelled";
const char* const NOTLSTEXT = "TLS required, but the server does not offer STARTTLS";
const char* const NOTLSLOGINTEXT = "No login without TLS, and the server does not offer STARTTLS";

// One connection's dialogue, step by step. Every wait for a reply is bounded;
// the reply that ended the dialogue is kept for the result text.
class SMTPSESSION {
public:
    SMTPSESSION(EMAIL& mail, long timeout) : Mail(mail), Timeout(timeout), Device("", "", "") {}

    bool Run(const STRING& message);
    STRING ResultText();
    STRING Reason();
    // From another thread: ends the dialogue at its next wait.
    void Abort();
    STRING TlsUsed() { return Device.TlsDescription(); }

private:
    bool Connect();
    bool ImplicitTls();
    bool Greeting();
    bool Hello();
    bool StartTls();
    bool TlsFailed();
    bool Credentials() const { return Mail.User.Length() > 0 && Mail.Password.Length() > 0; }
    bool Authenticate();
    bool CramMd5();
    bool Plain();
    bool Login();
    bool Envelope();
    bool Transfer(const STRING& message);
    void Quit();

    bool Command(const char* command, long timeout, bool secret = false, std::vector<STRING>* lines = nullptr);
    void ReadReply(long timeout, std::vector<STRING>* lines);
    bool ReadLine(STRING& line, long timeout);
    void NoteCapabilities(const std::vector<STRING>& lines);
    int Code() const { return std::atoi(Reply.NotNull() ? (const char*)Reply : ""); }
    bool Positive() const { return Code() >= 200 && Code() <= 299; }
    bool Online() { return Device.GetInfo("ONLINE") == "1"; }

    EMAIL& Mail;
    long Timeout;
    TCPIPIO Device;
    STRING Reply = "";
    // The client's own reason when no reply line tells it.
    const char* Failure = nullptr;
    STRING Lost = "";
    bool CanLogin = false;
    bool CanPlain = false;
    bool CanCramMd5 = false;
    bool CanStartTls = false;
    bool ConnectFailed = false;
    MAILHOST Policy;
    std::atomic<bool> Aborted{false};
};

bool IsContinuation(const STRING& line) { return line.Length() >= 4 && line[3] == '-'; }

// "250-STARTTLS": the reply line lists exactly that keyword.
bool IsKeywordLine(const STRING& line, const char* keyword)
{
    STRING word = line.Mid(4);
    word.Trim('B', " \t");
    return stricmp(word, keyword, true) == 0;
}

long MsLeft(std::chrono::steady_clock::time_point deadline)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
}

// Reads one line within timeout ms. line keeps at most REPLYKEEP characters
// (without carriage returns and the line feed); the rest of a longer line is
// consumed, so that the next reply is read in step. True when anything came.
bool SMTPSESSION::ReadLine(STRING& line, long timeout)
{
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    line = "";
    bool any = false;
    char chunk[4096];
    for (long left = timeout; left > 0 && !Aborted; left = MsLeft(deadline)) {
        int len = sizeof chunk;
        if (!Device.Read(chunk, &len, left < REPLYSLICE ? left : REPLYSLICE, "\n")) {
            if (!Online())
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

// A reply: lines up to the first that is no continuation line ("250-..."),
// all within timeout. lines (when given) receives every line, the last one
// included. A reply cut off by the time or the line limit is empty.
void SMTPSESSION::ReadReply(long timeout, std::vector<STRING>* lines)
{
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    STRING line;
    Reply = "";
    for (int n = 0; n < MAXREPLYLINES; ++n) {
        long left = MsLeft(deadline);
        if (left <= 0 || !ReadLine(line, left))
            return;
        LogLine("EMAIL::SendMail reply %s\n", (const char*)line);
        if (lines)
            lines->push_back(line);
        if (!IsContinuation(line)) {
            Reply = line;
            return;
        }
    }
    LogLine("EMAIL::SendMail reply of more than %d lines given up\n", MAXREPLYLINES);
}

bool SMTPSESSION::Command(const char* command, long timeout, bool secret, std::vector<STRING>* lines)
{
    Reply = "";
    // The reply is read here (not by WriteCmd), so that a reply of any length
    // or number of lines leaves the dialogue in step.
    if (!TCP::WriteCmd(&Device, command, nullptr, 0, 0, secret))
        return false;
    ReadReply(timeout, lines);
    return true;
}

bool SMTPSESSION::Connect()
{
    Policy = ParseMailHost(Mail.SmtpHost, Credentials());
    if (!Policy.Valid) {
        Lost = Policy.Error;
        LogLine("EMAIL::SendMail error: %s\n", (const char*)Lost);
        ConnectFailed = true;
        return false;
    }
    LogLine("EMAIL::SendMail host %s, TLS %s\n", (const char*)Policy.Address(), MailTlsName(Policy.Tls));
    if (!Aborted && Device.MakeCall(Policy.Address()))
        return true;
    ConnectFailed = true;
    if (Aborted)
        return false;
    Reply = Device.GetInfo("LastErrorString");
    LogLine("EMAIL::SendMail error: %s\n", (const char*)Reply);
    return false;
}

// The reason a handshake failed, as the result text: the certificate's fault
// by name, any other cause after "TLS handshake failed".
bool SMTPSESSION::TlsFailed()
{
    int code = std::atoi(Device.GetInfo("LASTERROR"));
    STRING reason = Device.GetInfo("LastErrorString");
    if (code >= TCPIPIO::TCPERR_TLSHANDSHAKE && code <= TCPIPIO::TCPERR_TLSUNAVAILABLE)
        Lost = reason;
    else
        Lost = STRING("TLS handshake failed (") || reason || ")";
    LogLine("EMAIL::SendMail error: %s\n", (const char*)Lost);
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
        if (Policy.Tls == MAILTLS_OFFERED && !Credentials())
            return true;
        Failure = Policy.Tls == MAILTLS_REQUIRED ? NOTLSTEXT : NOTLSLOGINTEXT;
        LogLine("EMAIL::SendMail error: %s\n", Failure);
        return false;
    }
    if (!Command("STARTTLS", Mail.CommandTimeout) || Code() != 220) {
        // A refusal is no attack on a mode that would go on in the clear anyway.
        return Policy.Tls == MAILTLS_OFFERED && !Credentials() && Online();
    }
    if (!Device.StartTls(Policy.Host, Timeout))
        return TlsFailed();
    CanLogin = CanPlain = CanCramMd5 = CanStartTls = false;
    return Hello();
}

// A server that refuses the session (4xx or 5xx) says why in its greeting.
bool SMTPSESSION::Greeting()
{
    ReadReply(Timeout, nullptr);
    return Positive();
}

// Capabilities are read from every line of the EHLO reply: "250-AUTH ..." as
// well as a final "250 AUTH ...".
void SMTPSESSION::NoteCapabilities(const std::vector<STRING>& lines)
{
    for (const STRING& line : lines) {
        CanStartTls = CanStartTls || IsKeywordLine(line, "STARTTLS");
        STRING keyword = line.Mid(4);
        if (keyword.Length() < 5 || !(keyword.Left(5) == "AUTH " || keyword.Left(5) == "AUTH="))
            continue;
        CanLogin = CanLogin || keyword.iFind("LOGIN");
        CanPlain = CanPlain || keyword.iFind("PLAIN");
        CanCramMd5 = CanCramMd5 || keyword.iFind("CRAM-MD5");
    }
}

bool SMTPSESSION::Hello()
{
    STRING ehlo = STRING("EHLO ") || EMAIL::ClientDomain();
    std::vector<STRING> lines;
    if (!Command(ehlo, Mail.CommandTimeout, false, &lines))
        return false;
    if (Positive()) {
        NoteCapabilities(lines);
        return true;
    }
    return Command(STRING("HELO ") || EMAIL::ClientDomain(), Mail.CommandTimeout) && Positive();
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

// RFC 4616 with the credentials as the initial response (RFC 4954): one
// round trip. The whole line is secret; the log shows the mechanism only.
bool SMTPSESSION::Plain()
{
    STRING credentials("");
    credentials += '\0';
    credentials += Mail.User;
    credentials += '\0';
    credentials += Mail.Password;
    LogLine("EMAIL::SendMail AUTH PLAIN ******\n");
    return Command(STRING("AUTH PLAIN ") || credentials.ToBase64(false), Timeout, true) && Positive();
}

bool SMTPSESSION::Login()
{
    if (!Command("AUTH LOGIN", Mail.CommandTimeout) || Code() != 334)
        return false;
    if (!Command(Mail.User.ToBase64(false), Mail.CommandTimeout, true) || Code() != 334)
        return false;
    return Command(Mail.Password.ToBase64(false), Timeout, true) && Positive();
}

// With credentials set, the mail goes out authenticated or not at all: a
// server that offers no known mechanism ends the dialogue. CRAM-MD5 first,
// as it keeps the password off the wire.
bool SMTPSESSION::Authenticate()
{
    if (Mail.User.Length() == 0 || Mail.Password.Length() == 0)
        return true;
    if (CanCramMd5)
        return CramMd5();
    if (CanPlain)
        return Plain();
    if (CanLogin)
        return Login();
    LogLine("EMAIL::SendMail credentials set, but no AUTH mechanism offered\n");
    Failure = NOAUTHTEXT;
    return false;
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
    // Only 354 opens the data; anything else (even a 2xx) would leave the
    // message's lines to be read as commands.
    return Command("DATA", Mail.CommandTimeout) && Code() == 354;
}

// The message in writes of about WRITECHUNK bytes, each cut after a line
// feed, then the final ".".
bool SMTPSESSION::Transfer(const STRING& message)
{
    LogLine("EMAIL::SendMail before writing the message\n");
    // DATA's 354 explains nothing should the transfer fail.
    Reply = "";
    const char* text = message.NotNull() ? (const char*)message : "";
    int length = message.Length();
    int start = 0;
    bool written = true;
    STRING out("");
    while (written && start <= length && !Aborted) {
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
    if (!written || Aborted) {
        LogLine("EMAIL::SendMail write failed\n");
        return false;
    }
    return Command(".", EMAIL::DATAENDTIMEOUT) && Positive();
}

// After a refusal too (RFC 5321 4.1.1.10): the server learns the session is
// over instead of seeing the connection drop.
void SMTPSESSION::Quit()
{
    STRING kept = Reply;
    if (Online() && !Aborted)
        Command("QUIT", Mail.CommandTimeout);
    Reply = kept;
    Device.DropCall();
}

bool SMTPSESSION::Run(const STRING& message)
{
    if (!Connect())
        return false;
    bool accepted = ImplicitTls() && Greeting() && Hello() && StartTls() && Authenticate() && Envelope() &&
                    Transfer(message);
    // Without a reply line: the server hung up (the device's reason, "Remote
    // disconnected") or said nothing in time. Taken before QUIT drops the call.
    if (!accepted && Reply.Length() == 0 && Lost.Length() == 0)
        Lost = Online() ? STRING("No response") : Device.GetInfo("LastErrorString");
    Quit();
    return accepted;
}

void SMTPSESSION::Abort()
{
    Aborted = true;
    Device.AbortConnect();
    Device.DropCall();
}

// The reply that ended the dialogue, or the client's own reason, or why no
// reply came; after TLS with its version and cipher.
STRING SMTPSESSION::ResultText()
{
    STRING text = Reason();
    STRING tls = Device.TlsDescription();
    if (tls.Length() > 0 && text.Length() > 0)
        return text || " [" || tls || "]";
    return text;
}

STRING SMTPSESSION::Reason()
{
    if (Aborted)
        return CANCELLEDTEXT;
    if (Failure)
        return Failure;
    if (Lost.Length() > 0)
        return Lost;
    return Reply;
}

} // namespace

bool EMAIL::SendMail(const STRING& message, char* result, int resultSize, long timeout)
{
    bool accepted = false;
    STRING text;
    if (!CheckFields(text)) {
        LogLine("EMAIL::SendMail refused: %s\n", (const char*)text);
    } else {
        // On the heap: the device's read-ahead alone is 8 KiB, and the send
        // dialog sends from a thread with a 32 KiB stack.
        std::unique_ptr<SMTPSESSION> session(new SMTPSESSION(*this, timeout));
        Running(session.get());
        accepted = session->Run(message);
        Running(nullptr);
        text = session->ResultText();
        Tls = session->TlsUsed();
    }   // the device goes here, dropping a call that is still up
    if (result && resultSize > 0) {
        std::memset(result, 0, static_cast<size_t>(resultSize));
        std::snprintf(result, static_cast<size_t>(resultSize), "%s", text.NotNull() ? (const char*)text : "");
    }
    LogLine("EMAIL::SendMail done rc=%d %s\n", accepted, text.NotNull() ? (const char*)text : "");
    return accepted;
}

// The session a Cancel reaches; set and cleared by the sending thread.
void EMAIL::Running(void* session)
{
    SessionLock.Enter();
    Session = session;
    bool cancelled = CancelRequested;
    SessionLock.Leave();
    if (session && cancelled)
        static_cast<SMTPSESSION*>(session)->Abort();
}

void EMAIL::Cancel()
{
    SessionLock.Enter();
    CancelRequested = true;
    if (Session)
        static_cast<SMTPSESSION*>(Session)->Abort();
    SessionLock.Leave();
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
