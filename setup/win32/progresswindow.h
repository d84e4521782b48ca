// progresswindow: all that a passive run (/PASSIVE) shows: a small window with
// the run's title, a status line and a progress bar, and nothing to press. It
// runs on a thread of its own, so the work goes on on the caller's thread
// exactly as in a silent run while the window still paints and moves.
#pragma once

#include <windows.h>

#include "strings.h"

class PROGRESSWINDOW {
public:
    // The window's class, by which tests and tools can tell it.
    static constexpr const char* ClassName = "TorvoSetupProgress";

    PROGRESSWINDOW() = default;
    ~PROGRESSWINDOW();   // closes the window
    PROGRESSWINDOW(const PROGRESSWINDOW&) = delete;
    PROGRESSWINDOW& operator=(const PROGRESSWINDOW&) = delete;

    // Shows the window; false (and logged) when it could not be made, and
    // the run then goes on without it.
    bool Open(const STRING& title, const STRING& status);
    // Both may be called from any thread, with or without an open window.
    void SetStatus(const STRING& text);
    void SetProgress(int percent);
    // Destroys the window and waits for its thread.
    void Close();

private:
    static DWORD WINAPI Thread(void* self);
    bool MakeWindow();
    void Layout();

    HANDLE thread = nullptr;
    HANDLE ready = nullptr;   // set once the window exists, or could not be made
    HWND window = nullptr;
    HWND status = nullptr;
    HWND bar = nullptr;
    STRING title;
    STRING statusText;
};
