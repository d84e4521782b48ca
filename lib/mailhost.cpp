// mailhost: the SMTP host text and its TLS policy. Platform-free.
#include "mailhost.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "torvo.h"

namespace {

// Indexed by MAILTLS value, so the order must match the enum: ParseMode casts the matching index
// straight to the mode, and MailTlsName reads it back.
const char* const MODENAMES[] = {"off", "offered", "required", "implicit"};

// Splits only on blanks and tabs; runs of them produce no empty words, and an empty text gives
// none.
std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text;; ++p) {
        if (*p == 0 || *p == ' ' || *p == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*p == 0)
                break;
        } else {
            word += *p;
        }
    }
    return words;
}

bool SameText(const std::string& a, const char* b) { return stricmp(a.c_str(), b, true) == 0; }

// False on an empty text, so an empty port after "host:" falls through to ServicePort and gets 0.
bool AllDigits(const std::string& text)
{
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return !text.empty();
}

// The port of a service name, for the mail services only.
int ServicePort(const std::string& name)
{
    if (SameText(name, "smtp"))
        return 25;
    if (SameText(name, "submission"))
        return 587;
    if (SameText(name, "smtps") || SameText(name, "submissions"))
        return 465;
    return 0;
}

bool ParseMode(const std::string& value, MAILTLS* mode)
{
    for (int i = 0; i < 4; ++i)
        if (SameText(value, MODENAMES[i])) {
            *mode = static_cast<MAILTLS>(i);
            return true;
        }
    return false;
}

// Chosen from the number, not the text, so "host:submission" (587) defaults to required just as
// "host:587" does.
MAILTLS DefaultMode(int port, bool credentials)
{
    if (port == 465)
        return MAILTLS_IMPLICIT;
    if (port == 587 || credentials)
        return MAILTLS_REQUIRED;
    return MAILTLS_OFFERED;
}

// Takes the host by value and returns the marked copy, keeping whatever fields were parsed before
// the error.
MAILHOST Invalid(MAILHOST host, const char* why, const std::string& word)
{
    host.Valid = false;
    host.Error.Format("%s \"%s\"", why, word.c_str());
    return host;
}

} // namespace

// Uses Port as written, so a service name stays a name: "mail.example.com:smtp" when no port was
// given.
STRING MAILHOST::Address() const
{
    STRING address(Host);
    address += ":";
    address += Port;
    return address;
}

const char* MailTlsName(MAILTLS mode) { return MODENAMES[mode]; }

MAILHOST ParseMailHost(const char* text, bool credentials)
{
    // Defaults for a text with no port and no mode: port "smtp" (25), offered, valid.
    MAILHOST host{STRING(""), STRING("smtp"), 25, MAILTLS_OFFERED, false, true, STRING("")};
    std::vector<std::string> place;
    for (const std::string& word : Words(text ? text : "")) {
        // The prefix is matched case-insensitively; with several "tls=" words the last one wins.
        if (word.size() >= 4 && SameText(word.substr(0, 4), "tls=")) {
            if (!ParseMode(word.substr(4), &host.Tls))
                return Invalid(host, "Unknown TLS mode", word);
            host.TlsNamed = true;
        } else {
            place.push_back(word);
        }
    }
    if (place.size() > 2)
        return Invalid(host, "Unexpected word in the SMTP host", place[2]);
    std::string name = place.empty() ? std::string() : place[0];
    std::string port = place.size() > 1 ? place[1] : std::string();
    // "host:587" and "host 587" are the same, but both at once is an error.
    size_t colon = name.find(':');
    if (colon != std::string::npos) {
        if (!port.empty())
            return Invalid(host, "Two ports in the SMTP host", port);
        port = name.substr(colon + 1);
        name.erase(colon);
    }
    host.Host = name.c_str();
    if (!port.empty()) {
        host.Port = port.c_str();
        // At most five digits go to atol; a longer digit run becomes -1 and, like "99999" or "0",
        // is rejected below.
        long number = AllDigits(port) && port.size() <= 5 ? std::atol(port.c_str()) : -1;
        host.PortNumber = AllDigits(port) ? static_cast<int>(number) : ServicePort(port);
        if (AllDigits(port) && (number <= 0 || number > 65535))
            return Invalid(host, "No such port", port);
    }
    if (!host.TlsNamed)
        host.Tls = DefaultMode(host.PortNumber, credentials);
    return host;
}
