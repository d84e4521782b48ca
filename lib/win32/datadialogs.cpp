// datadialogs: data items, dependency rules and the data dialogs. See
// datadialogs.h.
#include "datadialogs.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

#include "osysfile.h"
#include "torvo.h"

namespace {

// Holds a control id as decimal text, for the information of a failed check; 16 characters hold
// any int with its sign and terminator.
struct IdText {
    char text[16];
    explicit IdText(int id) { std::snprintf(text, sizeof text, "%d", id); }
};

// Compares case-insensitively, so "Listbox" and "LISTBOX" both match; a class name longer than 31
// characters is cut before comparing and so never matches a full name.
bool ClassIs(HWND window, const char* name)
{
    char cls[32];
    return GetClassNameA(window, cls, sizeof cls) > 0 && lstrcmpiA(cls, name) == 0;
}

// Adds bits to the window's style and keeps the ones it already has.
void AddStyle(HWND window, LONG_PTR bits)
{
    SetWindowLongPtrA(window, GWL_STYLE, GetWindowLongPtrA(window, GWL_STYLE) | bits);
}

} // namespace

// --- data items --------------------------------------------------------------

const char* DATAITEM::Text() const
{
    // An item bound to no variable reads as empty text, so its Number() is 0.
    return Variable ? Variable->Text() : "";
}

int DATAITEM::Number() const { return std::atoi(Text()); }

void EDITITEM::Load(HWND dialog)
{
    CONTROL e(dialog, Id);
    // A missing control is reported with its id as the information, and the load is then skipped.
    VERIFY_INFO(e.Hwnd(), IdText(Id).text);
    if (!e.Hwnd()) return;
    // Auto-scroll lets a text wider than the control be typed and shown.
    AddStyle(e.hWnd, ES_AUTOHSCROLL);
    // The limit applies to typing only; the loaded text is shown whole.
    e.Send(EM_LIMITTEXT, static_cast<WPARAM>(MaxLength));
    e.SetText(Text());
    // Selects the whole text, so typing replaces it.
    e.Send(EM_SETSEL, 0, -1);
}

void EDITITEM::Save(HWND dialog)
{
    CONTROL e(dialog, Id);
    VERIFY_INFO(e.Hwnd(), IdText(Id).text);
    // Without a control or a variable nothing is stored and the variable keeps its value.
    if (!e.Hwnd() || !Variable) return;
    *Variable = e.GetText();
}

SPINITEM::~SPINITEM()
{
    if (Spin) {
        // Detaches the edit from the spin control before the control object is deleted.
        Spin->Send(UDM_SETBUDDY, 0);
        delete Spin;
    }
}

void SPINITEM::Load(HWND dialog)
{
    CONTROL e(dialog, Id);
    VERIFY_INFO(e.Hwnd(), IdText(Id).text);
    if (!e.Hwnd()) return;
    if (!Spin) {
        // Looks for the first id from 65000 to 65499 not yet used in this dialog; when all 500 are
        // taken, the check fails and no spin control is made.
        int IdSpin = 65000;
        while (IdSpin < 65500 && GetDlgItem(dialog, IdSpin)) ++IdSpin;
        VERIFY(IdSpin<65500);
        if (IdSpin >= 65500) return;
        // The spin control is created once and kept; later loads only set its range and position
        // again. It is made with no size because UDS_ALIGNRIGHT places it at the right edge of its
        // buddy once the buddy is set.
        Spin = new CONTROL;
        DWORD style = WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
        if (!Spin->Create(UPDOWN_CLASSA, style, "", 0, 0, 0, 0, dialog, IdSpin)) {
            delete Spin;
            Spin = nullptr;
            return;
        }
        Spin->Send(UDM_SETBUDDY, reinterpret_cast<WPARAM>(e.hWnd));
        // Only digits can then be typed into the edit.
        AddStyle(e.hWnd, ES_NUMBER);
    }
    // With UDS_SETBUDDYINT the position also becomes the edit's text.
    Spin->SetSpinRange(Lower, Upper);
    Spin->SetSpinPos(Number());
}

