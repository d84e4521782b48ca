// winhelp: the WinHelp viewer and the F1 search through the window tree.
#include "winhelp.h"

#include <windows.h>

#include "torvo.h"

// Walks from the given window up through its parents and asks ShowContext with each one's control
// id; the first id that shows help ends the search.
bool WINHELP::PlatformViewer(void* owner, const char* helpFile, int command, int context)
{
    return WinHelpA(static_cast<HWND>(owner), helpFile, (UINT)command, (ULONG_PTR)context) != FALSE;
}

bool WINHELP::ShowForWindow(void* window)
{
    for (HWND w = static_cast<HWND>(window); w != nullptr; w = GetParent(w)) {
        if (ShowContext(GetDlgCtrlID(w)))
            return true;
    }
    return false;
}

// The search order is the focused control's chain, then windowId, then window's chain, then
// DefaultContext; it returns true once a help file is present, even when nothing was shown.
bool WINHELP::OnHelp(void* window, int windowId)
{
    if (!IsPresent())
        return false;
    if (ShowForWindow(GetFocus()))
        return true;
    if (ShowContext(windowId))
        return true;
    if (ShowForWindow(window))
        return true;
    if (DefaultContext != -1)
        ShowContext(DefaultContext);
    return true;
}
