// UI driver: windows and controls worked from outside their thread, the way a
// person would. Messages that read or change a control are sent with a time
// bound, so a program that hangs makes a call fail instead of the test.
#include "uidriver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace uidriver {
namespace {

// How long a window may take to answer one message.
constexpr UINT AnswerTimeout = 5000;

// Each thread keeps its own failure text. Fail sets it, WaitFor clears it before every try, and
// LastError hands it out.
thread_local std::string lastError;

// Records the message and returns false, so callers can write return Fail(...). Callers that
// return a handle or an index call it and then return nullptr or -1 themselves.
bool Fail(const std::string& message)
{
    lastError = message;
    return false;
}

// Each char goes through unsigned char first, because tolower is undefined for the negative values
// that ANSI bytes above 127 have as plain char.
std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The handle goes through UINT_PTR and unsigned long long, so one format serves 32-bit and 64-bit
// builds.
std::string Hex(const void* p)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(p)));
    return buf;
}

// Sends a message with a time bound; false (with a message) when the window
// is gone or does not answer. Texts travel as UTF-16 (AskW): Wine does not
// convert the ANSI forms of list texts between processes.
bool Send(bool wide, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result, const char* what)
{
    DWORD_PTR answer = 0;
    // Checked before sending, so a window that is already gone gets its own message instead of a
    // time-out.
    if (!IsWindow(window))
        return Fail(std::string("cannot send ") + what + ": window " + Hex(window) + " does not exist");
    LRESULT sent = wide ? SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, AnswerTimeout, &answer)
                        : SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, AnswerTimeout, &answer);
    // SendMessageTimeout returns zero on time-out or failure. A second IsWindow tells a window
    // that died during the call from one that did not answer in AnswerTimeout.
    if (!sent) {
        if (!IsWindow(window))
            return Fail(std::string("window ") + Hex(window) + " went away while answering " + what);
        return Fail(Describe(window) + " did not answer " + what + " within " +
                    std::to_string(AnswerTimeout) + " ms");
    }
    // answer carries the message's own result. A null result lets a caller ignore it.
    if (result) *result = static_cast<LRESULT>(answer);
    return true;
}

bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result, const char* what)
{
    return Send(false, window, message, wParam, lParam, result, what);
}

bool AskW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result, const char* what)
{
    return Send(true, window, message, wParam, lParam, result, what);
}

// The program's texts are in the ANSI code page.
std::string Narrow(const wchar_t* text, int length)
{
    // The first call measures and the second converts. The explicit length means no terminator is
    // written, so the string holds exactly size bytes; for example, L"abc" with length 3 gives
    // "abc".
    if (length <= 0) return std::string();
    int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_ACP, 0, text, length, &narrow[0], size, nullptr, nullptr);
    return narrow;
}

