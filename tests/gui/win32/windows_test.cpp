// WINDOW, CONTROL and DIALOG under Wine: the modal loop driven as a user
// would, the control operations and the window utilities.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "assertlog.h"
#include "guiresources.h"
#include "guitest.h"

using guitest::GuiTest;
using guitest::RunDriven;
using guitest::TestModule;
namespace ui = uidriver;

namespace {

// WM_COMMANDs that reached a dialog, seen through its hook.
std::vector<std::pair<int, int>> commands;   // (id, notification)

// Every WM_COMMAND is appended in arrival order as (control id, notification code), and all other
// messages are ignored. Tests that compare the whole vector therefore clear it before the dialog
// receives anything.
int RecordCommands(HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND) commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return 0;
}

// A dialog that counts its deferred initialisation.
class COUNTINGDIALOG : public DIALOG {
public:
    // Counts only WM_INITDIALOG messages whose lParam is 0. The tests expect the count to be 0
    // right after construction and 1 after two runs.
    int Inits = 0;
    COUNTINGDIALOG() : DIALOG(IDD_LOOP, nullptr, TestModule()) {}
    // Every message goes on to the base handler after counting, so apart from the counter the
    // dialog behaves as a plain DIALOG.
    INT_PTR DialogHandler(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INITDIALOG && lParam == 0) ++Inits;
        return DIALOG::DialogHandler(message, wParam, lParam);
    }
};

// A missing control is recorded as a non-fatal failure carrying the driver's last error. The null
// handle is still returned, so the action that uses it fails as well and reports which case it
// was.
HWND Item(HWND dialog, int id)
{
    HWND item = ui::Control(dialog, id);
    EXPECT_NE(nullptr, item) << ui::LastError();
    return item;
}

} // namespace

class DialogLoop : public GuiTest {};

TEST_F(DialogLoop, EndsWithTheCodeOfHowItWasClosed)
{
    // Cancel and Escape end the loop with 0 while the close box ends it with 2, so the result is
    // the loop's own code for each way of closing. OK and Enter give 1, the IDC_LOOP_NEXT button
    // gives its id, and UM_ENDLOOP gives its wParam.
    struct Case {
        const char* how;
        std::function<bool(HWND)> act;
        int result;
    } cases[] = {
        {"Cancel button", [](HWND d) { return ui::Click(Item(d, IDCANCEL)); }, 0},
        {"close box", [](HWND d) { return ui::CloseWindow(d); }, 2},
        {"push button 10781", [](HWND d) { return ui::Click(Item(d, IDC_LOOP_NEXT)); }, 10781},
        {"OK button", [](HWND d) { return ui::Click(Item(d, IDOK)); }, 1},
        {"Enter, IDOK the default button", [](HWND d) { return ui::PressEnter(d); }, 1},
        {"Escape", [](HWND d) { return ui::PressEscape(d); }, 0},
        {"End(5) from another thread", [](HWND d) { return PostMessageA(d, UM_ENDLOOP, 5, 0) != 0; }, 5},
    };
    // Each case builds its own dialog, so the way one case closed it cannot affect the next.
    for (const Case& c : cases) {
        DIALOG dialog(IDD_LOOP, nullptr, TestModule());
        int result = RunDriven(dialog, [&](HWND d) { EXPECT_TRUE(c.act(d)) << c.how << ": " << ui::LastError(); });
        EXPECT_EQ(c.result, result) << c.how;
        // The window must survive the loop, only hidden; later tests read control state through
        // dialog.hWnd after Run has returned.
        EXPECT_FALSE(IsWindowVisible(dialog.hWnd)) << c.how << ": the loop hides the dialog";
        EXPECT_TRUE(IsWindow(dialog.hWnd)) << c.how << ": the loop does not destroy it";
    }
}

