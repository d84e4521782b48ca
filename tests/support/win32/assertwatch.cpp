// Test programs only: a forgotten assertion question must not hang a test run.
// "/NOASSERT" toggles, so a test that leaves it unbalanced makes the next
// interactive check show a question that nobody answers. Tests that want the
// question answer it within a few seconds; one still open after 20 s is
// answered Yes here and reported on stderr, so the run goes on and the log
// names the check.
#include <windows.h>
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
            fprintf(stderr, "assertwatch: answered Yes to an assertion question left open for 20 s:\n%s\n", text);
            fflush(stderr);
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