// Built the same way as Narrow: measure, then convert, with no terminator added.
std::wstring Wide(const std::string& text)
{
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

// Reads a text through a length message and a text message (WM_GETTEXT,
// LB_GETTEXT, CB_GETLBTEXT); index is the entry for the list messages.
bool ReadText(HWND window, UINT lengthMessage, UINT textMessage, int index, std::string* text, const char* what)
{
    // WM_GETTEXTLENGTH takes 0 and WM_GETTEXT takes the buffer size in wParam. The list messages
    // take the entry's index in both calls.
    bool isWindowText = textMessage == WM_GETTEXT;
    LRESULT len = 0;
    if (!AskW(window, lengthMessage, isWindowText ? 0 : index, 0, &len, what)) return false;
    // The list length messages answer LB_ERR or CB_ERR, both -1, for an index past the last entry.
    if (len < 0) return Fail(Describe(window) + " has no entry " + std::to_string(index));
    // One extra wide character for the terminator the text message writes.
    std::vector<wchar_t> buf(static_cast<size_t>(len) + 1, L'\0');
    LRESULT got = 0;
    WPARAM wParam = isWindowText ? buf.size() : static_cast<WPARAM>(index);
    if (!AskW(window, textMessage, wParam, reinterpret_cast<LPARAM>(buf.data()), &got, what)) return false;
    *text = Narrow(buf.data(), static_cast<int>(got > 0 ? std::min<LRESULT>(got, len) : 0));
    return true;
}

// The title of a top-level window without sending it a message (its thread
// may be busy).
std::string TitleOf(HWND window)
{
    WCHAR wide[512];
    // InternalGetWindowText reads the stored title without sending WM_GETTEXT, so a hung thread
    // cannot block it.
    int n = InternalGetWindowText(window, wide, 512);
    if (n <= 0) return std::string();
    // Twice the wide buffer's size, since a character can take two bytes in a double-byte code
    // page. Only the m bytes written are kept.
    char narrow[1024];
    int m = WideCharToMultiByte(CP_ACP, 0, wide, n, narrow, sizeof narrow, nullptr, nullptr);
    return std::string(narrow, m > 0 ? m : 0);
}

LONG_PTR StyleOf(HWND window) { return GetWindowLongPtrA(window, GWL_STYLE); }

bool IsButtonClass(HWND window) { return SameText(ClassOf(window), "Button"); }

bool IsRadio(HWND button)
{
    // BS_TYPEMASK isolates the button type, so a check box or push button never counts as a radio
    // button.
    LONG_PTR type = StyleOf(button) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// With either style, LB_GETCURSEL and LB_SETCURSEL do not give or set the selection, so
// SelectedIndex and SelectIndex use LB_GETSEL and LB_SETSEL instead.
bool IsMultiSelectList(HWND list) { return (StyleOf(list) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// A person can only work a control that is shown, enabled and whose window is
// not disabled (by a modal dialog over it).
bool Usable(HWND control, const char* action)
{
    if (!control || !IsWindow(control))
        return Fail(std::string("cannot ") + action + ": no such window " + Hex(control));
    if (!IsWindowVisible(control))
        return Fail(std::string("cannot ") + action + " " + Describe(control) + ": it is hidden");
    if (!IsWindowEnabled(control))
        return Fail(std::string("cannot ") + action + " " + Describe(control) + ": it is disabled");
    // GA_ROOT gives the top-level window. A modal dialog disables its owner, so a control under a
    // box that is still open fails here. A top-level window passed itself was already checked
    // above.
    HWND root = GetAncestor(control, GA_ROOT);
    if (root && root != control && !IsWindowEnabled(root))
        return Fail(std::string("cannot ") + action + " " + Describe(control) + ": its window " +
                    Describe(root) + " is disabled (is another dialog in front of it?)");
    return true;
}

// The six messages that differ between list boxes and combo boxes, so reading and selecting share
// one code path.
struct ListMessages {
    UINT count, textLen, text, curSel, setCurSel, selChange;
};

bool ListMessagesFor(HWND control, ListMessages* m)
{
    std::string cls = ClassOf(control);
    // ComboLBox is a combo box's drop-down list, and it answers list box messages.
    if (SameText(cls, "ListBox") || SameText(cls, "ComboLBox")) {
        *m = {LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_GETCURSEL, LB_SETCURSEL, LBN_SELCHANGE};
        return true;
    }
    if (SameText(cls, "ComboBox")) {
        *m = {CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETCURSEL, CB_SETCURSEL, CBN_SELCHANGE};
        return true;
    }
    return Fail(Describe(control) + " is not a list box or combo box");
}

bool ItemText(HWND control, const ListMessages& m, int index, std::string* text)
{
    return ReadText(control, m.textLen, m.text, index, text, "the text of an entry");
}

// Maps a caption word, compared without case and without '&', to a standard dialog id.
// AnswerMessageBox tries this table before the captions, so "yes" finds IDYES whatever language
// the caption is in.
const struct {
    const char* name;
    int id;
} StandardButtons[] = {
    {"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT},       {"retry", IDRETRY},
    {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO},             {"close", IDCLOSE},
    {"help", IDHELP},     {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE},
};

// The text of a message box sits in a static control with this id.
constexpr int MessageBoxTextId = 0xFFFF;

// A #32770 dialog counts only when it has the Static with id 0xFFFF and at least one button, and
// every button's id lies between IDOK and IDCONTINUE.
bool IsMessageBox(HWND window)
{
    if (ClassOf(window) != "#32770") return false;
    bool hasText = false, hasButton = false;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        if (id == MessageBoxTextId && SameText(ClassOf(child), "Static"))
            hasText = true;
        else if (IsButtonClass(child)) {
            // A single button with another id marks an ordinary dialog, which is refused.
            if (id < IDOK || id > IDCONTINUE) return false;
            hasButton = true;
        }
    }
    return hasText && hasButton;
}

std::string WithoutAccessKey(const std::string& caption)
{
    // Every '&' is dropped, so "&Yes" becomes "Yes".
    std::string s;
    for (char c : caption)
        if (c != '&') s += c;
    return s;
}

} // namespace

const std::string& LastError() { return lastError; }

// '*' matches any run of characters and '?' matches any one character, without regard to case. On
// a mismatch, the last '*' takes one more character and matching resumes after it. Trace of "S*up"
// against "Setup": S matches; '*' records text position 1; 'u' fails on e and then t; it matches
// at u, then p matches p. The pattern is used up, so the result is true.
bool GlobMatch(const std::string& pattern, const std::string& text)
{
    size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    auto eq = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && eq(pattern[p], text[t])))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            // Backtracking: the remembered '*' absorbs one more character of the text.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Any trailing '*' was skipped just above. A pattern with characters left over, for example
    // "Setup?" against "Setup", fails here.
    return p == pattern.size();
}

// " titled \"Setup\" of process 12", what narrows a query.
static std::string Narrowing(const WindowQuery& q, bool withClass)
{
    std::string s;
    // withClass is false for message boxes, whose class is always #32770 and would only repeat.
    if (!q.title.empty()) s += " titled " + Quoted(q.title);
    if (withClass && !q.className.empty()) s += " of class " + Quoted(q.className);
    if (q.processId) s += " of process " + std::to_string(q.processId);
    if (!q.visibleOnly) s += " (shown or hidden)";
    return s;
}

std::string WindowQuery::Describe() const { return "a window" + Narrowing(*this, true); }

std::string ClassOf(HWND window)
{
    char name[256] = "";
    // n characters were copied, and zero when the call failed, so a failure gives an empty name.
    int n = GetClassNameA(window, name, sizeof name);
    return std::string(name, n > 0 ? n : 0);
}

std::string Describe(HWND window)
{
    if (!window) return "no window";
    if (!IsWindow(window)) return "window " + Hex(window) + " (gone)";
    std::string cls = ClassOf(window);
    // A top-level window is named by its title, read without a message. A child gets its class, id
    // and text, for example button 1 "OK".
    if (!(StyleOf(window) & WS_CHILD))
        return "window " + Quoted(TitleOf(window)) + " (" + cls + ")";
    wchar_t wide[128] = L"";
    DWORD_PTR n = 0;
    // A short bound: this only decorates a message.
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(wide), SMTO_NORMAL, 500, &n)) n = 0;
    // n is limited to 127, the 128-character buffer less its terminator.
    std::string text = Narrow(wide, static_cast<int>(std::min<DWORD_PTR>(n, 127)));
    std::string s = Lower(cls) + " " + std::to_string(GetDlgCtrlID(window));
    if (!text.empty()) s += " " + Quoted(text);
    return s;
}

