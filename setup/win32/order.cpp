// order: the order run. Loads order.cfg, runs the eleven steps of the order
// wizard and saves order.cfg again, without card data; and the distributor
// choice, which decides the distributor file the later pages read.
#include "order.h"

#include <windows.h>

#include "app.h"
#include "appstate.h"
#include "installpages.h"
#include "jobs.h"
#include "orderpages.h"
#include "osys.h"
#include "messagebox.h"
#include "torvo.h"
#include "winhelp.h"

namespace {

const char* const OrderConfigFile = "order.cfg";

// Each row numbers one wizard step from 1 to 11 and names the function that runs its page; the
// all-zero row ends the table.
const SETUPSTEP OrderStepTable[] = {
    {1, 3119, 3120, 2041, nullptr, OrderWelcomePage, 0},
    {2, 3109, 3110, 2042, nullptr, DistributorPage, 0},
    {3, 3111, 3112, 2043, nullptr, DistributorInfoPage, 0},
    {4, 3103, 3104, 2044, nullptr, ProductsPage, 0},
    {5, 3105, 3106, 2045, nullptr, TotalsPage, 0},
    {6, 3101, 3102, 2046, nullptr, CustomerPage, 0},
    {7, 3107, 3108, 2047, nullptr, PaymentPage, 0},
    {8, 3121, 3122, 2048, nullptr, CommentPage, 0},
    {9, 3115, 3116, 2049, nullptr, OrderDocumentPage, 0},
    {10, 3113, 3114, 2050, nullptr, OrderOutputPage, 0},
    {11, 3117, 3118, 2051, nullptr, OrderFinalPage, 0},
    {0, 0, 0, 0, nullptr, nullptr, 0},
};

void LoadHelp()
{
    // A help context of 0 means no help: nothing is loaded and no context is set.
    ORDERHELP help = OrderHelp(OrderLookup(OrderConfig, "AppHelp", "*|0"));
    if (help.Context == 0)
        return;
    ProgramHelp.Load(help.File);
    ProgramHelp.SetDefaultContext(help.Context);
    LogLine("Order::RunOrder help %s, context %d\n", static_cast<const char*>(help.File), help.Context);
}

void ClosingMessage()
{
    // Whether the order was printed, saved or sent chooses between the thanks and the text saying
    // it was not output.
    STRING text = LanguageString(OrderOutputDone ? ORDER_STRING_THANKS : ORDER_STRING_NOTOUTPUT);
    text.Replace("$PROGRAM", OrderAppName());
    STRING caption = LanguageString(ORDER_STRING_TITLE);
    caption.Trim('R', " ");
    OSYS::MessageInfo(nullptr, caption || " " || OrderAppName(), text);
}

bool IsListBox(HWND control)
{
    // The buffer starts empty, so a failed class lookup matches nothing and the control is treated
    // as a combo box.
    char name[32] = "";
    GetClassNameA(control, name, sizeof name);
    return lstrcmpiA(name, "Listbox") == 0;
}

// Fills the list 401; the display name of the entry named by
// DefaultDistributor comes back (null when none is).
STRING FillDistributorList(HWND page, const STRING& list, const STRING& current)
{
    HWND control = GetDlgItem(page, 401);
    bool listBox = IsListBox(control);
    STRING chosen;
    for (int i = 0; i < DistributorCount(list); ++i) {
        DISTRIBUTORENTRY entry = DistributorEntry(list, i);
        LPARAM name = reinterpret_cast<LPARAM>(static_cast<const char*>(entry.Name));
        // The add message returns the index the name landed at, which is the one selected below
        // when the entry's file is the current distributor.
        LRESULT at = SendMessageA(control, listBox ? LB_ADDSTRING : CB_ADDSTRING, 0, name);
        // With several entries matching, the last one is selected and returned.
        if (stricmp(entry.File, current, false) == 0) {
            SendMessageA(control, listBox ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            chosen = entry.Name;
        }
    }
    return chosen;
}

} // namespace

STRING OrderAppName() { return OrderLookup(OrderConfig, "AppName", ""); }

void AppendControlText(HWND window, int id, const char* text)
{
    CONTROL control(window, id);
    control.SetText(control.GetText() || text);
}

int DistributorPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    STRING list = OrderLookup(OrderConfig, "Distributor", "");
    // A reference into OrderConfig: the assignment below writes the chosen file back into the
    // configuration that SaveOrderConfig stores.
    STRING& current = OrderConfig.Value("DefaultDistributor");
    STRING chosen = FillDistributorList(page->hWnd, list, current);
    int result = PAGE_SKIP;
    // With fewer than two distributors the page is never shown, but the current distributor's file
    // is still settled and loaded below.
    if (DistributorCount(list) >= 2) {
        page->AddItem(new LISTITEM(401, &chosen));
        result = frame->Run();
    }
    // Cancel leaves DefaultDistributor and the loaded distributor file untouched.
    if (result == PAGE_CANCEL)
        return result;
    current = ChosenDistributorFile(list, chosen, current);
    LoadDistributorConfig(current, LanguageString(2980));
    return result;
}

int RunOrder()
{
    // Reset so that only output made during this run counts for the closing message and final
    // page.
    OrderOutputDone = false;
    LoadOrderConfig(OrderConfigFile, LanguageString(2980), OSYS::GetIsoDate());
    LoadHelp();

    auto* frame = new SETUPDIALOG(LanguageString(ORDER_STRING_TITLE) || OrderAppName(),
                                  LanguageString(ORDER_STRING_CANCEL), -1);
    ShowWindow(frame->Item(IDHELP), ProgramHelp.IsPresent() ? SW_SHOW : SW_HIDE);
    // The order form tells no hook library about its pages.
    frame->StepCallback = nullptr;
    int result = frame->RunSteps(OrderStepTable, ORDER_LASTSTEP);
    LogLine("Order::RunOrder wizard result %d, order %s\n", result, OrderOutputDone ? "sent" : "not sent");
    frame->Show(SW_HIDE);
    // Only a wizard result of 1 brings the closing message; order.cfg is saved whatever the
    // result.
    if (result == 1)
        ClosingMessage();
    SaveOrderConfig(OrderConfigFile);
    delete frame;
    // Always 0, whether the order was sent, not sent or cancelled.
    return 0;
}
