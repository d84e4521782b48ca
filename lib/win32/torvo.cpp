// torvo on Win32: the log file, lock and debugger output, the assertion
// dialog, and the list-view hot key.
#include <windows.h>
#include <commctrl.h>

#include "../torvo.h"
#include "../torvoport.h"

namespace torvoport {

void* OpenLogFile(const char* name, bool append, bool writeThrough)
{
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (writeThrough ? FILE_FLAG_WRITE_THROUGH : 0);
    // An appended log may be shared by runs at the same time (a second setup
    // that finds the first one busy): with append-only access every write
    // lands whole at the end of the file, whoever else writes to it.
    DWORD access = append ? FILE_APPEND_DATA : GENERIC_WRITE;
    DWORD share = append ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    HANDLE h = CreateFileA(name, access, share, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    return h;
}

void WriteLogFile(void* file, const char* data, size_t length)
{
    DWORD written = 0;
    WriteFile(static_cast<HANDLE>(file), data, static_cast<DWORD>(length), &written, nullptr);
}

void CloseLogFile(void* file) { CloseHandle(static_cast<HANDLE>(file)); }

namespace {
// A Win32 mutex is re-entrant for its owner, which an assertion raised while
// writing a line relies on.
HANDLE LogMutex()
{
    static HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    return mutex;
}
} // namespace

void LockLog() { WaitForSingleObject(LogMutex(), INFINITE); }

bool UnlockLog() { return ReleaseMutex(LogMutex()) != FALSE; }

void DebugOutput(const char* line) { OutputDebugStringA(line); }

int AskContinue(const char* question, const char* caption)
{
    // No owner: a worker thread may ask too.
    return MessageBoxA(nullptr, question, caption, MB_ICONERROR | MB_YESNO) == IDYES ? 1 : 0;
}

bool DebuggerAttached() { return IsDebuggerPresent() != FALSE; }

void Breakpoint() { DebugBreak(); }

// ExitProcess stops the other threads before anything is torn down, so a worker
// cannot run into destroyed globals.
void EndProcess(int exitCode) { ExitProcess(static_cast<UINT>(exitCode)); }

} // namespace torvoport

namespace {

void Beeps(const DWORD (*tones)[2], int count)
{
    for (int i = 0; i < count; ++i) {
        if (tones[i][0] == 0)
            Sleep(tones[i][1]);
        else
            Beep(tones[i][0], tones[i][1]);
        Sleep(10);
    }
}

bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

} // namespace

bool LogHotKey(unsigned int message, uintptr_t, intptr_t lParam)
{
    if (message != WM_NOTIFY || lParam == 0)
        return false;
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (static_cast<int>(header->code) != static_cast<int>(LVN_KEYDOWN))
        return false;
    if (!KeyDown(VK_CONTROL) || !KeyDown(VK_SHIFT))
        return false;
    static const DWORD rising[][2] = {{440, 200}, {660, 100}, {880, 100}};
    static const DWORD hard[][2] = {{440, 200}, {660, 100}, {880, 100}, {0, 100}, {880, 100}};
    static const DWORD falling[][2] = {{880, 100}, {660, 100}, {440, 100}};
    switch (reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey) {
    case VK_F5:
        LogOption("/LOGIT");
        Beeps(rising, 3);
        return true;
    case VK_F6:
        LogOption("/LOGITHARD");
        Beeps(hard, 5);
        return true;
    case VK_F8:
        LogOption("/LOGITCLOSE");
        Beeps(falling, 3);
        return true;
    default:
        return false;
    }
}