// --- finding -----------------------------------------------------------------

namespace {

// Carries the query in and the matches out through EnumWindows' LPARAM.
struct TopSearch {
    const WindowQuery* query;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopWindow(HWND window, LPARAM param)
{
    auto* s = reinterpret_cast<TopSearch*>(param);
    const WindowQuery& q = *s->query;
    // Filters in the order visibility, process, class (exact but without case) and title (glob).
    // Returning TRUE everywhere lets the enumeration visit every top-level window.
    if (q.visibleOnly && !IsWindowVisible(window)) return TRUE;
    if (q.processId) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid != q.processId) return TRUE;
    }
    if (!q.className.empty() && !SameText(ClassOf(window), q.className)) return TRUE;
    if (!q.title.empty() && !GlobMatch(q.title, TitleOf(window))) return TRUE;
    s->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM param)
{
    // EnumChildWindows also reaches grandchildren, so Children lists controls inside nested pages.
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
    return TRUE;
}

} // namespace

std::vector<HWND> TopWindows(const WindowQuery& query)
{
    TopSearch search{&query, {}};
    EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindTopWindow(const WindowQuery& query)
{
    // Only the first match is returned. Further matches are neither reported nor counted as an
    // error.
    std::vector<HWND> found = TopWindows(query);
    if (found.empty()) {
        Fail("no window" + Narrowing(query, true) + " is open");
        return nullptr;
    }
    return found.front();
}

HWND WaitForWindow(const WindowQuery& query, int timeoutMs)
{
    HWND found = nullptr;
    // The lambda stores the handle while it tests, so the window found is returned. On time-out
    // the result is nullptr and LastError holds the reason.
    WaitFor([&] { return (found = FindTopWindow(query)) != nullptr; }, query.Describe(), timeoutMs);
    return found;
}

bool WaitForWindowGone(const WindowQuery& query, int timeoutMs)
{
    return WaitFor([&] { return TopWindows(query).empty(); }, query.Describe() + " to close", timeoutMs);
}

bool WaitForWindowGone(HWND window, int timeoutMs)
{
    // The name is taken before the wait, since afterwards Describe could only say the window is
    // gone. A window that is merely hidden also counts as closed.
    std::string name = Describe(window);
    return WaitFor([&] { return !IsWindow(window) || !IsWindowVisible(window); }, name + " to close",
                   timeoutMs);
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> all;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&all));
    return all;
}

