// feedback: the feedback mail to the maker (see feedback.h). Receiver, SMTP
// host and subject come from the product's uninstall entry (feedbackmail.h);
// the user sees the mail in the send dialog and decides there. Nothing is
// sent without that dialog.
#include "feedback.h"

#include "app.h"
#include "email.h"
#include "feedbackmail.h"
#include "install.h"
#include "registry.h"
#include "scope.h"
#include "osys.h"
#include "torvo.h"
#include "uninstall.h"
#include "window.h"

namespace UNINSTALL {

namespace {

enum { IDD_SENDMAIL = 2090, STR_MAILTEXTS = 2995 };

// A value of the entry, or null when the entry has no such value: only a
// missing value takes the built-in default, an empty one stays empty.
// REGISTRY::Read gives an empty text for both, so ask the key itself first.
STRING EntryValue(REGISTRY& entry, const char* name)
{
    HKEY key = static_cast<HKEY>(entry.hkApp);
    if (!key || RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return STRING();
    return entry.Read(name);
}

// The text of the dialog's comment field; empty without one.
STRING Comment(int controlId, HWND dialog)
{
    HWND field = controlId && dialog ? GetDlgItem(dialog, controlId) : nullptr;
    STRING text = field ? WINDOW(field).GetText() : STRING("");
    return text.NotNull() ? text : STRING("");
}

} // namespace

STRING SendFeedback(int userData, HWND dialog, STRING /*text*/)
{
    // A removal nobody watches has nobody to look at the mail.
    if (Unattended) {
        LogLine("UNINSTALL::SendFeedback unattended: no mail\n");
        return STRING("");
    }
    STRING comment = Comment(userData, dialog);
    FEEDBACKMAIL plan;
    {
        // Only read: the entry of a product that is gone must not come back.
        REGISTRY entry(KeyName, UninstallKeyBase, UninstallRoot(Scope), false);
        STRING version = EntryValue(entry, "Version");
        STRING address = EntryValue(entry, "UninstallEmail");
        plan = PlanFeedbackMail(ProductName, version, address);
    }
    // The plan's texts are never null (empty fields are empty texts).
    LogLine("UNINSTALL::SendFeedback to %s via %s, subject %s: %s\n", static_cast<const char*>(plan.Receiver),
            static_cast<const char*>(plan.SmtpHost), static_cast<const char*>(plan.Subject),
            plan.Send ? "send dialog" : "no mail");
    if (!plan.Send)
        return STRING("");

    // An empty sender goes out as "anonymous".
    EMAIL mail("", plan.Receiver, plan.Subject, comment, plan.SmtpHost);
    STRING title = OSYS::GetStringFromResource(STR_MAILTEXTS, APP::ResourceModule()).Token(0, "|", TOKENFLAG_EMPTY);
    bool sent = mail.SendDialog(IDD_SENDMAIL, title);
    LogLine("UNINSTALL::SendFeedback %s\n", sent ? "sent" : "not sent");
    // Shown once is enough, whatever the user did there: the choice page
    // does not offer it again.
    MailSent = "1";
    return STRING("");
}

} // namespace UNINSTALL
