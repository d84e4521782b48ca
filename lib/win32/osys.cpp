// osys on Win32: kernel objects, resources, registry folders, version, error,
// date and time texts.
#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

#include "../osys.h"
#include "../osysport.h"

namespace osysport {

// The second argument makes a manual-reset event: it stays set, and releases every waiter, until
// EventReset.
void* EventCreate(bool initiallySet) { return CreateEventA(nullptr, TRUE, initiallySet, nullptr); }

bool EventClose(void* event) { return CloseHandle(event) != FALSE; }

bool EventSet(void* event) { return SetEvent(event) != FALSE; }

bool EventReset(void* event) { return ResetEvent(event) != FALSE; }

namespace {
long Wait(HANDLE h, long timeout)
{
    // A negative timeout waits without limit. Any result but WAIT_FAILED is passed on unchanged,
    // as the Win32 wait code.
    DWORD rc = WaitForSingleObject(h, timeout < 0 ? INFINITE : static_cast<DWORD>(timeout));
    return rc == WAIT_FAILED ? WAITFAILED : static_cast<long>(rc);
}
} // namespace

long EventWait(void* event, long timeout) { return Wait(event, timeout); }

void* MutexCreate(bool initiallyOwned, const char* name)
{
    return CreateMutexA(nullptr, initiallyOwned, name);
}

bool MutexClose(void* mutex) { return CloseHandle(mutex) != FALSE; }

long MutexWait(void* mutex, long timeout) { return Wait(mutex, timeout); }

bool MutexRelease(void* mutex) { return ReleaseMutex(mutex) != FALSE; }

void* CritSectCreate()
{
    // Null when the memory cannot be had; the section is initialised only when it exists.
    CRITICAL_SECTION* section = new (std::nothrow) CRITICAL_SECTION;
    if (section != nullptr)
        InitializeCriticalSection(section);
    return section;
}

void CritSectDelete(void* section)
{
    DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(section));
    delete static_cast<CRITICAL_SECTION*>(section);
}

void CritSectEnter(void* section) { EnterCriticalSection(static_cast<CRITICAL_SECTION*>(section)); }

void CritSectLeave(void* section) { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(section)); }

namespace {
struct THREADSTART {
    OSYS::THREADPROC Proc;
    void* Arg;
};

// Carries the portable start routine across the WINAPI calling convention.
DWORD WINAPI ThreadTrampoline(LPVOID param)
{
    // The start record is copied and freed before the routine runs, so it is freed even when the
    // routine never returns.
    THREADSTART start = *static_cast<THREADSTART*>(param);
    delete static_cast<THREADSTART*>(param);
    return static_cast<DWORD>(start.Proc(start.Arg));
}
} // namespace

void* ThreadCreate(OSYS::THREADPROC proc, void* arg, unsigned stackSize)
{
    THREADSTART* start = new (std::nothrow) THREADSTART{proc, arg};
    if (start == nullptr)
        return nullptr;
    DWORD id = 0;
    HANDLE h = ::CreateThread(nullptr, stackSize, ThreadTrampoline, start, 0, &id);
    // Once the thread exists it owns the start record; without a thread it is freed here.
    if (h == nullptr)
        delete start;
    return h;
}

bool ThreadWait(void* thread, long timeout)
{
    if (Wait(thread, timeout) != WAITED)
        return false;
    // The handle is closed only after a completed wait. After a timeout or failure it stays open,
    // so the caller can wait again.
    CloseHandle(thread);
    return true;
}