HWND Control(HWND parent, int id)
{
    if (!IsWindow(parent)) {
        Fail("cannot look for control " + std::to_string(id) + ": window " + Hex(parent) + " does not exist");
        return nullptr;
    }
    // GetDlgItem sees direct children only. A visible direct child wins at once.
    HWND direct = GetDlgItem(parent, id);
    if (direct && IsWindowVisible(direct)) return direct;
    HWND hidden = direct;
    // All descendants are searched next, and a visible one is preferred. Failing that, the hidden
    // direct child or else the first hidden descendant is returned, without a failure.
    for (HWND child : Children(parent)) {
        if (GetDlgCtrlID(child) != id) continue;
        if (IsWindowVisible(child)) return child;
        if (!hidden) hidden = child;
    }
    if (!hidden) Fail("no control " + std::to_string(id) + " in " + Describe(parent));
    return hidden;
}

HWND WaitForControl(HWND parent, int id, int timeoutMs)
{
    HWND found = nullptr;
    WaitFor([&] { return (found = Control(parent, id)) != nullptr; },
            "control " + std::to_string(id) + " in " + Describe(parent), timeoutMs);
    return found;
}

// --- reading -----------------------------------------------------------------

bool GetText(HWND window, std::string* text)
{
    return ReadText(window, WM_GETTEXTLENGTH, WM_GETTEXT, 0, text, "WM_GETTEXT");
}

std::string Text(HWND window)
{
    std::string text;
    // Failures are swallowed into an empty string, and LastError tells them apart from an empty
    // text.
    GetText(window, &text);
    return text;
}

bool IsEnabled(HWND window) { return IsWindow(window) && IsWindowEnabled(window); }

bool IsVisible(HWND window) { return IsWindow(window) && IsWindowVisible(window); }

