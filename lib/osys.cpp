// osys: the platform-free part of the OS services: stopwatch, dates, system
// folder table, threads and the logging and checks of the thread primitives.
// The platform calls themselves are in win32/ and posix/osys.cpp.
#include "osys.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "osysport.h"
#include "torvo.h"

namespace {

// Handles appear in log lines as eight hex digits, as on the 32-bit product.
unsigned Hex(const void* handle) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)); }

// -1 while unset. Atomic, so that a reset from another thread is never seen half-written.
std::atomic<long long> stopwatchBase{-1};

// Registry key shared by most rows of the folder table below.
const char* const SHELLFOLDERS = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// One table row: for path kind Kind, LocalMachine, Key and Value are handed as they are to
// osysport::ReadRegistryPath.
struct SYSPATHROW {
    unsigned Kind;
    bool LocalMachine;
    const char* Key;
    const char* Value;
};

// Kinds 3, 4 and 9 have no row, so asking for them trips the assertion in GetWin32SystemPath.
const SYSPATHROW sysPaths[] = {
    {SYSPATH_PROGRAMS, false, SHELLFOLDERS, "Programs"},
    {SYSPATH_STARTUP, false, SHELLFOLDERS, "Startup"},
    {SYSPATH_PROGRAMFILES, true, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"},
    {SYSPATH_APPDATA, false, SHELLFOLDERS, "AppData"},
    {SYSPATH_PERSONAL, false, SHELLFOLDERS, "Personal"},
    {SYSPATH_MYPICTURES, false, SHELLFOLDERS, "My Pictures"},
    {SYSPATH_DESKTOP, false, SHELLFOLDERS, "Desktop"},
    {SYSPATH_COMMONPROGRAMS, true, SHELLFOLDERS, "Common Programs"},
    {SYSPATH_COMMONSTARTMENU, true, SHELLFOLDERS, "Common Start Menu"},
};

} // namespace

STRING GetWin32SystemPath(unsigned kind)
{
    // An unknown kind keeps this default row, so after the assertion reports it the registry read
    // still runs and its failure path returns the empty string.
    SYSPATHROW row = {kind, false, SHELLFOLDERS, ""};
    bool known = false;
    // The loop does not stop at a match; each kind appears once, so the one matching row is used.
    for (const SYSPATHROW& r : sysPaths)
        if (r.Kind == kind) {
            row = r;
            known = true;
        }
    if (!known)
        AssertHandler(0, "FALSE", __FILE__, __LINE__, nullptr, 0);

    char path[osysport::PATHBUFFER];
    // On a failed read the kind goes into the assertion's info text, and the caller gets an empty
    // STRING.
    if (!osysport::ReadRegistryPath(row.LocalMachine, row.Key, row.Value, path, sizeof(path))) {
        char info[64];
        snprintf(info, sizeof(info), "GetWin32SystemPath %u", kind);
        AssertHandler(0, "rc==ERROR_SUCCESS", __FILE__, __LINE__, info, 1);
        return STRING("");
    }
    STRING result(path);
    // Callers can append a name directly: "C:\Programs" becomes "C:\Programs\", and a read that
    // yields an empty text becomes "\".
    if (result.Length() == 0 || result[result.Length() - 1] != '\\')
        result += "\\";
    return result;
}

namespace OSYS {

namespace {

// Both resource getters share this; secret changes only the log line, which then shows the length
// instead of the text.
STRING StringResource(int id, void* module, bool secret)
{
    // The 256-byte buffer caps the resource at 255 characters plus the terminator.
    char text[256];
    if (osysport::LoadStringResource(id, module, text, sizeof(text)) == 0)
        snprintf(text, sizeof(text), "<STR-ERR>");
    if (secret)
        LogLineLevel(12, "OSYS::GetSecretFromResource %d returns %d characters\n", id, static_cast<int>(strlen(text)));
    else
        LogLineLevel(12, "OSYS::GetStringFromResource %d returns %s\n", id, text);
    STRING result(text);
    // The stack copy of a secret goes with this call.
    volatile char* wipe = text;
    for (size_t i = 0; i < sizeof text; ++i)
        wipe[i] = 0;
    return result;
}

} // namespace

STRING GetStringFromResource(int id, void* module) { return StringResource(id, module, false); }

STRING GetSecretFromResource(int id, void* module) { return StringResource(id, module, true); }

long GetMilliseconds(bool reset)
{
    LOCALTIME t;
    ReadLocalTime(t);
    // Milliseconds counted from the month's day number: day 2 at 00:00:01.500 gives 1500 + 1000 *
    // (1 + 60 * (0 + 60 * (0 + 24 * 2))) = 172802500, and day 31 near midnight reaches about
    // 2.76e9.
    long long m = t.Millisecond + 1000LL * (t.Second + 60LL * (t.Minute + 60LL * (t.Hour + 24LL * t.Day)));
    long long base = stopwatchBase.load();
    // The load and the store are separate steps, so two threads making the first call together may
    // each set the base; the later store wins.
    if (base < 0 || reset) {
        stopwatchBase.store(m);
        return 0;
    }
    // A 32-bit count: late in a month the raw value passes 2^31, and differences
    // wrap as they always did for callers that compare them unsigned.
    return static_cast<int32_t>(static_cast<uint32_t>(m - base));
}

time_t GetSeconds() { return time(nullptr); }

STRING GetIsoDate()
{
    LOCALTIME t;
    ReadLocalTime(t);
    char text[32];
    snprintf(text, sizeof(text), "%04d-%02d-%02d", t.Year, t.Month, t.Day);
    return STRING(text);
}

THREADHANDLE CreateThread(THREADPROC proc, void* arg)
{
    // 0x8000 bytes is the 32 KiB stack promised in the header.
    void* thread = osysport::ThreadCreate(proc, arg, 0x8000);
    // Hex keeps only the low 32 bits of a 64-bit handle in the log.
    LogLine("OSYS::CreateThread returned %08x\n", Hex(thread));
    return thread;
}

bool WaitThread(THREADHANDLE thread, long timeout)
{
    // A zero timeout is a poll, so it is not logged and polling loops do not flood the log.
    if (timeout != 0)
        LogLine("OSYS::WaitThread hThread=%08x, timeout= %d\n", Hex(thread), (int)timeout);
    // A null handle is reported and then answered with false, since there is nothing to wait for.
    AssertHandler(thread != nullptr, "hThread!=NULL", __FILE__, __LINE__, nullptr, 0);
    if (thread == nullptr)
        return false;
    if (osysport::ThreadWait(thread, timeout))
        return true;
    if (timeout != 0)
        LogLine("OSYS::WaitThread hThread=%08x timeout= %d failed\n", Hex(thread), (int)timeout);
    return false;
}

} // namespace OSYS

