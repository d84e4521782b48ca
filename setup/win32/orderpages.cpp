// orderpages: the order form's pages from the welcome page to the comment.
// Each binds its controls to keys of OrderConfig, so what the customer
// enters is in order.cfg's array after every page and survives Back and Next.
#include "orderpages.h"

#include <windows.h>
#include <shellapi.h>

#include <initializer_list>

#include "app.h"
#include "appstate.h"
#include "install.h"
#include "installpages.h"
#include "order.h"
#include "osys.h"
#include "osysfile.h"
#include "messagebox.h"
#include "torvo.h"
#include "winmisc.h"

namespace {

HINSTANCE ProgramModule() { return static_cast<HINSTANCE>(APP::ProgramModule()); }

void SetControlText(HWND window, int id, const char* text) { SetDlgItemTextA(window, id, text ? text : ""); }

void ShowControl(HWND window, int id, int command) { ShowWindow(GetDlgItem(window, id), command); }

// The value a page binds to: the key's own STRING in OrderConfig (its
// storage does not move while keys come and go).
STRING* Bound(const char* key) { return &OrderConfig.Value(key); }

void AddEdit(DATADIALOG* page, int id, const char* key, int maxLength)
{
    page->AddItem(new EDITITEM(id, Bound(key), maxLength));
}

// A control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

HFONT SwapFont(HWND dialog, int id, HFONT font)
{
    HWND control = GetDlgItem(dialog, id);
    auto old = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return old;
}

void ShowHeaderIcon(SETUPDIALOG* frame)
{
    STRING idIcon = OrderLookup(OrderConfig, "IdIcon", "");
    int id = TextNumber(idIcon.Length() > 0 ? static_cast<const char*>(idIcon) : "3") & 0xFFFF;
    HICON icon = LoadIconA(ProgramModule(), MAKEINTRESOURCEA(id));
    if (icon)
        SendMessageA(frame->Item(IDC_SETUP_ICON), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

// " (Prices in EUR)" after the header's subtitle.
void ShowCurrencyInHeader(SETUPDIALOG* frame, const STRING& currency)
{
    AppendControlText(frame->hWnd, IDC_SETUP_SUBTITLE,
                      STRING(" (") || LanguageString(ORDER_STRING_PRICESIN) || " " || currency || ")");
}

STRING Currency() { return OrderLookup(DistributorConfig, "Currency", ""); }

// The distributor's web page, for the button of the distributor page. The
// button is bound to OrderText only because a button needs a variable; the
// text goes back unchanged.
STRING OpenDistributorPage(int /*unused*/, HWND dialog, STRING text)
{
    STRING address = OrderLookup(DistributorConfig, "OrderURL", "");
    if (IsSafeWebAddress(address))
        ShellOpen(0, dialog, address);
    else
        LogLine("DistributorInfoPage OrderURL %s is no http or https address: not opened\n",
                static_cast<const char*>(address));
    return text;
}

// The prices of this order form are out of date: say so and show the
// current ones on the maker's web page.
void ShowExpiredPrices(SETUPDIALOG* frame)
{
    STRING more = LanguageString(ORDER_STRING_EXPIREDWEB);
    more.Replace("$PROG", OrderAppName());
    OSYS::MessageInfo(nullptr, OrderAppName(), LanguageString(ORDER_STRING_EXPIRED) || more);
    STRING address = PricingAddress(TORVO_URL_INFO_ABOUT, AppLanguage());
    STRING folder = OSYS::GetCurrentDir();
    INT_PTR rc = reinterpret_cast<INT_PTR>(ShellExecuteA(frame->hWnd, "open", address, nullptr, folder, SW_SHOW));
    LogLine("ProductsPage pricing page %s: %d\n", static_cast<const char*>(address), static_cast<int>(rc));
}

// The rule questions as message boxes over the wizard frame.
class FRAMERULES : public RULEHOST {
public:
    explicit FRAMERULES(SETUPDIALOG* frame) : Frame(frame) {}
    STRING Text(int stringId) override { return LanguageString(stringId); }
    bool AskCorrection(const STRING& message) override
    {
        return OSYS::MessageYesNo(Frame->hWnd, Frame->GetText(), message);
    }

private:
    SETUPDIALOG* Frame;
};

// A stored method the current distributor does not offer (transfer without
// bank details, direct debit where it is not accepted) would leave a hidden
// or disabled choice selected: fall back to the first card.
void OfferedPayMethod(const STRING& bank, int directDebit)
{
    STRING& method = OrderConfig.Value("UserPayMethod");
    int chosen = TextNumber(method);
    bool offered = (chosen != 2 || bank.Length() > 0) && (chosen != 4 || directDebit != 0);
    if (!offered || chosen < 0 || chosen > 5) {
        LogLine("PaymentPage method %d not offered by this distributor, 0 chosen\n", chosen);
        method = "0";
    }
}

void NamePayMethods(HWND page)
{
    STRING names = LanguageString(ORDER_STRING_PAYMETHODS);
    for (int i = 0; i < 6; ++i) {
        STRING name = names.Token(i, "|");
        if (name.Length() > 0)
            SetControlText(page, 220 + i, name);
    }
}

} // namespace

int OrderWelcomePage(SETUPDIALOG* frame, DATADIALOG* page)
{
    STRING appName = OrderAppName();
    AppendControlText(frame->hWnd, IDC_SETUP_TITLE, appName);
    SetControlText(frame->hWnd, IDC_SETUP_SUBTITLE, FirstLine(OrderLookup(OrderConfig, "WelcomeMsg", "")));
    ShowHeaderIcon(frame);

    STRING first = LanguageString(ORDER_STRING_WELCOME1);
    first.Replace("$PROG", appName);
    STRING second = LanguageString(ORDER_STRING_WELCOME2);
    second.Replace("$PROGRAM", appName);
    SetControlText(page->hWnd, 280, first || "\r\n\r\n" || second);

    AppendControlText(page->hWnd, 202, LanguageString(ORDER_STRING_PRIVACY1) || LanguageString(ORDER_STRING_PRIVACY2));
    HFONT bold = CreatePointFont("Arial", 8, true, false);
    HFONT old = SwapFont(page->hWnd, 202, bold);
    int result = frame->Run();
    // The page outlives this function: its control gets its own font back
    // before the bold one goes.
    SwapFont(page->hWnd, 202, old);
    DeleteObject(bold);
    return result;
}

int DistributorInfoPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    HWND dialog = page->hWnd;
    SetControlText(dialog, 200, OrderLookup(DistributorConfig, "Distributor", ""));
    // Only a web address gets the button: a distributor file is outside input.
    if (IsSafeWebAddress(OrderLookup(DistributorConfig, "OrderURL", ""))) {
        page->AddItem(new PUSHITEM(101, &OrderText, OpenDistributorPage, 0));
    } else {
        // No web page: the address gets the button's room.
        RECT button = RectInParent(GetDlgItem(dialog, 101));
        RECT address = RectInParent(GetDlgItem(dialog, 200));
        ShowControl(dialog, 101, SW_HIDE);
        MoveWindow(GetDlgItem(dialog, 200), address.left, address.top, address.right - address.left,
                   button.bottom - address.top, TRUE);
    }
    return frame->Run();
}

int ProductsPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    HWND dialog = page->hWnd;
    STRING currency = Currency();
    ShowCurrencyInHeader(frame, currency);
    AppendControlText(dialog, 289, STRING(" (") || currency || ")");
    for (int slot = 0; slot < ORDER_SLOTS; ++slot) {
        if (SlotOffered(DistributorConfig, slot)) {
            SetControlText(dialog, 280 + slot, SlotProduct(DistributorConfig, slot));
            SetControlText(dialog, 290 + slot, SlotUnitPrice(DistributorConfig, slot));
            page->AddItem(new SPINITEM(200 + slot, Bound(SlotKey("Amt", slot)), 0, 999));
        } else {
            for (int id : {280, 290, 200})
                ShowControl(dialog, id + slot, SW_HIDE);
        }
    }
    if (OrderPricesExpired)
        ShowExpiredPrices(frame);