int CheckState(HWND button)
{
    if (!IsButtonClass(button)) {
        Fail(Describe(button) + " is not a button");
        return -1;
    }
    LRESULT state = 0;
    // The answer is BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE (0, 1, 2). -1 means the state
    // could not be read.
    if (!Ask(button, BM_GETCHECK, 0, 0, &state, "BM_GETCHECK")) return -1;
    return static_cast<int>(state);
}

bool IsListBox(HWND control)
{
    std::string cls = ClassOf(control);
    return SameText(cls, "ListBox") || SameText(cls, "ComboLBox");
}

bool GetItems(HWND control, std::vector<std::string>* items)
{
    // Cleared first. On a failure, items keeps the entries read before it.
    items->clear();
    ListMessages m;
    LRESULT count = 0;
    if (!ListMessagesFor(control, &m) || !Ask(control, m.count, 0, 0, &count, "the number of entries"))
        return false;
    for (int i = 0; i < count; ++i) {
        std::string text;
        if (!ItemText(control, m, i, &text)) return false;
        items->push_back(text);
    }
    return true;
}

std::vector<std::string> Items(HWND control)
{
    std::vector<std::string> items;
    GetItems(control, &items);
    return items;
}

int SelectedIndex(HWND control)
{
    ListMessages m;
    if (!ListMessagesFor(control, &m)) return -1;
    LRESULT index = -1;
    if (m.curSel == LB_GETCURSEL && IsMultiSelectList(control)) {
        // LB_GETCURSEL gives the caret there; take the first selected entry.
        LRESULT count = 0;
        if (!Ask(control, LB_GETCOUNT, 0, 0, &count, "LB_GETCOUNT")) return -1;
        for (int i = 0; i < count; ++i) {
            LRESULT on = 0;
            if (!Ask(control, LB_GETSEL, i, 0, &on, "LB_GETSEL")) return -1;
            // LB_GETSEL answers a positive value for a selected entry, zero for one that is not,
            // and LB_ERR on error.
            if (on > 0) return i;
        }
        return -1;
    }
    if (!Ask(control, m.curSel, 0, 0, &index, "the current selection")) return -1;
    // LB_ERR and CB_ERR (-1, no selection) and other negatives all become -1.
    return index < 0 ? -1 : static_cast<int>(index);
}

std::string SelectedText(HWND control)
{
    ListMessages m;
    int index = SelectedIndex(control);
    std::string text;
    // An empty string stands both for no selection and for a failure.
    if (index < 0 || !ListMessagesFor(control, &m) || !ItemText(control, m, index, &text)) return std::string();
    return text;
}

// --- acting ------------------------------------------------------------------

bool SetText(HWND window, const std::string& text)
{
    if (!Usable(window, "set the text of")) return false;
    LRESULT ok = 0;
    std::wstring wide = Wide(text);
    if (!AskW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), &ok, "WM_SETTEXT")) return false;
    // WM_SETTEXT answers zero when the control did not take the text.
    return ok ? true : Fail(Describe(window) + " refused the text " + Quoted(text));
}

bool Type(HWND edit, const std::string& text, bool replace)
{
    if (!Usable(edit, "type into")) return false;
    // Selecting everything first means the first typed character replaces the old text.
    if (replace && !Ask(edit, EM_SETSEL, 0, -1, nullptr, "EM_SETSEL")) return false;
    for (wchar_t c : Wide(text)) {
        // Sent, not posted: the characters arrive in order before the call returns.
        if (!AskW(edit, WM_CHAR, c, 1, nullptr, "WM_CHAR")) return false;
    }
    return true;
}

bool Click(HWND button)
{
    if (!Usable(button, "click")) return false;
    if (!IsButtonClass(button)) return Fail("cannot click " + Describe(button) + ": it is not a button");
    // Queued ahead of later sent messages, but not waited for: the click may
    // open a modal box that only a later call of the driver answers.
    if (!SendNotifyMessageA(button, BM_CLICK, 0, 0))
        return Fail("could not deliver a click to " + Describe(button));
    return true;
}