TEST_F(DialogLoop, GoesOnAfterCheckBoxesOtherNotificationsAndOtherWindowsEndLoop)
{
    // Three events must not end this loop: toggling a check box, a push button's BN_DOUBLECLICKED,
    // and a UM_ENDLOOP posted to a different dialog of the same thread.
    DIALOG dialog(IDD_LOOP, nullptr, TestModule());
    DIALOG second(IDD_SECOND, nullptr, TestModule());   // hidden, never run
    // Cleared before the hook is installed, so the search at the end sees only this dialog's
    // commands.
    commands.clear();
    dialog.Hook = RecordCommands;
    int result = RunDriven(dialog, [&](HWND d) {
        ASSERT_TRUE(ui::SetCheck(Item(d, IDC_LOOP_CHECK), true)) << ui::LastError();
        // A push button's notification other than a click.
        HWND next = Item(d, IDC_LOOP_NEXT);
        // SendMessageA is synchronous, so the dialog has handled the double-click notification
        // before the next step.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_LOOP_NEXT, BN_DOUBLECLICKED), reinterpret_cast<LPARAM>(next));
        // Posted, not sent; the 200 ms sleep gives the running loop time to dispatch it before
        // visibility is checked.
        PostMessageA(second.hWnd, UM_ENDLOOP, 77, 0);
        Sleep(200);
        EXPECT_TRUE(ui::IsVisible(d)) << "the loop ended early";
        // Ends the loop after the second dialog's UM_ENDLOOP has been dispatched:
        // had that ended it, the result would be 77.
        EXPECT_TRUE(ui::Click(next)) << ui::LastError();
    });
    // IDC_LOOP_NEXT rather than 77 shows that the message posted to the second dialog was not
    // taken as this loop's end.
    EXPECT_EQ(IDC_LOOP_NEXT, result);
    // The check survives the loop because the loop hides the dialog instead of destroying it.
    EXPECT_EQ(BST_CHECKED, CONTROL(dialog.hWnd, IDC_LOOP_CHECK).GetCheck());
    // 0 is BN_CLICKED: the check-box change reached the hook as if a user had clicked it.
    EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), std::make_pair(IDC_LOOP_CHECK, 0)));
}

TEST_F(DialogLoop, RunsAgainAndInitialisesOnceAfterConstruction)
{
    COUNTINGDIALOG dialog;
    EXPECT_EQ(0, dialog.Inits) << "derived initialisation must wait for the deferred message";
    // The same object runs twice. Its derived initialisation must not happen during construction
    // (checked above), and across both runs it must happen exactly once.
    int first = RunDriven(dialog, [](HWND d) { ui::Click(Item(d, IDC_LOOP_NEXT)); });
    int second = RunDriven(dialog, [](HWND d) { ui::Click(Item(d, IDCANCEL)); });
    EXPECT_EQ(IDC_LOOP_NEXT, first);
    EXPECT_EQ(0, second);
    EXPECT_EQ(1, dialog.Inits);
}

TEST_F(DialogLoop, DisablesTheOwnerWhileRunning)
{
    WINDOW owner;
    ASSERT_TRUE(owner.Create(WS_POPUP | WS_VISIBLE, "Owner", 10, 10, 200, 100, nullptr, 0));
    DIALOG dialog(IDD_LOOP, owner.hWnd, TestModule());
    // Starts true, so an action that never ran also fails the check below.
    bool ownerEnabledDuringLoop = true;
    RunDriven(dialog, [&](HWND d) {
        // Read from inside the action, that is, while the modal loop is active.
        ownerEnabledDuringLoop = ui::IsEnabled(owner.hWnd);
        ui::Click(Item(d, IDOK));
    });
    EXPECT_FALSE(ownerEnabledDuringLoop);
    // Once Run has returned, the owner must be enabled again.
    EXPECT_TRUE(owner.IsEnabled());
}

TEST_F(DialogLoop, ReportsAMissingTemplateWithItsNumber)
{
    // The log exists before construction because the constructor itself raises the assertion.
    ASSERTLOG log;
    DIALOG dialog(9999, nullptr, TestModule());
    EXPECT_EQ(nullptr, dialog.hWnd);
    EXPECT_TRUE(log.Raised("this->hWnd"));
    EXPECT_NE(std::string::npos, log.Text().find("Add. Info: 9999"));
    // With hWnd null, Run returns 0 at once instead of waiting.
    EXPECT_EQ(0, dialog.Run()) << "a dialog that does not exist has no loop to wait in";
}