// As LoadStringA, through the resource functions of the kernel: a run that
// shows no window must not load the window library just for its texts.
int LoadStringResource(int id, void* module, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    HMODULE instance = static_cast<HMODULE>(module);
    // Strings come in blocks of sixteen, each a length and that many UTF-16 units.
    UINT number = static_cast<UINT>(id) & 0xFFFF;
    // Example: id 37 lies in block (37 >> 4) + 1 = 3, as entry 37 & 15 = 5 of that block.
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA((number >> 4) + 1), MAKEINTRESOURCEA(6));   // RT_STRING
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const WCHAR* text = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (!text)
        return 0;
    const WCHAR* end = text + SizeofResource(instance, found) / sizeof(WCHAR);
    // Each entry is its length followed by that many units, so one entry is skipped by moving 1 +
    // length units.
    for (UINT skip = number & 15; skip > 0 && text < end; --skip)
        text += 1 + *text;
    // An empty entry and an entry that runs past the resource's end both give 0.
    if (text >= end || *text == 0 || text + 1 + *text > end)
        return 0;
    int units = *text++;
    // The length is passed explicitly, so the size asked for has no terminator in it.
    int needed = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return 0;
    std::vector<char> whole(static_cast<size_t>(needed));
    WideCharToMultiByte(CP_ACP, 0, text, units, whole.data(), needed, nullptr, nullptr);
    // A text longer than the buffer is cut, as LoadStringA cuts it.
    int copied = needed < size - 1 ? needed : size - 1;
    std::memcpy(buffer, whole.data(), static_cast<size_t>(copied));
    buffer[copied] = '\0';
    // Returns the number of characters copied, not counting the terminator.
    return copied;
}

bool ReadRegistryPath(bool localMachine, const char* key, const char* value, char* out, size_t size)
{
    HKEY hk = nullptr;
    if (RegOpenKeyExA(localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key, 0, KEY_READ, &hk) !=
        ERROR_SUCCESS)
        return false;
    char raw[PATHBUFFER + 1];
    DWORD type = 0;
    // The query may fill at most PATHBUFFER bytes, so raw keeps one byte for the terminator
    // written below.
    DWORD length = PATHBUFFER;
    LONG rc = RegQueryValueExA(hk, value, nullptr, &type, reinterpret_cast<BYTE*>(raw), &length);
    RegCloseKey(hk);
    // Only texts are paths; a stored text need not carry its terminator.
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    raw[length] = '\0';
    DWORD needed = ExpandEnvironmentStringsA(raw, out, static_cast<DWORD>(size));
    // ExpandEnvironmentStringsA gives the size it needs, terminator included; 0 means failure, and
    // a larger size than out holds means the path did not fit.
    return needed != 0 && needed <= size;
}

} // namespace osysport

namespace OSYS {

int GetWindowsVersion()
{
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return 0;
    // 0 when the system is not NT-based, 2 for major version 5 and 1 for any other NT version.
    return info.dwMajorVersion == 5 ? 2 : 1;
}

void Sleep(long milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

STRING GetErrorText(long code)
{
    // LASTERROR picks up the calling thread's last error code.
    if (code == LASTERROR)
        code = static_cast<long>(::GetLastError());
    char text[256] = "<no error>";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                             sizeof(text), nullptr);
    if (n == 0)
        strcpy(text, "<no error>");
    size_t len = strlen(text);
    // Drops the line break that system messages end with, so the text fits inside a log line.
    while (len > 0 && (text[len - 1] == '\r' || text[len - 1] == '\n'))
        text[--len] = '\0';
    return STRING(text);
}

STRING GetProgramPath()
{
    // GetModuleFileNameA cuts the path to the buffer without saying so except
    // by filling it, so the buffer grows until the path and its NUL fit.
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD got = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0)
            return STRING("");
        if (got < buffer.size())
            return STRING(buffer.data());
        // The sizes tried are 260, 520, up to 66560; a path still filling 66560 characters gives
        // an empty text.
        if (buffer.size() >= 65536)
            return STRING("");
        buffer.resize(buffer.size() * 2);
    }
}

long GetLastErrorCode() { return static_cast<long>(::GetLastError()); }

void SetLastErrorCode(long code) { ::SetLastError(static_cast<DWORD>(code)); }

STRING GetDateString()
{
    char text[64] = "";
    if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, text, sizeof(text)) == 0)
        text[0] = '\0';
    return STRING(text);
}

STRING GetTimeString()
{
    char text[64] = "";
    // Always a 24-hour time, whatever the user's time format.
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "HH:mm:ss", text, sizeof(text)) == 0)
        text[0] = '\0';
    return STRING(text);
}

void ReadLocalTime(LOCALTIME& t)
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    t.Year = st.wYear;
    t.Month = st.wMonth;
    t.Day = st.wDay;
    t.Hour = st.wHour;
    t.Minute = st.wMinute;
    t.Second = st.wSecond;
    t.Millisecond = st.wMilliseconds;
}

unsigned long CurrentThreadId() { return ::GetCurrentThreadId(); }

} // namespace OSYS
