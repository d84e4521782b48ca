// finishpages: the advertisement and finish pages, the installer's last steps.
#include <windows.h>
#include <commctrl.h>

#include "app.h"
#include "install.h"
#include "installpages.h"
#include "installres.h"
#include "inuse.h"
#include "torvo.h"
#include "winmisc.h"

namespace {

STRING ControlText(HWND dialog, int id) { return CONTROL(dialog, id).GetText(); }

// A null text is written as an empty one, so a missing config value clears the control.
void SetControlText(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text ? text : ""); }

// Returns the control's previous font so that the caller can put it back before deleting the new
// one; TRUE makes the control redraw.
HFONT SwapFont(HWND dialog, int id, HFONT font)
{
    HWND control = GetDlgItem(dialog, id);
    auto old = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return old;
}

// The template's headline with "$PROG" filled in, unless the file has its own.
void SetHeadline(HWND dialog, int id, const STRING& own, const char* prog)
{
    // A non-empty text from the file replaces the template completely, and no $PROG replacement is
    // done.
    if (own.Length() > 0) {
        SetControlText(dialog, id, own);
        return;
    }
    STRING text = ControlText(dialog, id);
    // For example, a template "Try $PROG" with prog "Editor" becomes "Try Editor".
    text.Replace("$PROG", prog);
    SetControlText(dialog, id, text);
}

} // namespace

int AdvertisePage(SETUPDIALOG* frame, DATADIALOG* page)
{
    STRING file = SetupConfig.Value("Advertise");
    STRINGARRAY advert;
    // Without an Advertise file, or with one that does not load, the page is skipped and no fonts
    // are created.
    if (file.Length() == 0 || !advert.Load(file))
        return PAGE_NEXT;
    // Language keys are applied before any value is read, so every text below comes in the user's
    // language.
    ApplyLanguageKeys(advert, LanguageString(2980));
    STRING appName = SetupConfig.Value("AppName");
    STRING product = ConfigDefault(advert, "Product", "");
    STRING url = advert.Value("Url");

    HWND dialog = page->hWnd;
    STRING title = ControlText(frame->hWnd, IDC_SETUP_TITLE);
    title.Replace("$PROG", appName);
    SetControlText(frame->hWnd, IDC_SETUP_TITLE, title);
    STRING subtitle = ControlText(frame->hWnd, IDC_SETUP_SUBTITLE);
    subtitle.Replace("$PROG", product);
    SetControlText(frame->hWnd, IDC_SETUP_SUBTITLE, subtitle);

    // These three fonts belong to this function and are deleted only after the page has run and
    // the old fonts are back.
    HFONT large = CreatePointFont("Arial", 12, true, false);
    HFONT medium = CreatePointFont("Arial", 9, true, false);
    HFONT small = CreatePointFont("Arial", 8, false, false);
    HFONT old280 = SwapFont(dialog, 280, large);
    HFONT old281 = SwapFont(dialog, 281, medium);
    SetHeadline(dialog, 280, advert.Value("Teaser1"), appName);
    SetHeadline(dialog, 281, advert.Value("Teaser2"), product);
    HFONT old201 = SwapFont(dialog, 201, small);
    SetControlText(dialog, 201, advert.Value("Description"));

    SetControlText(dialog, 101, url);
    // The button keeps a pointer to url; url lives until this function returns, which is after
    // frame->Run.
    page->AddItem(new PUSHITEM(101, &url, ShellOpen, 0));
    int result = frame->Run();

    // The page outlives this function: give its controls their own fonts
    // back before the new ones go.
    SwapFont(dialog, 280, old280);
    SwapFont(dialog, 281, old281);
    SwapFont(dialog, 201, old201);
    DeleteObject(large);
    DeleteObject(medium);
    DeleteObject(small);
    return result;
}

int FinishPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    HWND picture = GetDlgItem(page->hWnd, IDB_FINISH);
    LONG_PTR style = GetWindowLongPtrA(picture, GWL_STYLE);
    // SS_BITMAP is set so that the static accepts the bitmap sent with STM_SETIMAGE below.
    SetWindowLongPtrA(picture, GWL_STYLE, (style & ~static_cast<LONG_PTR>(0x1)) | SS_BITMAP);

    // Pure red pixels in the resource are mapped to the button face colour, so the picture matches
    // the dialog background.
    COLORMAP red = {RGB(255, 0, 0), GetSysColor(COLOR_BTNFACE)};
    HBITMAP bitmap =
        CreateMappedBitmap(static_cast<HINSTANCE>(APP::ProgramModule()), IDB_FINISH, 0, &red, 1);
    // A missing bitmap is only reported: the page still runs without it, and the DeleteObject call
    // below is guarded.
    VERIFY_QUIET(bitmap);

    STRING subtitle = ControlText(frame->hWnd, IDC_SETUP_SUBTITLE);
    subtitle.Replace("$PROG", SetupConfig.Value("AppName"));
    SetControlText(frame->hWnd, IDC_SETUP_SUBTITLE, subtitle);
    // A null FinishMsg becomes an empty text, so that the appends below start from empty.
    STRING finishText = SetupConfig.Value("FinishMsg").NotNull() ? SetupConfig.Value("FinishMsg") : STRING("");
    if (RestartNeeded()) {
        // The restart is offered once the wizard has closed (FinalMessage).
        if (finishText.Length() > 0)
            finishText += "\r\n\r\n";
        finishText += LanguageString(INUSE_STRING_FINISHLINE);
    }
    SetControlText(page->hWnd, 281, finishText);
    SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));

    int result = frame->Run();
    // A static does not own its picture.
    SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, 0);
    if (bitmap)
        DeleteObject(bitmap);
    return result;
}