void SPINITEM::Save(HWND)
{
    if (!Spin || !Variable) return;
    // The high word only flags an edit text that is not a number; the low word
    // is then the last good position. Bounds may be negative, so it is signed.
    short position = static_cast<short>(LOWORD(Spin->GetSpinPos()));
    // Example: a position of -5 comes back with a low word of 0xFFFB, which the cast to short
    // turns back into -5.
    Variable->Format("%d", position);
}

void RADIOITEM::Load(HWND dialog)
{
    RADIOBUTTON radio(dialog, Id);
    VERIFY(radio.Hwnd());
    if (!radio.Hwnd()) return;
    // Several radio items can share one variable, each with its own Value; the button whose Value
    // equals the variable's number is checked.
    radio.SetCheck(Number() == Value ? BST_CHECKED : BST_UNCHECKED);
}

void RADIOITEM::Save(HWND dialog)
{
    RADIOBUTTON radio(dialog, Id);
    // Only the checked button writes its Value, so the unchecked ones in the group leave the
    // variable alone.
    if (radio.Hwnd() && Variable && radio.GetCheck() == BST_CHECKED) Variable->Format("%d", Value);
}

void LISTITEM::Load(HWND dialog)
{
    // The third argument is true only when the control's class is a list box.
    LISTBOX lb(dialog, Id, ClassIs(GetDlgItem(dialog, Id), "Listbox"));
    VERIFY(lb.Hwnd());
    if (!lb.Hwnd()) return;
    int index = lb.FindString(Text());
    // Nothing matching: no selection (deselecting, not selecting all, in a
    // multiple-selection list).
    lb.SetSelection(index, index >= 0);
}

void LISTITEM::Save(HWND dialog)
{
    LISTBOX lb(dialog, Id, ClassIs(GetDlgItem(dialog, Id), "Listbox"));
    VERIFY(lb.Hwnd());
    if (!lb.Hwnd() || !Variable) return;
    *Variable = lb.GetItemText(lb.GetSelection(0));
}

void PUSHITEM::Load(HWND dialog)
{
    // The action edits the working copy, never the variable itself. Save writes the copy back, so
    // a discarded dialog leaves the variable as it was.
    Dialog = dialog;
    Working = Variable ? *Variable : STRING();
}

void PUSHITEM::Save(HWND)
{
    if (Variable) *Variable = Working;
}

void PUSHITEM::Run()
{
    VERIFY(this->Magic==0x50555348);
    // An item whose Magic differs from MAGIC is reported and not run; an item with no action does
    // nothing.
    if (Magic != MAGIC || !Action) return;
    Working = Action(UserData, Dialog, Working);
}

// --- DATADIALOG --------------------------------------------------------------

DATADIALOG::DATADIALOG(int templateId, HWND parent, HINSTANCE module)
    : DIALOG(templateId, parent, module), Max(MAXITEMS), Howmany(0), Items(new DATAITEM*[MAXITEMS]()),
      DisableItems(), DisableItemCount(0), SaveFlag(1)
{
}

DATADIALOG::~DATADIALOG()
{
    // The dialog owns its items and deletes them in reverse order of adding.
    for (int i = Howmany - 1; i >= 0; --i) delete Items[i];
    Howmany = 0;
    delete[] Items;
    Items = nullptr;
    for (int i = 0; i < DisableItemCount; ++i) DisableItems[i].Compare = STRING();
    DisableItemCount = 0;
    // Destroyed here, while this is still a DATADIALOG with nothing left to
    // evaluate, rather than in the base destructor.
    if (hWnd) DestroyWindow(hWnd);
    hWnd = nullptr;
}

bool DATADIALOG::AddItem(DATAITEM* item)
{
    VERIFY(this->Howmany < this->Max);
    if (Howmany >= Max) {
        // The item is deleted and false returned when all Max slots are taken.
        delete item;   // ownership was passed; there is no slot for it
        return false;
    }
    Items[Howmany++] = item;
    return true;
}

