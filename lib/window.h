// windows: the object layer over Win32 windows and dialogs.
//
// WINDOW owns (Create) or merely wraps (Attach) one window handle and receives
// that window's messages through MessageHandler. DIALOG is a modeless dialog
// from a template with its own modal loop, which ends only when UM_ENDLOOP is
// posted to its window (End does that, from any thread).
//
// The window's GWLP_USERDATA slot holds the address of its object, so an
// object must stay at the same address while its window exists.
//
// The header is not called windows.h: the library's folder is on the include
// path, and that name would hide the system header.
#pragma once

#include <windows.h>

#include "strings.h"

// Private messages.
#define UM_ENDLOOP (WM_USER + 65)      // ends the modal loop of its window; wParam: result code
#define UM_DEFERREDINIT (WM_USER + 66) // posted at creation; the handler then sees its creation message again
#define UM_GETID (WM_USER + 67)        // wParam: int* that receives the object's Id

// Called with every message before the object handles it.
typedef int (*WINDOWHOOK)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class WINDOW {
public:
    HWND hWnd;         // null when no window is attached
    int Id;            // control or template id; -1 when attached to a window without one
    int AutoDestroy;   // this object created the window and destroys it
    WINDOWHOOK Hook;   // may be null

    WINDOW();                    // nothing attached
    explicit WINDOW(HWND window);  // Attach
    WINDOW(const WINDOW&) = delete;
    WINDOW& operator=(const WINDOW&) = delete;
    virtual ~WINDOW();
    virtual LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam);

    // A new window of className, or of a fresh class "AppWindow<n>" when it is
    // null. Menu and icon come from the language library (APP::ResourceModule).
    // False when the window could not be made (not reported).
    bool Create(DWORD style, const char* text, int x, int y, int width, int height, HWND parent, int id,
                const char* className = nullptr, HCURSOR cursor = nullptr);
    void Attach(HWND window);
    BOOL Destroy();

    HWND Hwnd() const { return hWnd; }
    STRING GetText() const;
    STRING GetClassName() const;   // at most 128 characters
    BOOL SetText(const char* text);
    BOOL Enable(bool on);
    BOOL Show(int how);            // SW_*
    bool IsEnabled() const;
    bool IsVisible() const;
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // -1 keeps the current width or height. Both repaint.
    BOOL MoveTo(int x, int y, int width = -1, int height = -1);
    BOOL MoveToRect(const RECT& rect);
    // The window rectangle, in the parent's client coordinates for a child;
    // the desktop work area when nothing is attached.
    RECT GetRect() const;
    RECT GetClientRect() const;

    // Attached wrappers (they own nothing).
    WINDOW GetParent() const;
    WINDOW GetOwner() const;

    // Centres this window over reference (the work area when reference is not
    // shown) and keeps it on the work area.
    void CenterOver(const WINDOW& reference);

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // WM_HELP: offers the program's help object the focused control and this
    // window; 1 when a help file is loaded, else 0.
    LRESULT OfferHelp();
};

class DIALOG : public WINDOW {
public:
    DIALOG();   // nothing created yet
    // Create with the template from module (null: the language library).
    DIALOG(int templateId, HWND parent, HINSTANCE module = nullptr);
    ~DIALOG() override;

    // Derived dialogs initialise their controls when this sees WM_INITDIALOG
    // with lParam 0 (after construction, through UM_DEFERREDINIT).
    virtual INT_PTR DialogHandler(UINT message, WPARAM wParam, LPARAM lParam);
    // The modal loop: shows the dialog, disables its owner, and returns the
    // result code of the UM_ENDLOOP posted to this dialog; hides it again.
    virtual int Run();
    virtual void End(int result);

    bool Create(int templateId, HWND parent, HINSTANCE module = nullptr);

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Serves messages until UM_ENDLOOP reaches this dialog and returns its
    // result; 0 when the window was destroyed meanwhile (who names the caller
    // in the log line that says so). Every modal page and dialog runs this one.
    int MessageLoop(const char* who);
};

// A font of the given size in points on the display; the caller owns it
// (DeleteObject).
HFONT CreatePointFont(const char* faceName, int points, bool bold, bool italic);

// Class "Button" with style BS_PUSHBUTTON, BS_DEFPUSHBUTTON or BS_USERBUTTON.
bool IsPushButton(HWND window);
// Class "Button" with style BS_RADIOBUTTON or BS_AUTORADIOBUTTON.
bool IsRadioButton(HWND window);