    int result = frame->Run();
    if (result != PAGE_CANCEL) {
        FRAMERULES rules(frame);
        if (!CheckProductRules(OrderConfig, DistributorConfig, OSYS::GetIsoDate(), rules))
            return ORDER_PAGE_AGAIN;
    }
    UpdateOrderTotals();
    return result;
}

int TotalsPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    STRING currency = Currency();
    ShowCurrencyInHeader(frame, currency);
    SetControlText(page->hWnd, 280, SubtotalText || " " || currency);
    SetControlText(page->hWnd, 281, ShippingText || " " || currency);
    SetControlText(page->hWnd, 282, TotalText || " " || currency);
    AddEdit(page, 201, "UserLicense", 80);
    return frame->Run();
}

int CustomerPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    const char* const keys[] = {"UserName",    "UserAddress1", "UserAddress2", "UserCity",
                                "UserCountry", "UserPhone",    "UserFax",      "UserEmail"};
    for (int i = 0; i < 8; ++i)
        AddEdit(page, 201 + i, keys[i], i == 7 ? 80 : 60);
    return frame->Run();
}

int PaymentPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    HWND dialog = page->hWnd;
    STRING bank = OrderLookup(DistributorConfig, "DistributorBank", "");
    int directDebit = DirectDebitShowCommand(DistributorConfig);
    OfferedPayMethod(bank, directDebit);
    NamePayMethods(dialog);
    for (int i = 0; i < 6; ++i)
        page->AddItem(new RADIOITEM(220 + i, Bound("UserPayMethod"), i));
    AddEdit(page, 201, "UserPayCreditcard", 64);
    AddEdit(page, 202, "UserPayExp", 64);
    AddEdit(page, 203, "UserPayAccount", 64);
    AddEdit(page, 204, "UserPayBank", 64);

    SetControlText(dialog, 280, bank);
    EnableWindow(GetDlgItem(dialog, 222), bank.Length() > 0 ? TRUE : FALSE);
    for (int id : {224, 283, 203, 284, 204})
        ShowControl(dialog, id, directDebit != 0 ? SW_SHOWNORMAL : SW_HIDE);

    int result = frame->Run();
    if (result != PAGE_CANCEL && TextNumber(OrderConfig.Value("UserPayMethod")) == 2)
        OSYS::MessageInfo(frame->hWnd, frame->GetText(), LanguageString(ORDER_STRING_TRANSFER) || "\r" || bank);
    return result;
}

int CommentPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    HWND edit = GetDlgItem(page->hWnd, 200);
    RECT full = RectInParent(frame->Item(IDC_SETUP_FULLPAGE));
    MoveWindow(edit, 0, 0, full.right - full.left, full.bottom - full.top, TRUE);
    SetWindowLongPtrA(edit, GWL_STYLE, GetWindowLongPtrA(edit, GWL_STYLE) | ES_WANTRETURN);

    STRING& comment = OrderConfig.Value("UserComment");
    if (!comment.NotNull())
        comment = "";
    page->AddItem(new EDITITEM(200, &comment, 2048));
    int result = frame->Run();
    if (result != PAGE_CANCEL)
        OrderConfig.Value("UserComment") = RewrapComment(OrderConfig.Value("UserComment"));
    return result;
}