class Controls : public GuiTest {
protected:
    // Each test gets a freshly constructed IDD_LOOP dialog that is never run. SetUp clears
    // commands and installs the hook, so whole-vector comparisons see only that test's commands.
    DIALOG dialog{IDD_LOOP, nullptr, TestModule()};
    void SetUp() override
    {
        GuiTest::SetUp();
        commands.clear();
        dialog.Hook = RecordCommands;
    }
};

TEST_F(Controls, SpinRangeLimitsTheBuddyAndItsBounds)
{
    CONTROL spin;
    // A child up-down control with id 400 inside the dialog.
    ASSERT_TRUE(spin.Create(UPDOWN_CLASSA, WS_VISIBLE, "", 0, 0, 10, 10, dialog.hWnd, 400));
    HWND edit = GetDlgItem(dialog.hWnd, IDC_LOOP_EDIT);
    // Making the edit the buddy is what lets SetSpinRange limit that edit's text length.
    spin.Send(UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit));
    struct {
        int lower, upper;
        LRESULT limit;
    } ranges[] = {{0, 255, 3}, {0, 9, 1}, {1, 999, 3}, {-5, 32767, 5}, {0, 0, 1}};
    for (const auto& r : ranges) {
        spin.SetSpinRange(r.lower, r.upper);
        EXPECT_EQ(r.limit, SendMessageA(edit, EM_GETLIMITTEXT, 0, 0)) << r.lower << ".." << r.upper;
        // UDM_GETRANGE packs the upper bound in the low word and the lower bound in the high word,
        // each as a signed 16-bit value, hence the casts to short.
        LRESULT range = spin.Send(UDM_GETRANGE);
        EXPECT_EQ(r.upper, static_cast<short>(LOWORD(range)));
        EXPECT_EQ(r.lower, static_cast<short>(HIWORD(range)));
    }
    spin.SetSpinRange(0, 500);
    spin.SetSpinPos(123);
    EXPECT_EQ(123, LOWORD(spin.GetSpinPos()));

    ASSERTLOG log;
    // Each bound outside the signed 16-bit range raises exactly one assertion naming the failed
    // condition, reported from wincontrols.cpp.
    spin.SetSpinRange(0, 40000);
    spin.SetSpinRange(-40000, 10);
    EXPECT_EQ(1, log.Count("upr<=32767"));
    EXPECT_EQ(1, log.Count("lwr>=-32767"));
    EXPECT_NE(std::string::npos, log.Text().find("wincontrols.cpp"));
}

TEST_F(Controls, SingleSelectionListHasNoSecondSelection)
{
    LISTBOX list(dialog.hWnd, IDC_LOOP_LIST, 1);
    LISTBOX multi(dialog.hWnd, IDC_LOOP_MULTI, 1);
    for (const char* text : {"Austria", "Germany", "Greece"}) {
        list.AddString(text);
        multi.AddString(text);
    }
    list.SetSelection(1, true);
    // GetSelection(n) gives the index of the n-th selected entry, or -1 when there is none. A
    // single-selection list never has a second entry.
    EXPECT_EQ(1, list.GetSelection(0));
    EXPECT_EQ(-1, list.GetSelection(1));
    EXPECT_EQ("Germany", std::string(list.GetItemText()));

    multi.SetSelection(0, true);
    multi.SetSelection(2, true);
    EXPECT_EQ(0, multi.GetSelection(0));
    EXPECT_EQ(2, multi.GetSelection(1));
    EXPECT_EQ(-1, multi.GetSelection(2));

    // Each selection was announced to the dialog as a user's would be.
    std::vector<std::pair<int, int>> expected = {
        {IDC_LOOP_LIST, 1}, {IDC_LOOP_MULTI, 1}, {IDC_LOOP_MULTI, 1}};
    // 1 is LBN_SELCHANGE. AddString produced no commands, and each SetSelection produced exactly
    // one.
    EXPECT_EQ(expected, commands);

    // After deselecting, the item text is an empty but non-null STRING.
    list.SetSelection(1, false);
    EXPECT_EQ(-1, list.GetSelection(0));
    EXPECT_EQ("", std::string(list.GetItemText()));
    EXPECT_TRUE(list.GetItemText().NotNull());
}

