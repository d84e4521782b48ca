// setuplock: one setup per product at a time (see setuplock.h).
#include "setuplock.h"

#include <windows.h>

#include "installpages.h"
#include "osys.h"
#include "messagebox.h"
#include "silent.h"
#include "torvo.h"

SETUPLOCK::~SETUPLOCK()
{
    if (mutex != nullptr)
        CloseHandle(static_cast<HANDLE>(mutex));
}

bool SETUPLOCK::Acquire(const char* iniKey)
{
    STRING name = SetupLockName(iniKey);
    // The mutex is never owned: its existence is the lock. It goes when the
    // last process holding a handle ends, however that process ends.
    HANDLE handle = CreateMutexA(nullptr, FALSE, name);
    DWORD error = GetLastError();
    if (handle == nullptr) {
        LogLine("SETUPLOCK::Acquire %s failed: %s\n", static_cast<const char*>(name),
                static_cast<const char*>(OSYS::GetErrorText(error)));
        return error != ERROR_ACCESS_DENIED;   // denied: another user's setup holds it
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        LogLine("SETUPLOCK::Acquire %s: another setup of this product is running\n", static_cast<const char*>(name));
        return false;
    }
    mutex = handle;
    LogLine("SETUPLOCK::Acquire %s\n", static_cast<const char*>(name));
    return true;
}

void SETUPLOCK::Release()
{
    if (mutex != nullptr)
        CloseHandle(static_cast<HANDLE>(mutex));
    mutex = nullptr;
}

int AnotherSetupRuns(bool silent, const char* appName)
{
    if (silent)
        return SETUPEXIT_BUSY;
    STRING text = LanguageString(2960);
    text.Replace("$PROGRAM", appName);
    OSYS::MessageError(nullptr, LanguageString(2900), text);
    return SETUPEXIT_BUSY;
}
