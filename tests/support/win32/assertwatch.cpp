// Test programs only: a forgotten assertion question must not hang a test run.
// Normally assertguard.cpp answers every question without showing it; only
// tests that put the real question back (SetAssertQuestion(nullptr)) show
// one, and they answer it within a few seconds. One still open after 20 s is
// answered Yes here and fails the test that is running, so the run goes on
// and the failure names the check.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

struct SEEN {
    HWND Box;
    DWORD Since;
};

SEEN seen = {nullptr, 0};

BOOL CALLBACK FindQuestion(HWND hwnd, LPARAM result)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[16] = "";
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (pid != GetCurrentProcessId() || strcmp(cls, "#32770") != 0 || !IsWindowVisible(hwnd))
        return TRUE;
    char text[1024] = "";
    GetDlgItemTextA(hwnd, 0xFFFF, text, sizeof(text));
    if (strstr(text, "Unexpected condition") || strstr(text, "unerwartete Situation")) {
        *reinterpret_cast<HWND*>(result) = hwnd;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI Watch(void*)
{
    for (;;) {
        Sleep(1000);
        HWND box = nullptr;
        EnumWindows(FindQuestion, reinterpret_cast<LPARAM>(&box));
        if (box != seen.Box) {
            seen.Box = box;
            seen.Since = GetTickCount();
            continue;
        }
        if (box && GetTickCount() - seen.Since > 20000) {
            char text[1024] = "";
            GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
            ADD_FAILURE() << "an assertion question left open for 20 s was answered Yes:\n" << text;
            PostMessageA(box, WM_COMMAND, IDYES, 0);
            seen.Box = nullptr;
        }
    }
}

struct STARTWATCH {
    STARTWATCH()
    {
        HANDLE thread = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr);
        if (thread)
            CloseHandle(thread);
    }
} startWatch;

} // namespace
