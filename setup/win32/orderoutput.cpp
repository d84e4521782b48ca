// orderoutput: the last three steps of the order form: the order document,
// its output (print, save, mail) and the final page. The decisions are in
// setup/orderoutput.cpp and setup/orderdocument.cpp; here they meet the
// printer, the common dialogs and the send dialog.
#include "orderpages.h"

#include <commctrl.h>

#include "app.h"
#include "appstate.h"
#include "email.h"
#include "installpages.h"
#include "messagebox.h"
#include "order.h"
#include "orderdocument.h"
#include "orderoutput.h"
#include "osys.h"
#include "registry.h"
#include "torvo.h"
#include "window.h"
#include "winmisc.h"
#include "winprint.h"

namespace {

enum {
    IDC_DOCUMENT = 200,
    IDC_MAIL = 106,
    IDC_SAVE = 107,
    IDC_PRINT = 108,
    IDC_EXPIRED = 201,
    IDC_PICTURE = 2070,
    IDC_THANKS = 202,
    IDB_ORDERPICTURE = 2070,
    ORDER_STRING_TITLES = 3196,
    ORDER_STRING_TOTALS = 3190
};

const COLORREF PictureBackground = 0x000000FF;   // pure red: becomes the button face

// The output actions' side of the world, for one button press. Messages are
// owned by the page and captioned with the wizard frame's title.
class PAGEHOST : public ORDEROUTPUTHOST {
public:
    explicit PAGEHOST(HWND page) : Page(page) {}

    STRING Text(int stringId) override
    {
        return stringId == ORDER_STRING_ENVELOPEKEY ? LanguageSecret(stringId) : LanguageString(stringId);
    }

    bool ChoosePrinter() override { return Printer.PrintDialog(Page, nullptr, nullptr, -1, nullptr, false); }

    bool PrintText(const STRING& text) override
    {
        Printer.SetFont("Courier New", 12, false, false, PrintCharSet(AppLanguage()));
        Printer.SetMargins(25, 25, 15, 20);
        // A refused job leaves the destructor to abort it.
        if (!Printer.StartDoc("ORDER", 0))
            return false;
        Printer.NewPage();
        Printer.Print(text);
        return Printer.EndDoc();
    }

    STRING ChooseSaveFile(const STRING& title, const STRING& initialPath) override
    {
        return SaveFileDialog(Page, title, initialPath, nullptr);
    }

    void ShowInfo(const STRING& text) override { OSYS::MessageInfo(Page, Caption(), text); }
    void ShowError(const STRING& text) override { OSYS::MessageError(Page, Caption(), text); }

    bool SendMail(EMAIL& mail) override
    {
        return mail.SendDialog(ORDER_MAILDIALOG, LanguageString(ORDER_STRING_MAILTITLE).Token(0, "|", TOKENFLAG_EMPTY));
    }

private:
    STRING Caption()
    {
        char title[256] = "";
        GetWindowTextA(GetParent(Page), title, sizeof title);
        return STRING(title);
    }

    HWND Page;
    WINPRINT Printer;   // one job per object
};

// The three buttons' actions; each leaves the text as it is.
STRING PrintAction(int, HWND page, STRING text)
{
    PAGEHOST host(page);
    PrintOrder(host, text, OrderOutputDone);
    return text;
}

STRING SaveAction(int, HWND page, STRING text)
{
    PAGEHOST host(page);
    SaveOrder(host, OrderConfig, text, OrderOutputDone);
    return text;
}

STRING MailAction(int, HWND page, STRING text)
{
    PAGEHOST host(page);
    MailOrder(host, OrderConfig, DistributorConfig, text, OrderOutputDone);
    return text;
}

ORDERDOCUMENTTEXTS DocumentTexts()
{
    ORDERDOCUMENTTEXTS texts;
    texts.SectionTitles = LanguageString(ORDER_STRING_TITLES);
    texts.TotalLabels = LanguageString(ORDER_STRING_TOTALS);
    texts.PayMethods = LanguageString(ORDER_STRING_PAYMETHODS);
    texts.PricesIn = LanguageString(ORDER_STRING_PRICESIN);
    texts.SubtotalText = SubtotalText;
    texts.ShippingText = ShippingText;
    texts.TotalText = TotalText;
    texts.ShortDate = OSYS::GetDateString();
    texts.IsoDate = OSYS::GetIsoDate();
    return texts;
}

// A fixed-pitch font for the document, so its columns line up on screen as
// they do on paper.
HFONT DocumentFont()
{
    LOGFONTA font = {};
    HDC screen = GetDC(nullptr);
    font.lfHeight = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = static_cast<BYTE>(PrintCharSet(AppLanguage()));
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpynA(font.lfFaceName, "Courier New", LF_FACESIZE);
    return CreateFontIndirectA(&font);
}

bool ShiftOrCtrlDown()
{
    for (int key : {VK_SHIFT, VK_CONTROL})
        if ((GetKeyState(key) & 0x8000) || (GetAsyncKeyState(key) & 0x8000))
            return true;
    return false;
}

} // namespace

int OrderDocumentPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    OrderText = BuildOrderText(OrderConfig, DistributorConfig, DocumentTexts());
    LogLine("OrderDocumentPage %d bytes of order text\n", OrderText.Length());
    HWND document = GetDlgItem(page->hWnd, IDC_DOCUMENT);
    RECT area;
    GetClientRect(page->hWnd, &area);
    MoveWindow(document, 0, 0, area.right, area.bottom, TRUE);
    HFONT font = DocumentFont();
    if (font != nullptr)
        SendMessageA(document, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowTextA(document, OrderText);
    int result = frame->Run();
    if (font != nullptr) {
        SendMessageA(document, WM_SETFONT, 0, FALSE);
        DeleteObject(font);
    }
    return result;
}

int OrderOutputPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    page->AddItem(new PUSHITEM(IDC_MAIL, &OrderText, MailAction, 0));
    page->AddItem(new PUSHITEM(IDC_SAVE, &OrderText, SaveAction, 0));
    page->AddItem(new PUSHITEM(IDC_PRINT, &OrderText, PrintAction, 0));

    HFONT bold = nullptr;
    // Shift or Ctrl on the way in hides the notice (for the maker's own staff).
    if (OrderPricesExpired && !ShiftOrCtrlDown()) {
        HWND notice = GetDlgItem(page->hWnd, IDC_EXPIRED);
        char text[1024] = "";
        GetWindowTextA(notice, text, sizeof text);
        STRING shown(text);
        shown.Replace("$PROG", OrderAppName());
        SetWindowTextA(notice, shown);
        bold = CreatePointFont("MS SansSerif", 8, true, false);
        if (bold != nullptr)
            SendMessageA(notice, WM_SETFONT, reinterpret_cast<WPARAM>(bold), FALSE);
        ShowWindow(notice, SW_SHOW);
    }
    int result = frame->Run();
    if (bold != nullptr) {
        SendDlgItemMessageA(page->hWnd, IDC_EXPIRED, WM_SETFONT, 0, FALSE);
        DeleteObject(bold);
    }
    return result;
}

int OrderFinalPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    HWND picture = GetDlgItem(page->hWnd, IDC_PICTURE);
    HBITMAP bitmap = nullptr;
    if (picture != nullptr) {
        LONG_PTR style = GetWindowLongPtrA(picture, GWL_STYLE);
        SetWindowLongPtrA(picture, GWL_STYLE, (style & ~static_cast<LONG_PTR>(1)) | SS_BITMAP);
        COLORMAP map = {PictureBackground, GetSysColor(COLOR_BTNFACE)};
        bitmap = CreateMappedBitmap(static_cast<HINSTANCE>(APP::ProgramModule()), IDB_ORDERPICTURE, 0, &map, 1);
        VERIFY_QUIET(bitmap);
        if (bitmap != nullptr)
            SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    }
    // Nothing printed, saved or sent: no thanks and no "order complete"; the
    // closing message says what is missing.
    if (!OrderOutputDone) {
        SetDlgItemTextA(page->hWnd, IDC_THANKS, "");
        SetDlgItemTextA(frame->hWnd, IDC_SETUP_SUBTITLE, "");
    }
    int result = frame->Run();
    if (bitmap != nullptr) {
        if (picture != nullptr && IsWindow(picture))
            SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, 0);
        DeleteObject(bitmap);
    }
    return result;
}