EVENTSEM::EVENTSEM(bool initiallySet) : hev(osysport::EventCreate(initiallySet))
{
    // The log shows 00000000 before VERIFY reports a failed creation.
    LogLineLevel(7, "EVENTSEM::EVENTSEM created %08x\n", Hex(hev));
    VERIFY(this->hev);
}

EVENTSEM::~EVENTSEM()
{
    // The handle is kept for the log line after hev is cleared.
    void* closed = hev;
    // Destroying an event whose creation failed counts as a failure for VERIFY.
    bool ok = hev != nullptr && osysport::EventClose(hev);
    hev = nullptr;
    LogLineLevel(12, "EVENTSEM::~EVENTSEM deleted %08x\n", Hex(closed));
    VERIFY(ok);
}

void EVENTSEM::Set()
{
    // Unlike the destructor, Set and Reset on a null handle count as success.
    bool ok = hev == nullptr || osysport::EventSet(hev);
    LogLineLevel(12, "EVENTSEM::Set %08x\n", Hex(hev));
    VERIFY(ok);
}

void EVENTSEM::Reset()
{
    bool ok = hev == nullptr || osysport::EventReset(hev);
    LogLineLevel(12, "EVENTSEM::Reset %08x\n", Hex(hev));
    VERIFY(ok);
}

bool EVENTSEM::Wait(long timeout)
{
    // A null handle is treated as a failed wait; a timeout gives false without an assertion.
    long rc = hev != nullptr ? osysport::EventWait(hev, timeout) : osysport::WAITFAILED;
    LogLineLevel(12, "EVENTSEM::Wait %08x rc=%d\n", Hex(hev), (int)rc);
    if (rc == osysport::WAITFAILED)
        AssertHandler(0, "rc!=WAIT_FAILED", __FILE__, __LINE__, nullptr, 0);
    return rc == osysport::WAITED;
}

MUTEXSEM::MUTEXSEM(bool initiallyOwned, const char* name)
    : hmux(osysport::MutexCreate(initiallyOwned, name))
{
    LogLineLevel(11, "MUTEXSEM::MUTEXSEM created %08x, name= %s\n", Hex(hmux), name ? name : "<NULL>");
    VERIFY(this->hmux);
}

MUTEXSEM::~MUTEXSEM()
{
    LogLineLevel(11, "MUTEXSEM::MUTEXSEM delete %08x\n", Hex(hmux));
    bool ok = hmux != nullptr && osysport::MutexClose(hmux);
    hmux = nullptr;
    VERIFY(ok);
}

bool MUTEXSEM::Request(long timeout)
{
    // Only WAITED gives true, so an abandoned mutex also returns false here although it is now
    // owned.
    long rc = hmux != nullptr ? osysport::MutexWait(hmux, timeout) : osysport::WAITFAILED;
    if (rc == osysport::WAITFAILED)
        AssertHandler(0, "rc!=WAIT_FAILED", __FILE__, __LINE__, nullptr, 0);
    LogLineLevel(11, "MUTEXSEM::MUTEXSEM obtained %08x rc= %d\n", Hex(hmux), (int)rc);
    return rc == osysport::WAITED;
}

void MUTEXSEM::Release()
{
    // Release on a null handle counts as a failure, unlike EVENTSEM::Set.
    bool ok = hmux != nullptr && osysport::MutexRelease(hmux);
    LogLineLevel(11, "MUTEXSEM::MUTEXSEM released %08x rc= %d\n", Hex(hmux), ok ? 1 : 0);
    VERIFY(ok);
}

CRITSECT::CRITSECT() : pCritSect(osysport::CritSectCreate())
{
    // A failed creation is reported here; Enter and Leave then do nothing.
    VERIFY(this->pCritSect);
}

CRITSECT::~CRITSECT()
{
    if (pCritSect != nullptr)
        osysport::CritSectDelete(pCritSect);
    // Cleared so that a later Enter or Leave on this object finds null and does nothing.
    pCritSect = nullptr;
}

void CRITSECT::Enter()
{
    if (pCritSect != nullptr)
        osysport::CritSectEnter(pCritSect);
}

void CRITSECT::Leave()
{
    // Skipped exactly when Enter was skipped, so each Enter and Leave pair stays matched.
    if (pCritSect != nullptr)
        osysport::CritSectLeave(pCritSect);
}
