// feedbackmail: what the uninstaller's feedback mail is made of, decided from
// the uninstall entry's values before any window or socket is involved.
#pragma once

#include "strings.h"

// The built-in receiver and SMTP host when the uninstall entry has no
// UninstallEmail: "address;host" (a build setting).
extern const char* const DEFAULTUNINSTALLEMAIL;

struct FEEDBACKMAIL {
    bool Send;        // false: no mail and no message at all
    STRING Receiver;
    STRING SmtpHost;
    STRING Subject;   // "<product> V<version> uninstall"
};

// version and uninstallEmail are the entry's values, null when the value is
// missing (then "0.00" and the built-in default apply); a present but empty
// value stays empty. The mail goes out only to an address with "@" through a
// host with ".".
FEEDBACKMAIL PlanFeedbackMail(const char* productName, const char* version, const char* uninstallEmail);
