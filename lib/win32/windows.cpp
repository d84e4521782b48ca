// windows: WINDOW and DIALOG, the shared window and dialog procedures and the
// modal loop. See window.h.
#include "window.h"

#include <atomic>
#include <cstdio>

#include "app.h"
#include "torvo.h"
#include "winhelp.h"

namespace {

// Numbers the generated class names, as in "AppWindow0" and "AppWindow1". It is atomic so that
// windows created on different threads get distinct names.
std::atomic<int> windowClassCounter{0};

// Window classes, icons, menus and dialog templates are loaded from this module.
HINSTANCE LanguageLibrary() { return static_cast<HINSTANCE>(APP::ResourceModule()); }

// Null for a window whose procedure never stored an object, and after WM_NCDESTROY.
WINDOW* ObjectOf(HWND window) { return reinterpret_cast<WINDOW*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// The screen area left free by taskbars. All zeros if the query fails.
RECT WorkArea()
{
    RECT area = {0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// Case-insensitive. A class name longer than 31 characters is truncated before the comparison.
bool ClassIs(HWND window, const char* name)
{
    char cls[32];
    return GetClassNameA(window, cls, sizeof cls) > 0 && lstrcmpiA(cls, name) == 0;
}

// The first icon that loads: the window's own, the program's, then the
// language library's.
HICON WindowIcon(HINSTANCE module, int id)
{
    HICON icon = id > 0 ? LoadIconA(module, MAKEINTRESOURCEA(id)) : nullptr;
    if (!icon) icon = LoadIconA(static_cast<HINSTANCE>(APP::ProgramModule()), MAKEINTRESOURCEA(1));
    if (!icon) icon = LoadIconA(module, MAKEINTRESOURCEA(1));
    if (!icon) icon = LoadIconA(module, MAKEINTRESOURCEA(32512));
    return icon;
}

// An existing class (an earlier window's, or a system class such as "Edit")
// is used as it is rather than registered again over it.
void RegisterWindowClass(const char* name, HINSTANCE module, int id, HCURSOR cursor)
{
    WNDCLASSA wc = {};
    if (GetClassInfoA(module, name, &wc)) return;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WINDOW::WindowProc;
    wc.cbWndExtra = 4;
    wc.hInstance = module;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.hCursor = cursor ? cursor : LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* IDC_ARROW */);
    wc.hIcon = WindowIcon(module, id);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

} // namespace

// --- WINDOW ------------------------------------------------------------------

WINDOW::WINDOW() : hWnd(nullptr), Id(-1), AutoDestroy(0), Hook(nullptr) {}

WINDOW::WINDOW(HWND window) : WINDOW() { Attach(window); }

WINDOW::~WINDOW()
{
    if (AutoDestroy && hWnd && IsWindow(hWnd)) {
        LogLine("WINDOW::~WINDOW auto-destroying %s %d\n", static_cast<const char*>(GetText()), Id);
        DestroyWindow(hWnd);
    }
    hWnd = nullptr;
}

bool WINDOW::Create(DWORD style, const char* text, int x, int y, int width, int height, HWND parent, int id,
                    const char* className, HCURSOR cursor)
{
    Id = id;
    AutoDestroy = 1;
    Hook = nullptr;
    HINSTANCE module = LanguageLibrary();
    char generated[32];
    if (!className) {
        std::snprintf(generated, sizeof generated, "AppWindow%d", windowClassCounter.fetch_add(1));
        className = generated;
    }
    RegisterWindowClass(className, module, id, cursor);
    // A child's "menu" parameter is its control id.
    HMENU menu = nullptr;
    if (style & WS_CHILD)
        menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
    else if (id > 0)
        menu = LoadMenuA(module, MAKEINTRESOURCEA(id));
    // this is passed as the creation parameter. WindowProc stores it at WM_CREATE, so hWnd is
    // already set before CreateWindowExA returns.
    HWND created = CreateWindowExA(0, className, text, style, x, y, width, height, parent, menu, module, this);
    // A menu loaded here that no window took is destroyed.
    if (!created && menu && !(style & WS_CHILD)) DestroyMenu(menu);
    if (created) hWnd = created;
    return created != nullptr;
}

// Attach never takes ownership (AutoDestroy 0). A child's Id comes from GetDlgCtrlID.
void WINDOW::Attach(HWND window)
{
    hWnd = window;
    AutoDestroy = 0;
    if (!window) {
        Id = -1;
        return;
    }
    // A top-level window's GWLP_ID slot holds its menu, not an id.
    Id = (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD) ? GetDlgCtrlID(window) : 0;
    // A top-level window, or a child with id 0, is asked through UM_GETID. MessageHandler and
    // DialogHandler answer by writing their Id through the pointer. No answer within 2000 ms
    // leaves 0.
    if (Id == 0) {
        int answer = 0;
        DWORD_PTR unused = 0;
        // Windows without an object do not answer; a hung one must not hang us.
        SendMessageTimeoutA(window, UM_GETID, reinterpret_cast<WPARAM>(&answer), 0, SMTO_NORMAL, 2000, &unused);
        Id = answer;
    }
}

// hWnd is cleared whether or not DestroyWindow succeeds.
BOOL WINDOW::Destroy()
{
    BOOL ok = FALSE;
    if (hWnd) ok = DestroyWindow(hWnd);
    hWnd = nullptr;
    return ok;
}

// The buffer gets room for the length plus a terminator. The count GetWindowTextA returns sets the
// real length, since the text can change between the two calls.
STRING WINDOW::GetText() const
{
    STRING text;
    int length = hWnd ? GetWindowTextLengthA(hWnd) : 0;
    text.Make(length, nullptr);
    char* txt = text.Buffer;
    VERIFY(txt);
    if (!txt) return STRING("");
    int got = hWnd ? GetWindowTextA(hWnd, txt, length + 1) : 0;
    text.SetLength(got < 0 ? 0 : got);
    return text;
}

STRING WINDOW::GetClassName() const
{
    char name[129] = "";
    // 128 characters plus the terminator.
    int n = hWnd ? ::GetClassNameA(hWnd, name, 129) : 0;
    name[n > 0 ? n : 0] = '\0';
    return STRING(name);
}

BOOL WINDOW::SetText(const char* text) { return SetWindowTextA(hWnd, text ? text : ""); }

BOOL WINDOW::Enable(bool on) { return EnableWindow(hWnd, on ? TRUE : FALSE); }

BOOL WINDOW::Show(int how) { return ShowWindow(hWnd, how); }

bool WINDOW::IsEnabled() const { return hWnd && IsWindowEnabled(hWnd); }

bool WINDOW::IsVisible() const { return hWnd && IsWindowVisible(hWnd); }

LRESULT WINDOW::Send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return SendMessageA(hWnd, message, wParam, lParam);
}

BOOL WINDOW::Post(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return PostMessageA(hWnd, message, wParam, lParam);
}

// A size of -1 keeps the current dimension, so MoveTo(10, 20, -1, -1) moves the window without
// resizing it.
BOOL WINDOW::MoveTo(int x, int y, int width, int height)
{
    if (width == -1 || height == -1) {
        RECT r = GetRect();
        if (width == -1) width = r.right - r.left;
        if (height == -1) height = r.bottom - r.top;
    }
    return MoveWindow(hWnd, x, y, width, height, TRUE);
}

BOOL WINDOW::MoveToRect(const RECT& rect)
{
    return MoveWindow(hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

// Without a window this returns the work area. A child's rectangle is mapped from screen
// coordinates to its parent's client coordinates, which is what MoveWindow expects. Top-level and
// owned windows stay in screen coordinates.
RECT WINDOW::GetRect() const
{
    if (!hWnd) return WorkArea();
    RECT r = {0, 0, 0, 0};
    GetWindowRect(hWnd, &r);
    HWND parent = GetAncestor(hWnd, GA_PARENT);
    if (parent && parent != GetDesktopWindow() && parent != GetWindow(hWnd, GW_OWNER))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT WINDOW::GetClientRect() const
{
    RECT r = {0, 0, 0, 0};
    VERIFY(this->hWnd!=HWND_DESKTOP);
    if (hWnd) ::GetClientRect(hWnd, &r);
    return r;
}

WINDOW WINDOW::GetParent() const { return WINDOW(hWnd ? ::GetParent(hWnd) : nullptr); }

WINDOW WINDOW::GetOwner() const { return WINDOW(hWnd ? GetWindow(hWnd, GW_OWNER) : nullptr); }

// A reference spanning 100..900 and a width of 300 give x = 100 + (800 - 300) / 2 = 350. The
// result is pulled back inside the work area's right and bottom edges, then raised to at least 0.
// A hidden reference centers over the work area instead.
void WINDOW::CenterOver(const WINDOW& reference)
{
    int is_child = reference.hWnd && hWnd && IsChild(hWnd, reference.hWnd);
    VERIFY(!is_child);
    RECT area = WorkArea();
    RECT ref = reference.IsVisible() ? reference.GetRect() : area;
    RECT own = GetRect();
    int width = own.right - own.left, height = own.bottom - own.top;
    int x = ref.left + ((ref.right - ref.left) - width) / 2;
    int y = ref.top + ((ref.bottom - ref.top) - height) / 2;
    if (x + width > area.right) x = area.right - width;
    if (x < 0) x = 0;
    if (y + height > area.bottom) y = area.bottom - height;
    if (y < 0) y = 0;
    MoveTo(x, y, width, height);
}

LRESULT WINDOW::OfferHelp() { return ProgramHelp.OnHelp(hWnd, Id) ? 1 : 0; }

LRESULT WINDOW::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // A real WM_CREATE carries lParam. The posted UM_DEFERREDINIT later calls the virtual
        // MessageHandler again with WM_CREATE and lParam 0, after creation has finished, so an
        // override can tell the two calls apart by lParam.
        if (lParam) Post(UM_DEFERREDINIT);
        return 0;
    case WM_DESTROY:
        Hook = nullptr;
        return 1;
    case WM_QUERYENDSESSION:
        return 1;
    case WM_ENDSESSION:
        // Posting WM_CLOSE lets the window's own close handling run when the session ends.
        Post(WM_CLOSE);
        return 0;
    case WM_HELP:
        return OfferHelp();
    case UM_DEFERREDINIT:
        MessageHandler(WM_CREATE, 0, 0);
        return 0;
    case UM_GETID:
        if (wParam) *reinterpret_cast<int*>(wParam) = Id;
        return 0;
    default:
        return DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

// lpCreateParams carries the object from WINDOW::Create. Messages that come before WM_CREATE find
// no object and go to DefWindowProcA.
LRESULT CALLBACK WINDOW::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE && lParam) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* object = static_cast<WINDOW*>(create->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        if (object) object->hWnd = window;
    }
    WINDOW* object = ObjectOf(window);
    if (!object) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The object may die with the window; nothing may find it afterwards.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        if (object->hWnd == window) object->hWnd = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // The hook sees each message first, but its result is ignored.
    if (object->Hook) object->Hook(window, message, wParam, lParam);
    LogHotKey(message, wParam, lParam);
    // The base WM_DESTROY step always runs, clearing Hook even when an override does not call its
    // base. The override then still gets the message.
    if (message == WM_DESTROY) object->WINDOW::MessageHandler(message, wParam, lParam);
    return object->MessageHandler(message, wParam, lParam);
}

// --- DIALOG ------------------------------------------------------------------

DIALOG::DIALOG() {}

DIALOG::DIALOG(int templateId, HWND parent, HINSTANCE module) { Create(templateId, parent, module); }

// Unlike WINDOW, a dialog's window is destroyed with its object whatever AutoDestroy says.
DIALOG::~DIALOG()
{
    if (hWnd) DestroyWindow(hWnd);
    hWnd = nullptr;
}

// Creates a modeless dialog, passing this as the WM_INITDIALOG parameter that DialogProc stores.
// The template id is formatted for VERIFY_INFO, so a failed creation is reported by number. The
// dialog is then centered over parent.
bool DIALOG::Create(int templateId, HWND parent, HINSTANCE module)
{
    Id = templateId;
    AutoDestroy = 0;
    Hook = nullptr;
    if (!module) module = LanguageLibrary();
    HWND created = CreateDialogParamA(module, MAKEINTRESOURCEA(templateId), parent, DialogProc,
                                      reinterpret_cast<LPARAM>(this));
    char number[16];
    std::snprintf(number, sizeof number, "%d", templateId);
    hWnd = created;
    VERIFY_INFO(this->hWnd, number);
    if (!hWnd) return false;
    CenterOver(WINDOW(parent));
    return true;
}

// The message is posted rather than sent, so a handler that calls End returns first, and
// MessageLoop then returns result.
void DIALOG::End(int result) { PostMessageA(hWnd, UM_ENDLOOP, static_cast<WPARAM>(result), 0); }

// Makes a modeless dialog modal: the owner is disabled for the duration and enabled again
// afterwards. The window is hidden rather than destroyed, so the object and its controls can still
// be read.
int DIALOG::Run()
{
    if (!hWnd) return 0;   // creation failed and was reported
    HWND owner = GetWindow(hWnd, GW_OWNER);
    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(hWnd, SW_SHOWNORMAL);
    SetForegroundWindow(hWnd);
    const HWND self = hWnd;   // hWnd is cleared if the window is destroyed meanwhile
    int result = MessageLoop("DIALOG::Run");
    if (owner) EnableWindow(owner, TRUE);
    if (IsWindow(self)) ShowWindow(self, SW_HIDE);
    return result;
}

int DIALOG::MessageLoop(const char* who)
{
    const HWND self = hWnd;   // hWnd is cleared if the window is destroyed meanwhile
    MSG msg;
    // No reaction to WM_QUIT: only UM_ENDLOOP ends a dialog. A dialog whose
    // window was destroyed can never receive it, so that ends the loop too
    // (as a cancel) instead of hanging the program.
    while (GetMessageA(&msg, nullptr, 0, 0) != -1) {
        bool endLoop = msg.message == UM_ENDLOOP;
        // UM_ENDLOOP bypasses IsDialogMessageA, so it is always dispatched. Other messages go to
        // dialog keyboard handling first.
        if (endLoop || !IsDialogMessageA(self, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // A UM_ENDLOOP meant for another window, such as a nested dialog's, is dispatched but does
        // not end this loop.
        if (endLoop && msg.hwnd == self)
            return static_cast<int>(msg.wParam);
        if (!IsWindow(self)) {
            LogLine("%s dialog %d destroyed while running\n", who, Id);
            return 0;
        }
    }
    return 0;
}

INT_PTR DIALOG::DialogHandler(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The deferred call passes lParam 0 and returns 0 here. Returning 1 for the real message
        // lets the dialog manager set the default focus.
        if (!lParam) return 0;
        Post(UM_DEFERREDINIT);
        return 1;
    case UM_DEFERREDINIT:
        DialogHandler(WM_INITDIALOG, 0, 0);
        return 0;
    case WM_COMMAND: {
        HWND control = reinterpret_cast<HWND>(lParam);
        // Only BN_CLICKED (code 0) from a push button ends the dialog. An OK button with id 1 ends
        // Run with 1. Clicks on checkboxes and radio buttons are ignored.
        if (HIWORD(wParam) != 0 || !IsPushButton(control)) return 0;
        int id = LOWORD(wParam);
        if (id == IDHELP)
            OfferHelp();
        else
            End(id == IDCANCEL ? 0 : id);
        return 1;
    }
    case WM_CLOSE:
        End(2);   // the close box; the Cancel button ends with 0
        return 1;
    case WM_DESTROY:
        // Run and MessageLoop keep their own copy of the handle and use IsWindow to notice that
        // the dialog is gone.
        hWnd = nullptr;
        Hook = nullptr;
        return 0;
    case UM_GETID:
        if (wParam) *reinterpret_cast<int*>(wParam) = Id;
        return 0;
    default:
        return 0;
    }
}

// Stores the object at WM_INITDIALOG. Messages before that find none and return 0, which leaves
// them to default dialog processing.
INT_PTR CALLBACK DIALOG::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG && lParam) {
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        reinterpret_cast<DIALOG*>(lParam)->hWnd = window;
    }
    auto* object = reinterpret_cast<DIALOG*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!object) return 0;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return 0;
    }
    // A nonzero hook result replaces DialogHandler's handling. The base WM_DESTROY step still
    // runs, as it does in WindowProc.
    INT_PTR hooked = object->Hook ? object->Hook(window, message, wParam, lParam) : 0;
    LogHotKey(message, wParam, lParam);
    if (message == WM_DESTROY) object->DIALOG::DialogHandler(message, wParam, lParam);
    return hooked ? hooked : object->DialogHandler(message, wParam, lParam);
}

// --- utilities ---------------------------------------------------------------

HFONT CreatePointFont(const char* faceName, int points, bool bold, bool italic)
{
    // Reads the display's vertical dpi, with 96 if no DC can be made. The negative height asks for
    // that character height: 9 points at 120 dpi give -MulDiv(9, 120, 72) = -15.
    HDC hdc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    int dpi = 96;
    VERIFY(hdc);
    if (hdc) {
        dpi = GetDeviceCaps(hdc, LOGPIXELSY);
        DeleteDC(hdc);
    }
    return CreateFontA(-MulDiv(points, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE,
                       FALSE, FALSE, 0, 0, 0, 0, 0, faceName);
}

bool IsPushButton(HWND window)
{
    if (!window || !ClassIs(window, "Button")) return false;
    // The low four style bits hold the button type.
    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE) & 0xF;
    return style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON || style == BS_USERBUTTON;
}

bool IsRadioButton(HWND window)
{
    if (!window || !ClassIs(window, "Button")) return false;
    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE) & 0xF;
    return style == BS_RADIOBUTTON || style == BS_AUTORADIOBUTTON;
}
