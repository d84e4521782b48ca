// mailhost: where a mail goes and how it is protected. The SMTP host text of
// a distributor file, an uninstall entry or an EMAIL names the server, an
// optional port and an optional TLS mode, all in one field:
//
//   mail.example.com                    port 25, TLS when the server offers it
//   smtp.provider.example:587           STARTTLS required
//   smtp.provider.example:465           TLS from the first byte
//   mail.example.com 2525 tls=off       the port may also follow a blank
//
// TLS modes: "tls=required" (STARTTLS, or no mail), "tls=offered" (STARTTLS
// when the server lists it), "tls=implicit" (TLS from the first byte),
// "tls=off" (never). Without one: implicit for 465, required for 587 and
// whenever credentials are set, offered otherwise. So a host text written
// before TLS existed means what it meant, and a password crosses the
// network in the clear only where "tls=off" says so.
#pragma once

#include "strings.h"

enum MAILTLS { MAILTLS_OFF, MAILTLS_OFFERED, MAILTLS_REQUIRED, MAILTLS_IMPLICIT };

struct MAILHOST {
    STRING Host;       // the server's name; its certificate must carry it
    STRING Port;       // as written (a number or a service name); "smtp" when none
    int PortNumber;    // 0 for a service name that is not a mail port
    MAILTLS Tls;
    bool TlsNamed;     // the text chose the mode itself
    bool Valid;
    STRING Error;      // why the text is not valid

    // "host:port", for TCPIPIO::MakeCall.
    STRING Address() const;
};

// Parses an SMTP host text; credentials: a user and password will be sent.
MAILHOST ParseMailHost(const char* text, bool credentials);

// "off", "offered", "required", "implicit".
const char* MailTlsName(MAILTLS mode);
