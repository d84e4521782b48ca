// progresswindow: the passive run's window (see progresswindow.h).
#include "progresswindow.h"

#include <commctrl.h>

#include "osys.h"
#include "torvo.h"

namespace {

// Close posts this to the window's own thread, because DestroyWindow works only on the thread that
// made the window. The caller's thread therefore asks for the close and does not destroy the
// window itself.
const UINT UM_CLOSEPROGRESS = WM_USER + 1;
const int ClientWidth = 420, ClientHeight = 92, Margin = 14;

// Runs on the window's thread. WM_CLOSE (Alt+F4, the taskbar) is swallowed, so only Close ends the
// window. WM_DESTROY posts WM_QUIT, which ends the loop in Thread, and that is the thread Close
// waits for.
LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:   // nothing to cancel: the run decides as a silent one
        return 0;
    case UM_CLOSEPROGRESS:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// A second Open in the same process finds the class already registered. ERROR_CLASS_ALREADY_EXISTS
// therefore counts as success.
bool RegisterProgressClass(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ProgressProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour index plus one is the form a class brush takes for a system colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = PROGRESSWINDOW::ClassName;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

PROGRESSWINDOW::~PROGRESSWINDOW() { Close(); }

bool PROGRESSWINDOW::Open(const STRING& titleText, const STRING& statusLine)
{
    // While a thread exists, a second Open starts nothing and only reports whether the first made
    // its window.
    if (thread)
        return window != nullptr;
    title = titleText;
    statusText = statusLine;
    // A manual-reset event, unset at first. Thread sets it after MakeWindow whether or not the
    // window was made, so the wait below always ends, and window is read only after that.
    ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A window's thread needs more stack than the 32 KiB of the workers
    // OSYS::CreateThread starts: the system's controls paint on it.
    DWORD id = 0;
    // The thread gets this object's address, so the object must outlive it. Close, which the
    // destructor also calls, waits for the thread before returning.
    thread = ready ? CreateThread(nullptr, 0, &PROGRESSWINDOW::Thread, this, 0, &id) : nullptr;
    if (thread)
        WaitForSingleObject(ready, INFINITE);
    if (!window)
        LogLine("PROGRESSWINDOW::Open no window: %s\n", static_cast<const char*>(OSYS::GetErrorText(OSYS::LASTERROR)));
    return window != nullptr;
}

// SendMessage from another thread blocks until the window thread has handled WM_SETTEXT, so the
// pointer into text stays valid for the whole call.
void PROGRESSWINDOW::SetStatus(const STRING& text)
{
    if (status)
        SendMessageA(status, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(text)));
}

// Posting passes only the number, so the caller does not wait for the window thread. The range is
// 0..100, set in MakeWindow.
void PROGRESSWINDOW::SetProgress(int percent)
{
    if (bar)
        PostMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

// Order matters: ask for the close, wait until the thread's loop has quit, and only then close the
// handles. A second call finds nothing left to do.
void PROGRESSWINDOW::Close()
{
    if (thread) {
        if (window)
            PostMessageA(window, UM_CLOSEPROGRESS, 0, 0);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
    }
    if (ready) {
        CloseHandle(ready);
        ready = nullptr;
    }
    // With the handles cleared, SetStatus and SetProgress do nothing, and Open may start a new
    // window.
    window = status = bar = nullptr;
}

bool PROGRESSWINDOW::MakeWindow()
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    if (!RegisterProgressClass(instance))
        return false;
    // A caption without a system menu: no close box, nothing to press.
    DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    // The client size of 420x92 is grown by the caption and borders. The outer window is then
    // centred in the work area, for example (1920 - width) / 2 from the left.
    RECT outer = {0, 0, ClientWidth, ClientHeight};
    AdjustWindowRectEx(&outer, style, FALSE, WS_EX_APPWINDOW);
    int width = outer.right - outer.left, height = outer.bottom - outer.top;
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    window = CreateWindowExA(WS_EX_APPWINDOW, ClassName, title, style, work.left + (work.right - work.left - width) / 2,
                             work.top + (work.bottom - work.top - height) / 2, width, height, nullptr, nullptr,
                             instance, nullptr);
    if (!window)
        return false;
    // Both children are made with zero size; Layout places them before the window is shown.
    status = CreateWindowExA(0, "STATIC", statusText, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS,
                             0, 0, 0, 0, window, nullptr, instance, nullptr);
    bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window, nullptr, instance,
                          nullptr);
    Layout();
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return true;
}

void PROGRESSWINDOW::Layout()
{
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageA(status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The status line sits at (14,14), 392 wide and 20 high. The bar is at y = 46, which leaves 12
    // pixels between them.
    MoveWindow(status, Margin, Margin, ClientWidth - 2 * Margin, 20, FALSE);
    MoveWindow(bar, Margin, Margin + 32, ClientWidth - 2 * Margin, 20, FALSE);
}

DWORD WINAPI PROGRESSWINDOW::Thread(void* self)
{
    auto* progress = static_cast<PROGRESSWINDOW*>(self);
    // The window is made here so that it belongs to this thread, whose loop below serves it.
    bool made = progress->MakeWindow();
    SetEvent(progress->ready);
    if (!made)
        return 1;
    MSG message;
    // GetMessage returns 0 on WM_QUIT and -1 on error, so the loop stops on either.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
