// wincontrols: CONTROL, the list and combo box wrapper and PROGRESSBAR. See
// wincontrols.h.
#include "wincontrols.h"

#include <commctrl.h>

#include <mutex>

#include "torvo.h"

// Registers the up-down, progress and standard control classes once per process. std::call_once
// makes concurrent first calls wait rather than register twice. CONTROL::Create calls this before
// creating its window.
void InitControlClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
    });
}

// --- CONTROL -----------------------------------------------------------------

CONTROL::CONTROL() {}

// An id of -1 wraps parent itself instead of one of its children.
CONTROL::CONTROL(HWND parent, int id) { Attach(parent, id); }

CONTROL::~CONTROL() {}

// WS_CHILD is always added, and the id is passed as the child's menu handle so that GetDlgCtrlID
// later returns it. AutoDestroy makes the WINDOW destructor destroy the control together with the
// object.
bool CONTROL::Create(const char* className, DWORD style, const char* text, int x, int y, int width, int height,
                     HWND parent, int id, DWORD exStyle)
{
    LogLine("CONTROL::CONTROL %08x, %d, %s, %s, %x, %x\n",
            static_cast<unsigned>(reinterpret_cast<UINT_PTR>(parent)), id, className ? className : "<NULL>",
            text ? text : "<NULL>", static_cast<unsigned>(style), static_cast<unsigned>(exStyle));
    LogLine("CONTROL::CONTROL %d\n", IsWindow(parent) ? 1 : 0);
    InitControlClasses();
    Id = id;
    Hook = nullptr;
    hWnd = CreateWindowExA(exStyle, className, text, style | WS_CHILD, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    VERIFY(this->hWnd);
    AutoDestroy = 1;
    return hWnd != nullptr;
}

void CONTROL::Attach(HWND parent, int id)
{
    WINDOW::Attach(id == -1 ? parent : GetDlgItem(parent, id));
}

// Notification code 0 in the high word is BN_CLICKED. DIALOG::DialogHandler acts on it only when
// the control is a push button.
LRESULT CONTROL::SetCheck(int state)
{
    LRESULT rc = Send(BM_SETCHECK, static_cast<WPARAM>(state));
    // As a click would, so the dialog's rules and handlers see the change.
    HWND parent = ::GetParent(hWnd);
    if (parent) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(Id, 0), reinterpret_cast<LPARAM>(hWnd));
    return rc;
}

int CONTROL::GetCheck() const { return static_cast<int>(Send(BM_GETCHECK)); }

// The buddy edit is limited to as many characters as upr has digits, so upr 250 gives 3.
// UDM_SETRANGE carries the upper bound in the low word and the lower bound in the high word, 16
// bits each, so a lower bound of -10 travels as its two's-complement word.
void CONTROL::SetSpinRange(int lwr, int upr)
{
    VERIFY(upr<=32767);
    VERIFY(lwr>=-32767);
    int digits = 1;
    for (int rest = upr / 10; rest != 0; rest /= 10) ++digits;
    HWND buddy = reinterpret_cast<HWND>(Send(UDM_GETBUDDY));
    if (buddy) SendMessageA(buddy, EM_LIMITTEXT, static_cast<WPARAM>(digits), 0);
    Send(UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(upr), static_cast<WORD>(lwr)));
}

// Only the low 16 bits of position are sent.
void CONTROL::SetSpinPos(int position) { Send(UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(position), 0)); }

LRESULT CONTROL::GetSpinPos() const { return Send(UDM_GETPOS); }

// --- LISTBOX -----------------------------------------------------------------

LISTBOX::LISTBOX(HWND parent, int id, int isList) : CONTROL(parent, id), IsList(isList) {}

// Combo boxes (IsList zero) are never multi-select.
bool LISTBOX::MultiSelect() const
{
    return IsList && (GetWindowLongPtrA(hWnd, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
}

LRESULT LISTBOX::ResetContent() { return Send(IsList ? LB_RESETCONTENT : CB_RESETCONTENT); }

LRESULT LISTBOX::AddString(const char* text)
{
    return Send(IsList ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

LRESULT LISTBOX::InsertString(const char* text, int index)
{
    return Send(IsList ? LB_INSERTSTRING : CB_INSERTSTRING, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(text ? text : ""));
}

int LISTBOX::FindString(const char* text) const
{
    // Start -1: from the beginning. LB_ERR and CB_ERR are both -1.
    LRESULT found = Send(IsList ? LB_FINDSTRING : CB_FINDSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(text ? text : ""));
    return found < 0 ? -1 : static_cast<int>(found);
}

// In a multi-select list, n picks among at most 256 selected indices. In single selection only n =
// 0 gets an answer. -1 means none.
int LISTBOX::GetSelection(int n) const
{
    if (MultiSelect()) {
        int selected[256];
        LRESULT count = Send(LB_GETSELITEMS, 256, reinterpret_cast<LPARAM>(selected));
        // An LB_ERR count of -1 puts every n out of range.
        return (n >= 0 && n < count) ? selected[n] : -1;
    }
    if (n != 0) return -1;
    LRESULT index = Send(IsList ? LB_GETCURSEL : CB_GETCURSEL);
    return index < 0 ? -1 : static_cast<int>(index);
}

// An index of -1 reads the item at the current, or first, selection. A missing item gives an empty
// string.
STRING LISTBOX::GetItemText(int index) const
{
    if (index == -1) index = GetSelection(0);
    if (index < 0) return STRING("");
    LRESULT length = Send(IsList ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (length < 0) return STRING("");
    STRING text;
    text.Make(static_cast<int>(length), nullptr);
    LRESULT got = Send(IsList ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(text.Buffer));
    text.SetLength(got < 0 ? 0 : static_cast<int>(got));
    return text;
}

// In single-selection mode, on = false clears the selection. The parent then gets a
// selection-change WM_COMMAND, as if the user had made the change.
void LISTBOX::SetSelection(int index, bool on)
{
    if (MultiSelect())
        Send(LB_SETSEL, on ? TRUE : FALSE, static_cast<LPARAM>(index));
    else
        Send(IsList ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(on ? index : -1));
    // LBN_SELCHANGE and CBN_SELCHANGE are both 1.
    HWND parent = ::GetParent(hWnd);
    if (parent) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(Id, 1), reinterpret_cast<LPARAM>(hWnd));
}

// --- PROGRESSBAR -------------------------------------------------------------

bool PROGRESSBAR::Create(HWND parent, int id)
{
    // The bar starts at 10x10 at the origin for the caller to move, with a range of 0 to 100.
    if (!CONTROL::Create(PROGRESS_CLASSA, WS_CHILD, "", 0, 0, 10, 10, parent, id)) return false;
    Show(SW_SHOW);
    SetRange(100);
    return true;
}

// The maximum travels in 16 bits, so values above 65535 wrap.
void PROGRESSBAR::SetRange(int maximum) { Send(PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(maximum))); }

void PROGRESSBAR::SetPos(int position) { Send(PBM_SETPOS, static_cast<WPARAM>(position)); }
