// osys: the thin layer over the operating system. String resources, system
// folders, the Windows version, threads, stopwatch, date and error texts, and
// the thread primitives EVENTSEM, MUTEXSEM and CRITSECT.
//
// lib/win32/osys.cpp implements it on Win32; lib/posix/osys.cpp gives the
// native build the same primitives in standard C++ (resources, registry
// folders and the Windows version there are stand-ins that report nothing).
#pragma once

#include <ctime>

#include "strings.h"

// Path kinds of GetWin32SystemPath; 3, 4 and 9 are not assigned.
enum : unsigned {
    SYSPATH_PROGRAMS = 0,
    SYSPATH_STARTUP = 1,
    SYSPATH_PROGRAMFILES = 2,
    SYSPATH_APPDATA = 5,
    SYSPATH_PERSONAL = 6,
    SYSPATH_MYPICTURES = 7,
    SYSPATH_DESKTOP = 8,
    SYSPATH_COMMONPROGRAMS = 10,
    SYSPATH_COMMONSTARTMENU = 11
};

// A well-known folder read from the registry's Shell Folders keys, with
// environment references expanded and a trailing backslash; empty when the
// value is missing (reported by a quiet assertion).
STRING GetWin32SystemPath(unsigned kind);

namespace OSYS {

// Wait without time limit, for WaitThread, EVENTSEM::Wait and MUTEXSEM::Request.
const long WAITFOREVER = -1;

// Thread handles are owned by the caller until WaitThread reports the end.
typedef void* THREADHANDLE;
typedef unsigned long (*THREADPROC)(void* arg);

// Text of string resource id in module (an HINSTANCE on Win32); "<STR-ERR>"
// when the module has no such string. At most 255 characters.
STRING GetStringFromResource(int id, void* module);
// The same for a string that is a secret (a key): the log tells only that it
// was read and how long it is, since logs are sent to support desks.
STRING GetSecretFromResource(int id, void* module);

// 0 Windows 9x family, 1 Windows NT other than 5.x, 2 Windows NT 5.x.
int GetWindowsVersion();

// Milliseconds since the stopwatch base. The first call, or a call with reset,
// sets the base and returns 0. The count restarts each month and follows clock
// changes, so a difference can be negative.
long GetMilliseconds(bool reset = false);

// Calendar seconds, as the C library's time().
time_t GetSeconds();

void Sleep(long milliseconds);

// Starts proc(arg) on a thread with a 32 KiB stack; null on failure.
THREADHANDLE CreateThread(THREADPROC proc, void* arg);

// True when the thread has ended within timeout ms; the handle is then closed
// and must not be used again. On false the handle stays open.
bool WaitThread(THREADHANDLE thread, long timeout);

// The system's message text for an error code (-4711: this thread's last
// error), without trailing line breaks; "<no error>" when there is none.
const long LASTERROR = -4711;
STRING GetErrorText(long code);

// Full path of the running program, however deep its folder; empty when it
// cannot be read.
STRING GetProgramPath();

// This thread's last system error (GetLastError on Win32, errno natively).
long GetLastErrorCode();
void SetLastErrorCode(long code);

// Today as "YYYY-MM-DD", today in the user's short date format, now as "HH:mm:ss".
STRING GetIsoDate();
STRING GetDateString();
STRING GetTimeString();

// The local time split into fields (month 1-12), milliseconds included.
struct LOCALTIME {
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
};
void ReadLocalTime(LOCALTIME& t);

// An id of the calling thread (the platform's id on Win32).
unsigned long CurrentThreadId();

} // namespace OSYS

// An unnamed manual-reset event.
class EVENTSEM {
public:
    void* hev;

    explicit EVENTSEM(bool initiallySet = false);
    ~EVENTSEM();
    EVENTSEM(const EVENTSEM&) = delete;
    EVENTSEM& operator=(const EVENTSEM&) = delete;

    void Set();
    void Reset();
    // True when the event was set within timeout ms (OSYS::WAITFOREVER: no limit).
    bool Wait(long timeout);
};

// A mutex, owned by a thread and re-entrant for it. A named one is shared with
// other processes on Win32 (natively, within the process).
class MUTEXSEM {
public:
    void* hmux;

    explicit MUTEXSEM(bool initiallyOwned = false, const char* name = nullptr);
    ~MUTEXSEM();
    MUTEXSEM(const MUTEXSEM&) = delete;
    MUTEXSEM& operator=(const MUTEXSEM&) = delete;

    // True when ownership was obtained within timeout ms. A mutex abandoned by
    // a thread that ended while owning it gives false, yet (as on Win32) the
    // caller then owns it and must Release it.
    bool Request(long timeout);
    void Release();
};

// A re-entrant critical section. The platform object lives on the heap so that
// this object is one pointer wide; Enter and Leave do nothing while it is null.
class CRITSECT {
public:
    void* pCritSect;

    CRITSECT();
    ~CRITSECT();
    CRITSECT(const CRITSECT&) = delete;
    CRITSECT& operator=(const CRITSECT&) = delete;

    void Enter();
    void Leave();
};
