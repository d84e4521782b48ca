// Data dialogs under Wine: every item's Load and Save, push-button actions,
// dependency rules and Cancel, on a real dialog worked through the UI driver.
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <string>
#include <vector>

#include "assertlog.h"
#include "datadialogs.h"
#include "guiresources.h"
#include "guitest.h"

using guitest::GuiTest;
using guitest::RunDriven;
using guitest::TestModule;
namespace ui = uidriver;

namespace {

// A null STRING reads as "<null>", so a failure message tells a null value apart from an empty
// one.
std::string Str(const STRING& s) { return s.NotNull() ? std::string(s) : std::string("<null>"); }

// A missing control only records a non-fatal failure that names the id. The test goes on with a
// null handle, and later checks fail with a clear cause.
HWND Item(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    EXPECT_NE(nullptr, item) << "control " << id;
    return item;
}

// Enabled asks the window itself.
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(Item(dialog, id)) != FALSE; }
// Shown tests only the control's own WS_VISIBLE bit, not its parents'. It therefore still answers
// on a plain DATADIALOG that was never shown.
bool Shown(HWND dialog, int id) { return (GetWindowLongPtrA(Item(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }

// The test dialog with its lists filled, as a page fills them before loading.
template <class D>
class FilledDialog : public D {
public:
    // The base constructor has already created the dialog window, because the lists are filled
    // through this->hWnd. They must be filled before any LISTITEM loads, since loading searches
    // these entries.
    FilledDialog() : D(IDD_DATA, nullptr, TestModule())
    {
        // Entries keep the order they are added in: Austria 0, Germany 1, France 2, Hungary 3. The
        // list-rule test selects by these numbers.
        LISTBOX countries(this->hWnd, IDC_COUNTRY, 1);
        for (const char* c : {"Austria", "Germany", "France", "Hungary"}) countries.AddString(c);
        LISTBOX payment(this->hWnd, IDC_PAYMENT, 0);
        for (const char* p : {"Invoice", "Credit card", "Direct debit"}) payment.AddString(p);
    }
};

// What the push-button action saw.
struct ActionCall {
    // The userData the item was built with (17 below), the dialog handle passed to the action, and
    // the text it received, already converted by Str.
    int userData;
    HWND dialog;
    std::string text;
};
std::vector<ActionCall> actionCalls;   // read only after the loop has ended
// The driving code polls this count through WaitFor while actions add to it, which is why it is
// atomic; the vector itself is never polled.
std::atomic<int> actionCount{0};

// Each call appends "!" to the text it gets and returns it. The dialog keeps that return as the
// item's working text, so two clicks on "C:\Apps" see "C:\Apps" and then "C:\Apps!", and OK saves
// "C:\Apps!!".
STRING AppendBang(int userData, HWND dialog, STRING text)
{
    actionCalls.push_back({userData, dialog, Str(text)});
    ++actionCount;
    return text || "!";
}

// An id that no control of the test dialog has.
constexpr int NoSuchControl = 999;

// A data item of another kind bound to a push button.
class PLAINITEM : public DATAITEM {
public:
    // Load and Save do nothing, so a click on the bound button tests only how the dialog reacts to
    // an item that is not a PUSHITEM.
    explicit PLAINITEM(int id) : DATAITEM(id, nullptr) {}
    void Load(HWND) override {}
    void Save(HWND) override {}
};

} // namespace

// Empty fixtures only group the tests by subject; everything they use comes from GuiTest.
class DataItems : public GuiTest {};

TEST_F(DataItems, EditShowsTheWholeValueAndLimitsTyping)
{
    STRING name("a value longer than ten"), other("x");
    FilledDialog<MODALDATADIALOG> dialog;
    // A limit of 10 applies to typing only. The 23-character value loads whole and selected, so
    // typing 16 letters replaces it and only the first 10 stay, which OK then saves. The second
    // item is never touched, so it saves "x" back.
    dialog.AddItem(new EDITITEM(IDC_NAME, &name, 10));
    dialog.AddItem(new EDITITEM(IDC_COMMENT, &other, 1024));
    int result = RunDriven(dialog, [](HWND d) {
        HWND edit = Item(d, IDC_NAME);
        EXPECT_EQ("a value longer than ten", ui::Text(edit)) << "the limit is for typing only";
        EXPECT_EQ(10, SendMessageA(edit, EM_GETLIMITTEXT, 0, 0));
        EXPECT_TRUE(GetWindowLongPtrA(edit, GWL_STYLE) & ES_AUTOHSCROLL);
        DWORD start = 0, end = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(0u, start);
        // "a value longer than ten" is 23 characters, so a selection of 0..23 covers all of it.
        EXPECT_EQ(23u, end) << "the loaded text is selected";
        EXPECT_TRUE(ui::Type(edit, "abcdefghijklmnop")) << ui::LastError();
        EXPECT_EQ("abcdefghij", ui::Text(edit));
        ui::Click(Item(d, IDOK));
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("abcdefghij", Str(name));
    EXPECT_EQ("x", Str(other));
}

TEST_F(DataItems, SpinTakesDigitsWithinItsBoundsAndKeepsTheLastPosition)
{
    STRING copies("42"), more("5");
    FilledDialog<MODALDATADIALOG> dialog;
    // An upper bound of 999 gives the edit a limit of 3 characters. The item also makes an up-down
    // control buddied to the edit.
    dialog.AddItem(new SPINITEM(IDC_COPIES, &copies, 1, 999));
    dialog.AddItem(new SPINITEM(IDC_CARD, &more, -10, 10));
    HWND spin = nullptr;
    int result = RunDriven(dialog, [&](HWND d) {
        HWND edit = Item(d, IDC_COPIES);
        // Up-down controls take ids from 65000 upward in the order the items are added, so
        // IDC_COPIES gets 65000 and IDC_CARD gets 65001.
        spin = GetDlgItem(d, 65000);
        ASSERT_NE(nullptr, spin) << "the first free id from 65000";
        EXPECT_EQ("msctls_updown32", ui::ClassOf(spin));
        EXPECT_EQ(edit, reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)));
        EXPECT_EQ(0x100000a6, GetWindowLongPtrA(spin, GWL_STYLE) & 0x100000FF);
        EXPECT_NE(nullptr, GetDlgItem(d, 65001)) << "the second spin item takes the next id";
        EXPECT_TRUE(GetWindowLongPtrA(edit, GWL_STYLE) & ES_NUMBER);
        EXPECT_EQ(3, SendMessageA(edit, EM_GETLIMITTEXT, 0, 0));
        EXPECT_EQ("42", ui::Text(edit));
        // The loaded "42" is selected, so typing replaces it. ES_NUMBER drops the "x", leaving
        // "78".
        EXPECT_TRUE(ui::Type(edit, "7x8")) << ui::LastError();
        EXPECT_EQ("78", ui::Text(edit)) << "only digits are typed";
        ui::Click(Item(d, IDOK));
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("78", Str(copies));
    EXPECT_EQ("5", Str(more));

    // An emptied field saves the up-down control's last position; a run
    // loads again without making a second up-down control.
    result = RunDriven(dialog, [](HWND d) {
        EXPECT_EQ("78", ui::Text(Item(d, IDC_COPIES)));
        // An empty edit has no number to save, so the save falls back to the up-down control.
        EXPECT_TRUE(ui::SetText(Item(d, IDC_COPIES), "")) << ui::LastError();
        EXPECT_TRUE(ui::SetText(Item(d, IDC_CARD), "-7")) << ui::LastError();
        EXPECT_EQ(nullptr, GetDlgItem(d, 65002));
        ui::Click(Item(d, IDOK));
    });
    EXPECT_EQ("78", Str(copies));
    EXPECT_EQ("-7", Str(more)) << "negative positions stay negative";
}

TEST_F(DataItems, SpinOutsideTheUpDownLimitsIsReported)
{
    STRING value("1");
    FilledDialog<DATADIALOG> dialog;
    // 40000 lies above 32767, the highest position an up-down range takes. Loading the item raises
    // the "upr<=32767" check, which ASSERTLOG collects. LoadAll is called directly, without
    // running a message loop.
    dialog.AddItem(new SPINITEM(IDC_COPIES, &value, 0, 40000));
    ASSERTLOG log;
    dialog.LoadAll();
    EXPECT_TRUE(log.Raised("upr<=32767"));
}

TEST_F(DataItems, RadioPairLoadsAndSavesItsValue)
{
    // Each RADIOITEM carries the value it stands for, 0 or 1. Loading checks the button whose
    // value equals the variable, and saving writes the value of the checked one. A "7" matches
    // neither button, so nothing is checked and the variable is saved unchanged.
    struct {
        const char* variable;
        int tick;   // 0: none
        bool justMe, everyone;
        const char* saved;
    } cases[] = {
        {"1", 0, false, true, "1"},
        {"1", IDC_JUSTME, false, true, "0"},
        {"0", IDC_EVERYONE, true, false, "1"},
        {"7", 0, false, false, "7"},   // neither checked, the value stays
    };
    // Each case gets a fresh dialog, so no check state carries over between cases.
    for (const auto& c : cases) {
        STRING mode(c.variable);
        FilledDialog<MODALDATADIALOG> dialog;
        dialog.AddItem(new RADIOITEM(IDC_JUSTME, &mode, 0));
        dialog.AddItem(new RADIOITEM(IDC_EVERYONE, &mode, 1));
        RunDriven(dialog, [&](HWND d) {
            EXPECT_EQ(c.justMe ? BST_CHECKED : BST_UNCHECKED, ui::CheckState(Item(d, IDC_JUSTME))) << c.variable;
            EXPECT_EQ(c.everyone ? BST_CHECKED : BST_UNCHECKED, ui::CheckState(Item(d, IDC_EVERYONE)))
                << c.variable;
            if (c.tick) {
                EXPECT_TRUE(ui::SetCheck(Item(d, c.tick), true)) << ui::LastError();
            }
            ui::Click(Item(d, IDOK));
        });
        EXPECT_EQ(c.saved, Str(mode)) << "variable " << c.variable << ", ticked " << c.tick;
    }
}

TEST_F(DataItems, ListSelectsTheFirstEntryBeginningWithTheValue)
{
    // Matching is by prefix and ignores case: "Ger" selects Germany, "cred" selects Credit card,
    // "HUNGARY" selects Hungary. Saving writes the full text of the selected entry, so "Ger" comes
    // back as "Germany".
    struct {
        const char* country;
        const char* payment;
        const char* shownCountry;
        const char* shownPayment;
    } cases[] = {
        {"Ger", "cred", "Germany", "Credit card"},
        {"HUNGARY", "Invoice", "Hungary", "Invoice"},
        {"Spain", "Cash", "", ""},   // no match: nothing selected, an empty text saved
    };
    for (const auto& c : cases) {
        STRING country(c.country), payment(c.payment);
        FilledDialog<MODALDATADIALOG> dialog;
        dialog.AddItem(new LISTITEM(IDC_COUNTRY, &country));
        dialog.AddItem(new LISTITEM(IDC_PAYMENT, &payment));
        RunDriven(dialog, [&](HWND d) {
            EXPECT_EQ(c.shownCountry, ui::SelectedText(Item(d, IDC_COUNTRY))) << c.country;
            EXPECT_EQ(c.shownPayment, ui::SelectedText(Item(d, IDC_PAYMENT))) << c.payment;
            ui::Click(Item(d, IDOK));
        });
        EXPECT_EQ(c.shownCountry, Str(country));
        EXPECT_EQ(c.shownPayment, Str(payment));
    }

    // A selection made by the user replaces the loaded one when OK saves.
    STRING country("Austria");
    FilledDialog<MODALDATADIALOG> dialog;
    dialog.AddItem(new LISTITEM(IDC_COUNTRY, &country));
    RunDriven(dialog, [](HWND d) {
        EXPECT_TRUE(ui::Select(Item(d, IDC_COUNTRY), "France")) << ui::LastError();
        ui::Click(Item(d, IDOK));
    });
    EXPECT_EQ("France", Str(country));
}

TEST_F(DataItems, PushButtonActionWorksOnACopyUntilSaved)
{
    STRING folder("C:\\Apps");
    actionCalls.clear();
    actionCount = 0;
    FilledDialog<MODALDATADIALOG> dialog;
    // The item is built with userData 17. The action works on a working copy, and the bound
    // variable changes only when OK saves.
    dialog.AddItem(new PUSHITEM(IDC_BROWSE, &folder, AppendBang, 17));
    int result = RunDriven(dialog, [&](HWND d) {
        HWND browse = Item(d, IDC_BROWSE);
        EXPECT_TRUE(ui::Click(browse));
        EXPECT_TRUE(ui::Click(browse));
        EXPECT_TRUE(ui::WaitFor([] { return actionCount == 2; }, "two actions"));
        // The pause gives the dialog time to handle anything the clicks queued before the test
        // checks that it is still up.
        Sleep(100);
        EXPECT_TRUE(ui::IsVisible(d)) << "an action does not end the dialog";
        EXPECT_EQ("C:\\Apps", Str(folder)) << "the variable waits for the save";
        ui::Click(Item(d, IDOK));
    });
    EXPECT_EQ(IDOK, result);
    ASSERT_EQ(2u, actionCalls.size());
    EXPECT_EQ(17, actionCalls[0].userData);
    // dialog.hWnd still holds the handle after the run, so it can be compared with the one the
    // action received.
    EXPECT_EQ(dialog.hWnd, actionCalls[0].dialog);
    EXPECT_EQ("C:\\Apps", actionCalls[0].text);
    EXPECT_EQ("C:\\Apps!", actionCalls[1].text);
    EXPECT_EQ("C:\\Apps!!", Str(folder));
}

TEST_F(DataItems, PushButtonBoundToAnotherKindIsReported)
{
    FilledDialog<DATADIALOG> dialog;
    dialog.AddItem(new PLAINITEM(IDC_BROWSE));
    ASSERTLOG log;
    // The click is sent straight to the never-shown DATADIALOG's window procedure. The handler
    // checks the item's tag before using it as a push item, and that check raises the expected
    // text.
    SendMessageA(dialog.hWnd, WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog.hWnd, IDC_BROWSE)));
    EXPECT_TRUE(log.Raised("this->Magic==0x50555348"));
}

TEST_F(DataItems, MissingControlsAreReported)
{
    STRING value("x");
    // IDD_SECOND lacks these controls, so each item's Load raises its own check. The edit's report
    // also carries extra information, expected here as 301.
    DATADIALOG dialog(IDD_SECOND, nullptr, TestModule());
    dialog.AddItem(new EDITITEM(IDC_NAME, &value, 10));
    dialog.AddItem(new RADIOITEM(IDC_JUSTME, &value, 1));
    dialog.AddItem(new LISTITEM(IDC_COUNTRY, &value));
    ASSERTLOG log;
    dialog.LoadAll();
    EXPECT_TRUE(log.Raised("e.Hwnd()"));
    EXPECT_NE(std::string::npos, log.Text().find("Add. Info: 301"));
    EXPECT_TRUE(log.Raised("radio.Hwnd()"));
    EXPECT_TRUE(log.Raised("lb.Hwnd()"));
}

class DataDialog : public GuiTest {};

TEST_F(DataDialog, CancelLeavesEveryVariableUnchanged)
{
    struct {
        const char* how;
        std::function<void(HWND)> close;
        int result;
        bool saved;
    } cases[] = {
        {"Cancel", [](HWND d) { ui::Click(Item(d, IDCANCEL)); }, 0, false},
        {"Escape", [](HWND d) { ui::PressEscape(d); }, 0, false},
        {"OK", [](HWND d) { ui::Click(Item(d, IDOK)); }, IDOK, true},
        {"close box", [](HWND d) { ui::CloseWindow(d); }, 2, true},
    };
    for (const auto& c : cases) {
        STRING name("old"), copies("3"), mode("0"), country("Austria");
        FilledDialog<MODALDATADIALOG> dialog;
        dialog.AddItem(new EDITITEM(IDC_NAME, &name, 50));
        dialog.AddItem(new SPINITEM(IDC_COPIES, &copies, 1, 99));
        dialog.AddItem(new RADIOITEM(IDC_JUSTME, &mode, 0));
        dialog.AddItem(new RADIOITEM(IDC_EVERYONE, &mode, 1));
        dialog.AddItem(new LISTITEM(IDC_COUNTRY, &country));
        int result = RunDriven(dialog, [&](HWND d) {
            EXPECT_TRUE(ui::Type(Item(d, IDC_NAME), "new")) << ui::LastError();
            // The loaded "3" is selected, so typing makes the field "12".
            EXPECT_TRUE(ui::Type(Item(d, IDC_COPIES), "12")) << ui::LastError();
            EXPECT_TRUE(ui::SetCheck(Item(d, IDC_EVERYONE), true)) << ui::LastError();
            EXPECT_TRUE(ui::Select(Item(d, IDC_COUNTRY), "Hungary")) << ui::LastError();
            c.close(d);
        });
        EXPECT_EQ(c.result, result) << c.how;
        if (c.saved) {
            // After a save, mode is "1" because Everyone was checked, and the country is the entry
            // the user selected.
            EXPECT_EQ("new|12|1|Hungary", Str(name) + "|" + Str(copies) + "|" + Str(mode) + "|" + Str(country))
                << c.how;
        } else {
            EXPECT_EQ("old|3|0|Austria", Str(name) + "|" + Str(copies) + "|" + Str(mode) + "|" + Str(country))
                << c.how;
        }
    }
}

TEST_F(DataDialog, ModalDialogSavesAgainAfterACancelledRun)
{
    STRING name("old");
    FilledDialog<MODALDATADIALOG> dialog;
    dialog.AddItem(new EDITITEM(IDC_NAME, &name, 50));
    // The second run expects "old" again. This shows that Cancel leaves the variable alone and
    // that every run loads from the variable, not from what was typed last time.
    RunDriven(dialog, [](HWND d) {
        ui::Type(Item(d, IDC_NAME), "first");
        ui::Click(Item(d, IDCANCEL));
    });
    EXPECT_EQ("old", Str(name));
    RunDriven(dialog, [](HWND d) {
        EXPECT_EQ("old", ui::Text(Item(d, IDC_NAME))) << "each run loads afresh";
        ui::Type(Item(d, IDC_NAME), "second");
        ui::Click(Item(d, IDOK));
    });
    EXPECT_EQ("second", Str(name));
}

TEST_F(DataDialog, PlainDialogLeavesLoadingAndSavingToItsOwner)
{
    STRING name("value");
    FilledDialog<DATADIALOG> dialog;
    dialog.AddItem(new EDITITEM(IDC_NAME, &name, 50));
    // A plain dialog does not load when run, so the edit starts empty even though the variable
    // holds "value".
    RunDriven(dialog, [](HWND d) {
        EXPECT_EQ("", ui::Text(Item(d, IDC_NAME)));
        ui::Type(Item(d, IDC_NAME), "typed");
        ui::Click(Item(d, IDCANCEL));
    });
    EXPECT_EQ("value", Str(name));
    // SaveAll returns how many items it saved. After Discard the next SaveAll saves none, while
    // LoadAll still loads the one item.
    EXPECT_EQ(1, dialog.SaveAll()) << "a plain dialog does not discard on Cancel";
    EXPECT_EQ("typed", Str(name));
    dialog.Discard();
    EXPECT_EQ(0, dialog.SaveAll());
    EXPECT_EQ(1, dialog.LoadAll());
}

TEST_F(DataDialog, TablesHoldSixtyFourItemsAndRules)
{
    STRING value("x");
    FilledDialog<DATADIALOG> dialog;
    // 64 items and 64 rules fill both tables. A 65th add returns false and raises each table's
    // bound check, and the counts stay at 64.
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(dialog.AddItem(new EDITITEM(IDC_NAME, &value, 10)));
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(dialog.AddDependency(IDC_SEND, IDC_COMMENT, DEPEND_EMPTY));
    ASSERTLOG log;
    EXPECT_FALSE(dialog.AddItem(new EDITITEM(IDC_NAME, &value, 10)));
    EXPECT_FALSE(dialog.AddDependency(IDC_SEND, IDC_COMMENT, DEPEND_EMPTY));
    EXPECT_TRUE(log.Raised("this->Howmany < this->Max"));
    EXPECT_TRUE(log.Raised("this->DisableItemCount<ARRAYMAX(this->DisableItems)"));
    EXPECT_EQ(64, dialog.Howmany);
    EXPECT_EQ(64, dialog.DisableItemCount);
}

class Rules : public GuiTest {};

TEST_F(Rules, SendButtonWaitsForTheFirstTypedCharacter)
{
    STRING comment;
    FilledDialog<MODALDATADIALOG> dialog;
    dialog.AddItem(new EDITITEM(IDC_COMMENT, &comment, 200));
    // A rule disables its target while its condition holds. Here Send is off while the comment is
    // empty.
    dialog.AddDependency(IDC_SEND, IDC_COMMENT, DEPEND_EMPTY);
    RunDriven(dialog, [](HWND d) {
        HWND send = Item(d, IDC_SEND);
        EXPECT_FALSE(ui::IsEnabled(send)) << "loading the empty field applies the rule";
        // Clicking a disabled control fails, and the driver's error text says why.
        EXPECT_FALSE(ui::Click(send));
        EXPECT_NE(std::string::npos, ui::LastError().find("disabled")) << ui::LastError();
        EXPECT_TRUE(ui::Type(Item(d, IDC_COMMENT), "H"));
        EXPECT_TRUE(ui::WaitForEnabled(send, true)) << ui::LastError();
        // Emptying the field makes the rule hold again, so Send turns off.
        EXPECT_TRUE(ui::SetText(Item(d, IDC_COMMENT), ""));
        EXPECT_TRUE(ui::WaitForEnabled(send, false)) << ui::LastError();
        ui::Click(Item(d, IDOK));
    });
}

TEST_F(Rules, TwoRulesOnOneControlBothMustBeClear)
{
    FilledDialog<DATADIALOG> dialog;
    dialog.AddDependency(IDC_SEND, IDC_COMMENT, DEPEND_EMPTY);
    dialog.AddDependency(IDC_SEND, IDC_SENDCOMMENT, DEPEND_UNCHECKED);
    HWND d = dialog.hWnd;
    struct {
        const char* comment;
        int check;
        bool enabled;
    } cases[] = {{"", BST_UNCHECKED, false}, {"text", BST_UNCHECKED, false}, {"", BST_CHECKED, false},
                 {"text", BST_CHECKED, true},  {"", BST_CHECKED, false}};
    for (const auto& c : cases) {
        // Each change notifies the dialog as the user's would.
        SetWindowTextA(Item(d, IDC_COMMENT), c.comment);
        CHECKBOX(d, IDC_SENDCOMMENT).SetCheck(c.check);
        EXPECT_EQ(c.enabled, Enabled(d, IDC_SEND)) << "comment \"" << c.comment << "\", check " << c.check;
        // Setting the text after the check sends the notifications in reverse order, and the
        // result must be the same.
        SetWindowTextA(Item(d, IDC_COMMENT), c.comment);   // the other order of events
        EXPECT_EQ(c.enabled, Enabled(d, IDC_SEND)) << "comment \"" << c.comment << "\", check " << c.check;
    }
}

TEST_F(Rules, HideBitAndControlGroupsShowAndHide)
{
    STRING payment("Invoice");
    FilledDialog<MODALDATADIALOG> dialog;
    dialog.AddItem(new LISTITEM(IDC_PAYMENT, &payment));
    // DEPEND_HIDE hides instead of disabling, and the comparison ignores case, so "invoice" holds
    // for "Invoice". The label's rule holds while "Credit card" is not selected, so the label
    // starts disabled but shown.
    dialog.AddDependency(IDC_CARD, IDC_PAYMENT, DEPEND_EQUAL | DEPEND_HIDE, "invoice");
    dialog.AddDependency(IDC_CARDLABEL, IDC_PAYMENT, DEPEND_NOTEQUAL, "Credit card");
    dialog.AddDependency(IDC_CARDGROUP, IDC_PAYMENT, DEPEND_EQUAL, "Invoice");   // WS_EX_CONTROLPARENT
    RunDriven(dialog, [](HWND d) {
        EXPECT_FALSE(Shown(d, IDC_CARD));
        EXPECT_FALSE(Shown(d, IDC_CARDGROUP)) << "a control group is hidden, not disabled";
        EXPECT_TRUE(Enabled(d, IDC_CARDGROUP));
        EXPECT_FALSE(Enabled(d, IDC_CARDLABEL));
        EXPECT_TRUE(Shown(d, IDC_CARDLABEL));
        EXPECT_TRUE(ui::Select(Item(d, IDC_PAYMENT), "Credit card")) << ui::LastError();
        EXPECT_TRUE(ui::WaitForVisible(Item(d, IDC_CARD), true)) << ui::LastError();
        // Once Credit card is selected, none of the three conditions holds, so the card, group and
        // label all show and are enabled again.
        EXPECT_TRUE(Shown(d, IDC_CARDGROUP));
        EXPECT_TRUE(Enabled(d, IDC_CARDLABEL));
        EXPECT_TRUE(Enabled(d, IDC_CARD));
        ui::Click(Item(d, IDOK));
    });
    EXPECT_EQ("Credit card", Str(payment));
}

TEST_F(Rules, AnyRadioClickReevaluatesRulesOnRadioButtons)
{
    STRING mode("1");
    FilledDialog<MODALDATADIALOG> dialog;
    dialog.AddItem(new RADIOITEM(IDC_JUSTME, &mode, 0));
    dialog.AddItem(new RADIOITEM(IDC_EVERYONE, &mode, 1));
    // With Everyone checked, Name starts disabled.
    dialog.AddDependency(IDC_NAME, IDC_EVERYONE, DEPEND_CHECKED);
    RunDriven(dialog, [](HWND d) {
        EXPECT_FALSE(Enabled(d, IDC_NAME));
        // Only the clicked button notifies; the rule watches the other one.
        EXPECT_TRUE(ui::SetCheck(Item(d, IDC_JUSTME), true)) << ui::LastError();
        EXPECT_TRUE(ui::WaitForEnabled(Item(d, IDC_NAME), true)) << ui::LastError();
        EXPECT_TRUE(ui::SetCheck(Item(d, IDC_EVERYONE), true)) << ui::LastError();
        EXPECT_TRUE(ui::WaitForEnabled(Item(d, IDC_NAME), false)) << ui::LastError();
        ui::Click(Item(d, IDOK));
    });
}

TEST_F(Rules, EditConditionsOnTextAndFiles)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The folder holds one file, and absent.txt is never created, so the path tests have a file, a
    // directory and a missing path.
    std::string dir = std::string(temp) + "ddrules";
    std::string file = dir + "\\present.txt";
    CreateDirectoryA(dir.c_str(), nullptr);
    CloseHandle(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    std::string missing = dir + "\\absent.txt";

    struct {
        int code;
        std::string text;
        bool holds;
    } cases[] = {
        {DEPEND_NOTEMPTY, "x", true}, {DEPEND_NOTEMPTY, "", false},  {DEPEND_EMPTY, "", true},
        {DEPEND_EMPTY, "x", false},   {DEPEND_EQUAL, "YES", true},   {DEPEND_EQUAL, "yes!", false},
        {DEPEND_NOTEQUAL, "yes", false}, {DEPEND_NOTEQUAL, "no", true},
        {DEPEND_EXISTS, file, true},  {DEPEND_EXISTS, dir, true},    {DEPEND_EXISTS, missing, false},
        {DEPEND_NOTEXISTS, missing, true}, {DEPEND_NOTEXISTS, file, false},
        {DEPEND_ISDIR, dir, true},    {DEPEND_ISDIR, file, false},   {DEPEND_ISDIR, missing, false},
        {DEPEND_NOTDIR, file, true},  {DEPEND_NOTDIR, dir, false},
    };
    FilledDialog<DATADIALOG> dialog;
    for (const auto& c : cases) {
        // Setting the count to 0 drops the previous case's rule, so the next AddDependency puts
        // the only rule in slot 0.
        dialog.DisableItemCount = 0;   // one rule at a time
        dialog.AddDependency(IDC_BROWSE, IDC_NAME, c.code, "yes");
        SetWindowTextA(Item(dialog.hWnd, IDC_NAME), c.text.c_str());
        // A holding condition disables IDC_BROWSE, so enabled must be the opposite of holds.
        EXPECT_EQ(!c.holds, Enabled(dialog.hWnd, IDC_BROWSE)) << "code " << c.code << " on \"" << c.text << "\"";
    }
    // The file is removed before the folder, because RemoveDirectoryA needs the folder empty.
    DeleteFileA(file.c_str());
    RemoveDirectoryA(dir.c_str());
}

TEST_F(Rules, ListConditionsCompareTheSelectedText)
{
    FilledDialog<DATADIALOG> dialog;
    HWND d = dialog.hWnd;
    // Selecting index 1 (Germany) equals "germany" ignoring case, so the rule does not hold and
    // the button stays enabled. Index 2 (France) makes it hold and disables the button.
    dialog.AddDependency(IDC_BROWSE, IDC_COUNTRY, DEPEND_NOTEQUAL, "germany");
    LISTBOX countries(d, IDC_COUNTRY, 1);
    countries.SetSelection(1, true);
    EXPECT_TRUE(Enabled(d, IDC_BROWSE));
    countries.SetSelection(2, true);
    EXPECT_FALSE(Enabled(d, IDC_BROWSE));
    // Clearing the selection reads as an empty text, which is also not "germany", so the button
    // stays disabled.
    countries.SetSelection(-1, false);
    EXPECT_FALSE(Enabled(d, IDC_BROWSE)) << "nothing selected reads as an empty text";
}

TEST_F(Rules, UnlistedConditionIsReportedAndDoesNotHold)
{
    FilledDialog<DATADIALOG> dialog;
    HWND d = dialog.hWnd;
    // None of these three rules can hold, so none of them may disable its target.
    dialog.AddDependency(IDC_NAME, IDC_SENDCOMMENT, DEPEND_EXISTS);   // not for check boxes
    dialog.AddDependency(IDC_COMMENT, NoSuchControl, DEPEND_EMPTY);
    dialog.AddDependency(IDC_CARD, IDOK, DEPEND_CHECKED);            // push buttons: never
    ASSERTLOG log;
    CHECKBOX(d, IDC_SENDCOMMENT).SetCheck(BST_CHECKED);
    // The check box's click evaluates EXISTS on a check box, which raises one failed check and
    // leaves Name enabled.
    EXPECT_EQ(1, log.Count("FALSE"));
    EXPECT_TRUE(Enabled(d, IDC_NAME));
    // A command from an id with no control raises the check on the watched control's handle.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(NoSuchControl, 0), 0);
    EXPECT_TRUE(log.Raised("(HWND)cdepend"));
    // The card is disabled first, so seeing it enabled after the direct evaluation shows that
    // CHECKED on a push button did not hold. The count staying at 1 shows it raised nothing.
    EnableWindow(Item(d, IDC_CARD), FALSE);
    dialog.EvaluateRules(IDOK, nullptr);
    EXPECT_TRUE(Enabled(d, IDC_CARD));
    EXPECT_EQ(1, log.Count("FALSE"));
}
