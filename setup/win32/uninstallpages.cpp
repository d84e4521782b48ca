// uninstallpages: the comment and choice pages of the uninstaller.
#include "uninstallpages.h"

#include "app.h"
#include "feedback.h"
#include "install.h"
#include "installres.h"
#include "installpages.h"
#include "torvo.h"
#include "uninstall.h"

using namespace UNINSTALL;

namespace {

enum { IDC_COMMENT = 202, IDC_SEND = 110, IDC_CHOICE_TEXT = 201, IDC_FILESONLY = 221, IDC_EVERYTHING = 222 };

// After a confirmed full removal the user is offered the feedback mail once,
// unless it was already shown from the comment page.
void OfferFeedback(SETUPDIALOG* frame)
{
    if (!(MailSent == "0"))
        return;
    STRING caption = LanguageString(STR_TITLE);
    if (Ask(frame->hWnd, caption, ProductText(STR_ASK_FEEDBACK), UNATTENDED_FEEDBACK) &&
        Ask(frame->hWnd, caption, ProductText(STR_ASK_CONNECT), UNATTENDED_CONNECT))
        SendFeedback(0, frame->hWnd, STRING(""));
}

} // namespace

int FeedbackCommentPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    HICON icon = LoadIconA(static_cast<HINSTANCE>(APP::ProgramModule()), MAKEINTRESOURCEA(IDI_UNINSTALL));
    if (icon)
        SendMessageA(frame->Item(IDC_SETUP_ICON), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    // The comment lives only as long as the page; the mail reads it from the field.
    STRING comment(""), button("");
    page->AddItem(new EDITITEM(IDC_COMMENT, &comment, 1024));
    page->AddItem(new PUSHITEM(IDC_SEND, &button, SendFeedback, IDC_COMMENT));
    page->AddDependency(IDC_SEND, IDC_COMMENT, DEPEND_EMPTY, "");
    // A multi-line edit reports no change when its text is set, so loading
    // the empty comment would leave the button as the template made it.
    page->EvaluateRules(IDC_COMMENT, GetDlgItem(page->hWnd, IDC_COMMENT));
    return frame->Run();
}

int ChoicePage(SETUPDIALOG* frame, DATADIALOG* page)
{
    RemoveEverything = "0";
    SetDlgItemTextA(page->hWnd, IDC_CHOICE_TEXT, ProductText(STR_CHOICE_TEXT1) || ProductText(STR_CHOICE_TEXT2));
    page->AddItem(new RADIOITEM(IDC_FILESONLY, &RemoveEverything, 0));
    page->AddItem(new RADIOITEM(IDC_EVERYTHING, &RemoveEverything, 1));

    // Everything, also on the way back, only after the user confirmed it;
    // otherwise the page stays.
    int result = frame->Run();
    while (result != PAGE_CANCEL && RemoveEverything == "1") {
        if (Ask(frame->hWnd, LanguageString(STR_TITLE), ProductText(STR_ASK_EVERYTHING), UNATTENDED_EVERYTHING)) {
            OfferFeedback(frame);
            break;
        }
        result = frame->Run();
    }
    LogLine("ChoicePage result %d, everything %s\n", result, static_cast<const char*>(RemoveEverything));
    return result;
}