TEST_F(Controls, FindStringMatchesAPrefixIgnoringCase)
{
    LISTBOX list(dialog.hWnd, IDC_LOOP_LIST, 1);
    for (const char* text : {"Austria", "Germany", "Greece", "germ"}) list.AddString(text);
    // The first prefix match in insertion order wins, so "ger" finds Germany at 1 before "germ" at
    // 3, whatever the case.
    EXPECT_EQ(1, list.FindString("ger"));
    EXPECT_EQ(1, list.FindString("GERMANY"));
    EXPECT_EQ(2, list.FindString("gre"));
    EXPECT_EQ(-1, list.FindString("Spain"));
    // After ResetContent, nothing matches and the result is -1.
    list.ResetContent();
    EXPECT_EQ(-1, list.FindString("ger"));
}

TEST_F(Controls, SetCheckNotifiesTheParentAsAClick)
{
    CHECKBOX box(dialog.hWnd, IDC_LOOP_CHECK);
    box.SetCheck(BST_CHECKED);
    EXPECT_EQ(BST_CHECKED, box.GetCheck());
    box.SetCheck(BST_UNCHECKED);
    EXPECT_EQ(BST_UNCHECKED, box.GetCheck());
    // Checking and unchecking each send the parent one (id, BN_CLICKED) command.
    std::vector<std::pair<int, int>> expected = {{IDC_LOOP_CHECK, 0}, {IDC_LOOP_CHECK, 0}};
    EXPECT_EQ(expected, commands);
}

TEST_F(Controls, ProgressBar)
{
    PROGRESSBAR bar;
    // Create yields a visible child of class msctls_progress32 with id 401 and a default upper
    // limit of 100.
    ASSERT_TRUE(bar.Create(dialog.hWnd, 401));
    EXPECT_EQ("msctls_progress32", std::string(bar.GetClassName()));
    EXPECT_TRUE(GetWindowLongPtrA(bar.hWnd, GWL_STYLE) & WS_VISIBLE);
    // With wParam FALSE, PBM_GETRANGE returns the upper limit.
    EXPECT_EQ(100, bar.Send(PBM_GETRANGE, FALSE));
    bar.SetRange(50);
    bar.SetPos(20);
    EXPECT_EQ(50, bar.Send(PBM_GETRANGE, FALSE));
    EXPECT_EQ(20, bar.Send(PBM_GETPOS));
}

TEST_F(Controls, PushAndRadioButtonsByStyle)
{
    // Only BS_PUSHBUTTON, BS_DEFPUSHBUTTON and BS_USERBUTTON count as push buttons, and only the
    // two radio styles as radio buttons. Every other style is neither.
    struct {
        DWORD style;
        bool push, radio;
    } styles[] = {
        {BS_PUSHBUTTON, true, false},     {BS_DEFPUSHBUTTON, true, false},  {BS_CHECKBOX, false, false},
        {BS_AUTOCHECKBOX, false, false},  {BS_RADIOBUTTON, false, true},    {BS_3STATE, false, false},
        {BS_AUTO3STATE, false, false},    {BS_GROUPBOX, false, false},      {BS_USERBUTTON, true, false},
        {BS_AUTORADIOBUTTON, false, true}, {BS_OWNERDRAW, false, false},
    };
    // Each button gets its own id from 500 upward, so none of them collide.
    int id = 500;
    for (const auto& s : styles) {
        CONTROL button;
        ASSERT_TRUE(button.Create("Button", s.style, "b", 0, 0, 20, 10, dialog.hWnd, id++));
        EXPECT_EQ(s.push, IsPushButton(button.hWnd)) << "style " << s.style;
        EXPECT_EQ(s.radio, IsRadioButton(button.hWnd)) << "style " << s.style;
    }
    // A non-button control and a null handle are both rejected.
    EXPECT_FALSE(IsPushButton(GetDlgItem(dialog.hWnd, IDC_LOOP_EDIT)));
    EXPECT_FALSE(IsPushButton(nullptr));
    EXPECT_FALSE(IsRadioButton(nullptr));
}