bool SetCheck(HWND button, bool on, int timeoutMs)
{
    int state = CheckState(button);
    if (state < 0) return false;
    bool isOn = state == BST_CHECKED;
    // Nothing is clicked when the box is already in the wanted state.
    if (isOn == on) return true;
    if (!on && IsRadio(button))
        return Fail("cannot untick " + Describe(button) + ": a radio button is unticked by ticking another");
    if (!Click(button)) return false;
    int want = on ? BST_CHECKED : BST_UNCHECKED;
    // The click is not waited for, so the state is polled until it shows.
    return WaitFor([&] { return CheckState(button) == want; },
                   Describe(button) + (on ? " to be ticked" : " to be unticked"), timeoutMs);
}

bool SelectIndex(HWND control, int index)
{
    ListMessages m;
    if (!Usable(control, "pick an entry of") || !ListMessagesFor(control, &m)) return false;
    LRESULT count = 0;
    if (!Ask(control, m.count, 0, 0, &count, "the number of entries")) return false;
    // Example: with 3 entries, index 3 fails with "has no entry 3 (it has 3)".
    if (index < 0 || index >= count)
        return Fail(Describe(control) + " has no entry " + std::to_string(index) + " (it has " +
                    std::to_string(count) + ")");
    LRESULT rc = 0;
    // In a multi-select list, LB_SETSEL with TRUE adds the entry to the selection and leaves the
    // others selected.
    bool ok = (m.curSel == LB_GETCURSEL && IsMultiSelectList(control))
                  ? Ask(control, LB_SETSEL, TRUE, index, &rc, "LB_SETSEL")
                  : Ask(control, m.setCurSel, index, 0, &rc, "the selection");
    if (!ok) return false;
    // LB_ERR and CB_ERR are both -1, so one test serves both classes.
    if (rc == LB_ERR) return Fail(Describe(control) + " refused to select entry " + std::to_string(index));
    // Setting the selection by message does not notify; a mouse pick does.
    HWND parent = GetParent(control);
    // The control's id with LBN_SELCHANGE or CBN_SELCHANGE, the notification the parent would get
    // from a mouse pick.
    WPARAM command = MAKEWPARAM(GetDlgCtrlID(control), m.selChange);
    if (parent && !SendNotifyMessageA(parent, WM_COMMAND, command, reinterpret_cast<LPARAM>(control)))
        return Fail("could not tell " + Describe(parent) + " of the new selection");
    return true;
}

bool Select(HWND control, const std::string& text)
{
    std::vector<std::string> items;
    if (!GetItems(control, &items)) return false;
    // The first entry equal without regard to case is picked. A failure lists every entry, or says
    // none.
    for (size_t i = 0; i < items.size(); ++i)
        if (SameText(items[i], text)) return SelectIndex(control, static_cast<int>(i));
    std::string list;
    for (const std::string& item : items) list += (list.empty() ? "" : ", ") + Quoted(item);
    return Fail(Describe(control) + " has no entry " + Quoted(text) + " (entries: " +
                (list.empty() ? "none" : list) + ")");
}

bool PressKey(HWND window, UINT virtualKey)
{
    HWND root = GetAncestor(window, GA_ROOT);
    if (!root) root = window;
    if (!Usable(root, "press a key in")) return false;
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // The key goes to the focused window of the root's thread when it lies inside root; otherwise
    // it goes to the window given.
    HWND target = window;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(root, nullptr), &info) && info.hwndFocus &&
        (info.hwndFocus == root || IsChild(root, info.hwndFocus)))
        target = info.hwndFocus;
    // Posted, as the keyboard does: the dialog's loop sees the key before the
    // control does (IsDialogMessage turns Enter into the default button).
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    if (!PostMessageA(target, WM_KEYDOWN, virtualKey, scan | 1) ||
        !PostMessageA(target, WM_KEYUP, virtualKey, scan | 1 | (LPARAM(3) << 30)))
        return Fail("could not deliver a key to " + Describe(target));
    return true;
}

