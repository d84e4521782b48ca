// UI driver: finds the windows and controls of a running program and works
// them as a person would (click, type, tick, pick, press keys, answer message
// boxes), with a time bound on every wait.
//
// The GUI tests use it in process from a second thread while the test thread
// runs a dialog's modal loop; end-to-end tests and scripts (through
// uidriver.exe) use it on another process. Never call it on the thread that
// owns the windows being driven: the waits would stop that thread's loop.
//
// Every call that fails returns false, null or -1 and leaves a message that
// names what it looked for in LastError() (per thread).
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace uidriver {

// Time bound of every wait unless the caller gives one, in milliseconds.
constexpr int DefaultTimeout = 5000;

// The message of the last failure on this thread.
const std::string& LastError();

// Which top-level window to look for. Empty fields match anything.
struct WindowQuery {
    std::string title;      // glob with * and ?, ignoring case
    std::string className;  // whole name, ignoring case ("#32770" for dialogs)
    DWORD processId = 0;    // 0: any process
    bool visibleOnly = true;

    static WindowQuery Title(const std::string& t) { WindowQuery q; q.title = t; return q; }
    static WindowQuery Class(const std::string& c) { WindowQuery q; q.className = c; return q; }
    std::string Describe() const;
};

// "button 1 \"OK\"" or "window \"Setup\" (#32770)", for messages.
std::string Describe(HWND window);
std::string ClassOf(HWND window);
bool GlobMatch(const std::string& pattern, const std::string& text);

// --- finding -----------------------------------------------------------------
std::vector<HWND> TopWindows(const WindowQuery& query);
HWND FindTopWindow(const WindowQuery& query);                      // no waiting
HWND WaitForWindow(const WindowQuery& query, int timeoutMs = DefaultTimeout);
// Until no window matches the query any more (closed or hidden).
bool WaitForWindowGone(const WindowQuery& query, int timeoutMs = DefaultTimeout);
// Until this window is destroyed or hidden.
bool WaitForWindowGone(HWND window, int timeoutMs = DefaultTimeout);

// A control by id: a direct child first, else any descendant (the controls of
// a page inside a wizard frame); a visible match is preferred to a hidden one.
HWND Control(HWND parent, int id);
HWND WaitForControl(HWND parent, int id, int timeoutMs = DefaultTimeout);
std::vector<HWND> Children(HWND parent);  // every descendant, in z order

// --- reading -----------------------------------------------------------------
bool GetText(HWND window, std::string* text);
std::string Text(HWND window);       // empty on failure (see LastError)
bool IsEnabled(HWND window);
bool IsVisible(HWND window);         // the window and all its parents
int CheckState(HWND button);         // BST_UNCHECKED/CHECKED/INDETERMINATE, -1 on failure
bool IsListBox(HWND control);        // else a combo box
bool GetItems(HWND listOrCombo, std::vector<std::string>* items);
std::vector<std::string> Items(HWND listOrCombo);
int SelectedIndex(HWND listOrCombo); // -1 when nothing is selected or on failure
std::string SelectedText(HWND listOrCombo);

// --- acting ------------------------------------------------------------------
// Replaces the text at once (WM_SETTEXT; an edit control reports EN_CHANGE).
bool SetText(HWND window, const std::string& text);
// Types the characters into an edit control one by one, after selecting what
// is there when replace is set; the control's length limit and ES_NUMBER apply.
bool Type(HWND edit, const std::string& text, bool replace = true);
// Clicks a visible, enabled button. Returns once the click is delivered, not
// when its work is done, so a click that opens a message box does not block.
bool Click(HWND button);
// Ticks or unticks a check box, or ticks a radio button, by clicking it when
// its state differs; waits until the state has changed.
bool SetCheck(HWND button, bool on, int timeoutMs = DefaultTimeout);
// Picks the entry whose text equals text (ignoring case) or by index, and
// tells the parent as a mouse selection would.
bool Select(HWND listOrCombo, const std::string& text);
bool SelectIndex(HWND listOrCombo, int index);
// Presses a key in a top-level window: sent to the control that has the
// keyboard focus when it lies in that window, else to the window itself.
bool PressKey(HWND window, UINT virtualKey);
inline bool PressEnter(HWND window) { return PressKey(window, VK_RETURN); }
inline bool PressEscape(HWND window) { return PressKey(window, VK_ESCAPE); }
// The close box of the title bar.
bool CloseWindow(HWND window);

// --- message boxes -----------------------------------------------------------
// A message box is a dialog with a static text of id 0xFFFF and only standard
// buttons. The query narrows it (title, process); its class is implied.
HWND FindMessageBox(const WindowQuery& query = WindowQuery());
HWND WaitForMessageBox(const WindowQuery& query = WindowQuery(), int timeoutMs = DefaultTimeout);
std::string MessageBoxText(HWND box);
std::vector<std::string> MessageBoxButtons(HWND box);
// Clicks a button named by its standard name (ok, cancel, abort, retry,
// ignore, yes, no, close, help, tryagain, continue) or by its caption
// (ignoring case and the & of its access key).
bool AnswerMessageBox(HWND box, const std::string& button);

// --- waiting -----------------------------------------------------------------
// Polls the condition until it holds or the time is up; on time-out the error
// reads "timed out after N ms waiting for <what>".
bool WaitFor(const std::function<bool()>& condition, const std::string& what,
             int timeoutMs = DefaultTimeout);
bool WaitForText(HWND window, const std::string& text, int timeoutMs = DefaultTimeout);
bool WaitForEnabled(HWND window, bool enabled, int timeoutMs = DefaultTimeout);
bool WaitForVisible(HWND window, bool visible, int timeoutMs = DefaultTimeout);

// --- processes ---------------------------------------------------------------
// A started program; the destructor ends it when it still runs (a failed test
// must not leave it behind).
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // commandLine is used as it stands (quote what needs quoting); directory
    // empty: the current one.
    bool Start(const std::string& commandLine, const std::string& directory = std::string());
    // Waits for the end; the exit code goes to *exitCode.
    bool Wait(DWORD* exitCode, int timeoutMs = DefaultTimeout);
    bool Running() const;
    void Kill();
    DWORD Id() const { return id; }
    HANDLE Handle() const { return handle; }

private:
    HANDLE handle = nullptr;
    DWORD id = 0;
    std::string command;
};

} // namespace uidriver