class Windows : public GuiTest {};

TEST_F(Windows, ClassesWithoutANameAreNumberedInOrder)
{
    WINDOW first, second;
    // Create without a class name registers a class named "AppWindow" followed by a number.
    ASSERT_TRUE(first.Create(WS_POPUP, "first", 0, 0, 50, 50, nullptr, 0));
    ASSERT_TRUE(second.Create(WS_POPUP, "second", 0, 0, 50, 50, nullptr, 0));
    std::string a(first.GetClassName()), b(second.GetClassName());
    ASSERT_EQ(0u, a.rfind("AppWindow", 0)) << a;
    ASSERT_EQ(0u, b.rfind("AppWindow", 0)) << b;
    // The number starts after the 9-character prefix. The second window's number is the first's
    // plus one, for example AppWindow4 and then AppWindow5.
    EXPECT_EQ(std::stoi(a.substr(9)) + 1, std::stoi(b.substr(9)));
    EXPECT_EQ("first", std::string(first.GetText()));
    // A window made by Create has AutoDestroy 1.
    EXPECT_EQ(1, first.AutoDestroy);
}

TEST_F(Windows, DestroysOnlyWhatItCreated)
{
    HWND created;
    {
        WINDOW window;
        ASSERT_TRUE(window.Create(WS_POPUP, "mine", 0, 0, 50, 50, nullptr, 0));
        created = window.hWnd;
        // Wrapping an existing handle gives AutoDestroy 0. The wrapper goes out of scope first
        // without destroying the window, and the creating object then destroys it.
        WINDOW wrapper(created);
        EXPECT_EQ(0, wrapper.AutoDestroy);
    }
    EXPECT_FALSE(IsWindow(created));

    DIALOG dialog(IDD_LOOP, nullptr, TestModule());
    { CONTROL wrapper(dialog.hWnd, IDC_LOOP_EDIT); }
    EXPECT_TRUE(IsWindow(GetDlgItem(dialog.hWnd, IDC_LOOP_EDIT)));
}

TEST_F(Windows, AttachTakesTheControlIdOrAsksTheObject)
{
    DIALOG dialog(IDD_LOOP, nullptr, TestModule());
    EXPECT_EQ(IDC_LOOP_EDIT, WINDOW(GetDlgItem(dialog.hWnd, IDC_LOOP_EDIT)).Id);
    // When a window is attached by handle, Id comes from GetDlgCtrlID for a control and from the
    // UM_GETID reply for a dialog.
    EXPECT_EQ(IDD_LOOP, WINDOW(dialog.hWnd).Id) << "a dialog answers UM_GETID with its template id";
    // Id -1 gives a CONTROL whose Id is the dialog's template id.
    EXPECT_EQ(IDD_LOOP, CONTROL(dialog.hWnd, -1).Id);
    EXPECT_EQ(-1, WINDOW(nullptr).Id);
    // An id the dialog does not have gives a null handle.
    EXPECT_EQ(nullptr, CONTROL(dialog.hWnd, 4711).hWnd);
}