bool CloseWindow(HWND window)
{
    if (!Usable(window, "close")) return false;
    // Without WS_SYSMENU the window has no close box a person could press. SC_CLOSE is then posted
    // as that press would be, and it is not waited for.
    if (!(StyleOf(window) & WS_SYSMENU)) return Fail("cannot close " + Describe(window) + ": it has no close box");
    if (!PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0))
        return Fail("could not deliver the close command to " + Describe(window));
    return true;
}

// --- message boxes -----------------------------------------------------------

HWND FindMessageBox(const WindowQuery& query)
{
    WindowQuery q = query;
    // The class is forced to #32770 whatever the query named. The first enumerated dialog that
    // passes IsMessageBox is returned.
    q.className = "#32770";
    for (HWND window : TopWindows(q))
        if (IsMessageBox(window)) return window;
    Fail("no message box" + Narrowing(query, false) + " is open");
    return nullptr;
}

HWND WaitForMessageBox(const WindowQuery& query, int timeoutMs)
{
    HWND found = nullptr;
    std::string what = "a message box" + Narrowing(query, false);
    WaitFor([&] { return (found = FindMessageBox(query)) != nullptr; }, what, timeoutMs);
    return found;
}

std::string MessageBoxText(HWND box)
{
    HWND text = GetDlgItem(box, MessageBoxTextId);
    if (!text) {
        Fail(Describe(box) + " is not a message box");
        return std::string();
    }
    return Text(text);
}

std::vector<std::string> MessageBoxButtons(HWND box)
{
    std::vector<std::string> captions;
    // Only direct children are walked, and only visible buttons are listed, with their '&'
    // removed.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsButtonClass(child) && IsWindowVisible(child)) captions.push_back(WithoutAccessKey(Text(child)));
    return captions;
}

bool AnswerMessageBox(HWND box, const std::string& button)
{
    if (!IsWindow(box)) return Fail("cannot answer the message box: it is not open");
    HWND chosen = nullptr;
    std::string wanted = WithoutAccessKey(button);
    // A standard name is looked up by id first. The caption search below runs only when that found
    // no visible button.
    for (const auto& b : StandardButtons)
        if (SameText(wanted, b.name)) {
            HWND candidate = GetDlgItem(box, b.id);
            if (candidate && IsWindowVisible(candidate)) chosen = candidate;
        }
    // Captions are compared without '&' and without case, so "&Retry" is answered by "retry" or
    // "Retry".
    for (HWND child = GetWindow(box, GW_CHILD); child && !chosen; child = GetWindow(child, GW_HWNDNEXT))
        if (IsButtonClass(child) && IsWindowVisible(child) && SameText(WithoutAccessKey(Text(child)), wanted))
            chosen = child;
    if (!chosen) {
        std::string list;
        for (const std::string& caption : MessageBoxButtons(box)) list += (list.empty() ? "" : ", ") + caption;
        return Fail("message box " + Quoted(TitleOf(box)) + " has no button " + Quoted(button) +
                    " (buttons: " + list + ")");
    }
    return Click(chosen);
}

// --- waiting -----------------------------------------------------------------

bool WaitFor(const std::function<bool()>& condition, const std::string& what, int timeoutMs)
{
    ULONGLONG start = GetTickCount64();
    // The pause grows 5, 10, 20, 40, then stays at 50 ms.
    DWORD pause = 5;
    for (;;) {
        lastError.clear();
        // The condition is tried at least once, even with a zero or negative timeout, which counts
        // as zero. The deadline is checked after each try, so a condition that comes true at the
        // deadline still succeeds.
        if (condition()) return true;
        ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs)) break;
        Sleep(pause);
        pause = std::min<DWORD>(pause * 2, 50);
    }
    // lastError was cleared before each try, so the detail is the last try's own failure.
    std::string detail = lastError.empty() ? std::string() : " (last: " + lastError + ")";
    return Fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " + what + detail);
}

