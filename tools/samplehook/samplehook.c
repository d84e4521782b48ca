/* samplehook: a setup hook library that writes one line per event it receives,
   so that vendors can see what setup tells a hook and tests can check it.

   Lines go to the file named by the environment variable SAMPLEHOOK_LOG, or to
   samplehook.log in the library's own folder:
     attach                          the library was loaded
     SetupHook <event> <text>        text "(null)" for a null text
     NewSetupHook <event> <a2> <a3> <a4> <a5> <a6> [text=<a6 as text>]
     detach unload | detach exit     unloaded by setup, or at process end */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "setuphook.h"

static char logPath[MAX_PATH + 32];

static void Record(const char* line)
{
    HANDLE file = CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written;
    if (file == INVALID_HANDLE_VALUE)
        return;
    WriteFile(file, line, (DWORD)strlen(line), &written, NULL);
    WriteFile(file, "\r\n", 2, &written, NULL);
    CloseHandle(file);
}

static void ChooseLogPath(HINSTANCE self)
{
    DWORD n = GetEnvironmentVariableA("SAMPLEHOOK_LOG", logPath, sizeof(logPath));
    if (n > 0 && n < sizeof(logPath))
        return;
    n = GetModuleFileNameA(self, logPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        strcpy(logPath, "samplehook.log");
        return;
    }
    char* slash = strrchr(logPath, '\\');
    strcpy(slash != NULL ? slash + 1 : logPath, "samplehook.log");
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ChooseLogPath(self);
        Record("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        Record(reserved == NULL ? "detach unload" : "detach exit");
    }
    return TRUE;
}

#ifndef SAMPLEHOOK_NO_SETUPHOOK
int SETUPHOOK_CALL SetupHook(int event, const char* text)
{
    char line[1024];
    snprintf(line, sizeof(line), "SetupHook %d %s", event, text != NULL ? text : "(null)");
    Record(line);
    return 1;
}
#endif

int SETUPHOOK_CALL NewSetupHook(int event, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6)
{
    char line[1024];
    int n = snprintf(line, sizeof(line), "NewSetupHook %d %lld %lld %lld %lld %lld", event, (long long)a2,
                     (long long)a3, (long long)a4, (long long)a5, (long long)a6);
    /* Event 2 passes the uninstall key name as a text. */
    if (event == NEWSETUPHOOK_UNINSTALLSTART && a6 != 0 && n > 0 && (size_t)n < sizeof(line))
        snprintf(line + n, sizeof(line) - n, " text=%s", (const char*)a6);
    Record(line);
#ifdef SAMPLEHOOK_PRESS_NEXT
    /* A user quicker than the copy page: Next pressed the moment it becomes
       usable, before the page has gone on by itself (NoCopyComplete). */
    if (event == NEWSETUPHOOK_COPYDONE) {
        HWND next = GetDlgItem((HWND)a3, 10781);
        EnableWindow(next, TRUE);
        PostMessageA((HWND)a3, WM_COMMAND, MAKEWPARAM(10781, BN_CLICKED), (LPARAM)next);
    }
#endif
#ifdef SAMPLEHOOK_WAIT
    /* Holds the run where its work starts, for a test that looks at what is
       shown meanwhile; never longer than 30 seconds. */
    if (event == NEWSETUPHOOK_COPYSTART || event == NEWSETUPHOOK_REMOVESTART) {
        char go[MAX_PATH];
        DWORD n = GetEnvironmentVariableA("SAMPLEHOOK_WAITFOR", go, sizeof(go));
        for (int waited = 0; n > 0 && n < sizeof(go) && waited < 30000; waited += 20) {
            if (GetFileAttributesA(go) != INVALID_FILE_ATTRIBUTES)
                break;
            Sleep(20);
        }
    }
#endif
    return 1;
}
