// feedbackmail: see feedbackmail.h.
#include "feedbackmail.h"

#ifndef TORVO_UNINSTALL_MAILBOX
// The build may define both macros beforehand; otherwise these built-in values apply.
#define TORVO_UNINSTALL_MAILBOX "uninstall@torvo.example"
#define TORVO_UNINSTALL_SMTPHOST "mail.torvo.example"
#endif

// String literal concatenation joins the two macros with ";", the "address;host" form that
// PlanFeedbackMail splits.
const char* const DEFAULTUNINSTALLEMAIL = TORVO_UNINSTALL_MAILBOX ";" TORVO_UNINSTALL_SMTPHOST;

FEEDBACKMAIL PlanFeedbackMail(const char* productName, const char* version, const char* uninstallEmail)
{
    FEEDBACKMAIL mail;
    STRING value(uninstallEmail ? uninstallEmail : DEFAULTUNINSTALLEMAIL);
    mail.Receiver = value.Token(0, ";", TOKENFLAG_EMPTY);
    // Without the separator the host field is missing, and so is the mail.
    mail.SmtpHost = value.Token(1, ";", TOKENFLAG_EMPTY);
    // Send needs both checks to pass; otherwise the mail is not sent.
    mail.Send = mail.Receiver.Find("@") && mail.SmtpHost.Find(".");
    // Product "Editor" with version "2.10" gives "Editor V2.10 uninstall"; a null version gives
    // "Editor V0.00 uninstall".
    mail.Subject = STRING(productName ? productName : "");
    mail.Subject += " V";
    mail.Subject += version ? version : "0.00";
    mail.Subject += " uninstall";
    return mail;
}