bool WaitForText(HWND window, const std::string& text, int timeoutMs)
{
    std::string seen;
    // The comparison is exact and minds case. On failure, the text last read is appended to the
    // error.
    bool ok = WaitFor([&] { return (seen = Text(window)) == text; },
                      "the text " + Quoted(text) + " in " + Describe(window), timeoutMs);
    if (!ok && IsWindow(window)) lastError += " (it reads " + Quoted(seen) + ")";
    return ok;
}

bool WaitForEnabled(HWND window, bool enabled, int timeoutMs)
{
    // IsWindow inside the condition means a window that is gone never satisfies it, so waiting for
    // a destroyed window to be disabled times out.
    return WaitFor([&] { return IsWindow(window) && (IsWindowEnabled(window) != FALSE) == enabled; },
                   Describe(window) + (enabled ? " to be enabled" : " to be disabled"), timeoutMs);
}

bool WaitForVisible(HWND window, bool visible, int timeoutMs)
{
    return WaitFor([&] { return IsWindow(window) && (IsWindowVisible(window) != FALSE) == visible; },
                   Describe(window) + (visible ? " to be shown" : " to be hidden"), timeoutMs);
}

// --- processes ---------------------------------------------------------------

Process::~Process()
{
    // A process still running is killed before its handle is closed.
    if (Running()) Kill();
    if (handle) CloseHandle(handle);
}

bool Process::Start(const std::string& commandLine, const std::string& directory)
{
    // Each object starts at most one process; its handle marks that it was used.
    if (handle) return Fail("a process is already started: " + command);
    command = commandLine;
    // A writable copy, since CreateProcessA may change the command line it is given.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // Under load, Wine has refused to start a program just copied into a
    // folder made anew (as each e2e case makes its folder) with
    // ERROR_INTERNAL_ERROR. Nothing of the program has run then; a moment
    // later it starts.
    BOOL started = FALSE;
    // Up to five tries 200 ms apart, and only while the failure is ERROR_INTERNAL_ERROR. Any other
    // error ends the loop at once.
    for (int tries = 1;; ++tries) {
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 directory.empty() ? nullptr : directory.c_str(), &si, &pi);
        if (started || GetLastError() != ERROR_INTERNAL_ERROR || tries == 5)
            break;
        fprintf(stderr, "uidriver: starting %s failed with ERROR_INTERNAL_ERROR, trying again\n", Quoted(commandLine).c_str());
        Sleep(200);
    }
    if (!started)
        return Fail("cannot start " + Quoted(commandLine) + ": error " + std::to_string(GetLastError()));
    // The thread handle is not needed. The process handle stays for Wait, Running, Kill and the
    // destructor.
    CloseHandle(pi.hThread);
    handle = pi.hProcess;
    id = pi.dwProcessId;
    return true;
}

bool Process::Wait(DWORD* exitCode, int timeoutMs)
{
    if (!handle) return Fail("no process was started");
    // A negative timeout waits without limit.
    DWORD rc = WaitForSingleObject(handle, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (rc == WAIT_TIMEOUT)
        return Fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " + Quoted(command) +
                    " to end");
    if (rc != WAIT_OBJECT_0) return Fail("cannot wait for " + Quoted(command));
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    if (exitCode) *exitCode = code;
    return true;
}

// A zero wait times out only while the process is still alive.
bool Process::Running() const { return handle && WaitForSingleObject(handle, 0) == WAIT_TIMEOUT; }

void Process::Kill()
{
    if (!handle) return;
    // The exit code is 1. The wait of up to five seconds for the end is not checked.
    TerminateProcess(handle, 1);
    WaitForSingleObject(handle, 5000);
}

} // namespace uidriver