bool DATADIALOG::AddDependency(int dependentId, int sourceId, int condition, const char* compare)
{
    // Both the dependent control and the source control are looked up in this dialog's own window.
    return AddDependency(hWnd, dependentId, hWnd, sourceId, condition, compare);
}

bool DATADIALOG::AddDependency(HWND dependentWindow, int dependentId, HWND sourceWindow, int sourceId,
                               int condition, const char* compare)
{
    VERIFY(this->DisableItemCount<ARRAYMAX(this->DisableItems));
    if (DisableItemCount >= ARRAYMAX(DisableItems)) return false;
    DISABLEITEM& rule = DisableItems[DisableItemCount++];
    rule.DependentWindow = dependentWindow;
    rule.DependentId = dependentId;
    rule.SourceWindow = sourceWindow;
    rule.SourceId = sourceId;
    rule.Condition = condition;
    // A null compare text is stored as an empty text.
    rule.Compare = compare ? compare : "";
    return true;
}

int DATADIALOG::LoadAll()
{
    for (int i = 0; i < Howmany; ++i) Items[i]->Load(hWnd);
    return Howmany;
}

int DATADIALOG::SaveAll()
{
    // After Discard no variable is written and 0 is returned.
    if (!SaveFlag) return 0;
    for (int i = 0; i < Howmany; ++i) Items[i]->Save(hWnd);
    return Howmany;
}

void DATADIALOG::Discard() { SaveFlag = 0; }