TEST_F(Windows, ChildRectangleIsInTheParentsClientCoordinates)
{
    WINDOW parent;
    ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, "parent", 100, 80, 300, 200, nullptr, 0));
    CONTROL child;
    ASSERT_TRUE(child.Create("Static", WS_VISIBLE, "x", 15, 25, 40, 30, parent.hWnd, 7));
    // The parent sits at screen position 100,80, yet the rectangle stays 15,25 to 55,55 (15+40 and
    // 25+30) in the parent's client coordinates.
    RECT r = child.GetRect();
    EXPECT_EQ(15, r.left);
    EXPECT_EQ(25, r.top);
    EXPECT_EQ(55, r.right);
    EXPECT_EQ(55, r.bottom);
    child.MoveTo(5, 6);
    r = child.GetRect();
    EXPECT_EQ(5, r.left);
    EXPECT_EQ(40, r.right - r.left) << "-1 keeps the size";

    ASSERTLOG log;
    WINDOW none;
    RECT area;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // A WINDOW without a handle reports the work area as its rectangle. GetClientRect on it raises
    // an assertion instead.
    RECT whole = none.GetRect();
    EXPECT_TRUE(EqualRect(&area, &whole));
    none.GetClientRect();
    EXPECT_TRUE(log.Raised("this->hWnd!=HWND_DESKTOP"));
}

TEST_F(Windows, CenterOverKeepsTheWindowOnTheWorkArea)
{
    RECT area;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    WINDOW hidden, shown, window;
    ASSERT_TRUE(hidden.Create(WS_POPUP, "hidden", 0, 0, 100, 100, nullptr, 0));
    ASSERT_TRUE(shown.Create(WS_POPUP | WS_VISIBLE, "shown", 20, 30, 400, 300, nullptr, 0));
    ASSERT_TRUE(window.Create(WS_POPUP, "centred", 0, 0, 200, 100, nullptr, 0));

    // A hidden window does not count, so the window is centred on the work area. On a 1024-wide
    // area starting at 0, left is (1024-200)/2 = 412.
    window.CenterOver(hidden);
    RECT r = window.GetRect();
    EXPECT_EQ(area.left + (areaWidth - 200) / 2, r.left);
    EXPECT_EQ(area.top + (areaHeight - 100) / 2, r.top);

    window.CenterOver(shown);
    r = window.GetRect();
    // Centred over the visible window: left 20+100 = 120, top 30+100 = 130, and the size is kept.
    EXPECT_EQ(20 + (400 - 200) / 2, r.left);
    EXPECT_EQ(30 + (300 - 100) / 2, r.top);
    EXPECT_EQ(200, r.right - r.left);

    shown.MoveTo(-300, -200, 400, 300);   // off the top left: clamped to 0
    window.CenterOver(shown);
    r = window.GetRect();
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);

    shown.MoveTo(area.right - 50, area.bottom - 50, 400, 300);   // off the bottom right
    window.CenterOver(shown);
    r = window.GetRect();
    // Pushed back so that its bottom-right corner meets the work area's.
    EXPECT_EQ(area.right - 200, r.left);
    EXPECT_EQ(area.bottom - 100, r.top);

    window.MoveTo(0, 0, areaWidth + 300, areaHeight + 200);   // larger than the work area
    window.CenterOver(hidden);
    r = window.GetRect();
    // A window larger than the work area is placed at 0,0.
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);

    CONTROL child;
    ASSERT_TRUE(child.Create("Static", WS_VISIBLE, "", 0, 0, 5, 5, window.hWnd, 3));
    ASSERTLOG log;
    // Centring over one's own child raises the !is_child assertion.
    window.CenterOver(child);
    EXPECT_TRUE(log.Raised("!is_child"));
}

TEST_F(Windows, PointFontFollowsTheDisplayResolution)
{
    // A 10-point font, bold and italic.
    HFONT font = CreatePointFont("Arial", 10, true, true);
    ASSERT_NE(nullptr, font);
    LOGFONTA lf;
    ASSERT_EQ(static_cast<int>(sizeof lf), GetObjectA(font, sizeof lf, &lf));
    HDC hdc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    int dpi = GetDeviceCaps(hdc, LOGPIXELSY);
    DeleteDC(hdc);
    // A negative height selects by character height in pixels. At 96 dpi that is -MulDiv(10, 96,
    // 72) = -13.
    EXPECT_EQ(-MulDiv(10, dpi, 72), lf.lfHeight);
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
    EXPECT_TRUE(lf.lfItalic);
    EXPECT_STREQ("Arial", lf.lfFaceName);
    DeleteObject(font);
}