bool DATADIALOG::RuleHolds(const DISABLEITEM& rule)
{
    // The source control is found again on each call. A missing source is reported and counts as
    // not holding.
    HWND cdepend = GetDlgItem(rule.SourceWindow, rule.SourceId);
    VERIFY((HWND)cdepend);
    if (!cdepend) return false;
    int code = rule.Condition & DEPEND_CODEMASK;
    if (ClassIs(cdepend, "BUTTON")) {
        // Push buttons have no check state, so no rule on them ever holds.
        if (IsPushButton(cdepend)) return false;
        bool checked = SendMessageA(cdepend, BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (code == DEPEND_CHECKED) return checked;
        if (code == DEPEND_UNCHECKED) return !checked;
    } else if (ClassIs(cdepend, "COMBOBOX") || ClassIs(cdepend, "LISTBOX")) {
        LISTBOX lb(rule.SourceWindow, rule.SourceId, ClassIs(cdepend, "LISTBOX"));
        // The text compared is the one LISTBOX returns for index -1.
        STRING selected = lb.GetItemText(-1);
        if (code == DEPEND_EQUAL) return selected == rule.Compare;
        if (code == DEPEND_NOTEQUAL) return selected != rule.Compare;
    } else if (ClassIs(cdepend, "EDIT")) {
        STRING text = WINDOW(cdepend).GetText();
        switch (code) {
        case DEPEND_NOTEMPTY: return text.Length() > 0;
        case DEPEND_EMPTY: return text.Length() == 0;
        case DEPEND_EQUAL: return text == rule.Compare;
        case DEPEND_NOTEQUAL: return text != rule.Compare;
        case DEPEND_EXISTS: return FILENAME(text).Exists();
        case DEPEND_NOTEXISTS: return !FILENAME(text).Exists();
        case DEPEND_ISDIR: return FILENAME(text).IsDirectory();
        case DEPEND_NOTDIR: return !FILENAME(text).IsDirectory();
        default: break;
        }
    } else {
        return false;   // push buttons, static texts: never
    }
    // A condition that does not fit the source control's class ends here, for example
    // DEPEND_EXISTS on a check box: it is reported and counts as not holding.
    char info[64];
    std::snprintf(info, sizeof info, "condition %d on control %d", code, rule.SourceId);
    VERIFY_INFO(FALSE, info);
    return false;
}

void DATADIALOG::EvaluateRules(int id, HWND control)
{
    // Clicking one radio button unchecks the others of its group without a notice from them. So
    // after any radio change, every rule whose source is a radio button is evaluated again.
    bool fromRadio = IsRadioButton(control);
    for (int i = 0; i < DisableItemCount; ++i) {
        const DISABLEITEM& rule = DisableItems[i];
        bool triggered = (rule.SourceWindow == hWnd && rule.SourceId == id) ||
                         (fromRadio && IsRadioButton(GetDlgItem(rule.SourceWindow, rule.SourceId)));
        if (!triggered) continue;
        // A control stays off while any of its rules holds.
        bool holds = RuleHolds(rule);
        // Example: two rules name control 12; the changed source's rule does not hold but the
        // other does, so control 12 stays disabled.
        for (int j = 0; j < DisableItemCount && !holds; ++j) {
            const DISABLEITEM& other = DisableItems[j];
            if (j != i && other.DependentWindow == rule.DependentWindow && other.DependentId == rule.DependentId)
                holds = RuleHolds(other);
        }
        HWND dependent = GetDlgItem(rule.DependentWindow, rule.DependentId);
        if (!dependent) continue;
        // A container of controls (extended style WS_EX_CONTROLPARENT) is hidden and shown rather
        // than disabled, as is any control whose rule has DEPEND_HIDE.
        bool group = (GetWindowLongPtrA(dependent, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0;
        if (group || (rule.Condition & DEPEND_HIDE))
            ShowWindow(dependent, holds ? SW_HIDE : SW_SHOW);
        else
            EnableWindow(dependent, holds ? FALSE : TRUE);
    }
}

DATAITEM* DATADIALOG::FindItem(int id) const
{
    // Returns the first item added with this id; null when there is none.
    for (int i = 0; i < Howmany; ++i)
        if (Items[i]->Id == id) return Items[i];
    return nullptr;
}

void DATADIALOG::RunPushItem(DATAITEM* item)
{
    // A push button bound to an item that is not a PUSHITEM gets the same report as a push item
    // with a wrong magic word, with the control id as the information.
    if (auto* push = dynamic_cast<PUSHITEM*>(item))
        push->Run();
    else   // the same report as a push item whose magic word is wrong
        AssertHandler(0, "this->Magic==0x50555348", __FILE__, __LINE__, IdText(item->Id).text, 0);
}

INT_PTR DATADIALOG::DialogHandler(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND) return DIALOG::DialogHandler(message, wParam, lParam);
    int id = LOWORD(wParam);
    int code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    // Codes 0, EN_CHANGE and 1 (LBN_SELCHANGE, CBN_SELCHANGE) can change a rule.
    if (code != 0 && code != EN_CHANGE && code != 1) return DIALOG::DialogHandler(message, wParam, lParam);
    if (code == 0 && IsPushButton(control)) {
        // IDHELP is never looked up among the items, so Help always reaches the base handler.
        DATAITEM* item = id != IDHELP ? FindItem(id) : nullptr;
        if (item) {
            RunPushItem(item);   // the dialog goes on
            // The click is consumed here, so the base handler never sees it and the dialog stays
            // open.
            return 1;
        }
        return DIALOG::DialogHandler(message, wParam, lParam);
    }
    EvaluateRules(id, control);
    return DIALOG::DialogHandler(message, wParam, lParam);
}

// --- MODALDATADIALOG ---------------------------------------------------------

MODALDATADIALOG::~MODALDATADIALOG() {}

INT_PTR MODALDATADIALOG::DialogHandler(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Discards before the base handler ends the dialog, so Run's SaveAll writes nothing after
    // Cancel.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == 0 &&
        IsPushButton(reinterpret_cast<HWND>(lParam)))
        Discard();
    return DATADIALOG::DialogHandler(message, wParam, lParam);
}

int MODALDATADIALOG::Run()
{
    // Resets a Discard from an earlier run, so every run starts out saving.
    SaveFlag = 1;
    LoadAll();
    int result = DIALOG::Run();
    // The values are saved after the modal loop ends, whatever result it returns; after Cancel,
    // Discard has made this write nothing.
    SaveAll();
    return result;
}
