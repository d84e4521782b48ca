// ios: the device base with its reader thread, the read with time slices and
// the status table every device starts from.
#include "ios.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "torvo.h"

namespace {

// A null setting must not reach printf's %s.
const char* Text(const STRING& s) { return NullGuard(s, "BASEIO"); }

// A negative timeout never expires; it is waited out in slices of this length
// (a ring-buffer read of 0 ms or less does not wait at all).
const long ENDLESSSLICE = 1000;

long SliceOf(long timeout)
{
    if (timeout < 0)
        return ENDLESSSLICE;
    if (timeout == 0)
        return 0;
    long slice = timeout / 4;
    return slice > 0 ? slice : timeout;
}

} // namespace

BASEIO::BASEIO(const char* ownId, const char* callType, const char* keepOnError, bool deferredStart)
    : Receive(RECEIVEBUFFER), StopSignal(false), Thread(nullptr), OurId(ownId), CallType(callType),
      KeepOnError(keepOnError), LastError(0), LastErrorText("<unknown>"), StartGate(!deferredStart),
      NotifyCallback(nullptr), NotifyContext(nullptr), FeedCallback(nullptr), FeedContext(nullptr),
      Secret(false), Wake(false)
{
    LogLine("BASEIO::BASEIO\n");
    Thread = OSYS::CreateThread(Daemon, this);
    LogLine("BASEIO::BASEIO done\n");
}

BASEIO::~BASEIO()
{
    LogLine("BASEIO::~BASEIO\n");
    KillDaemon();
    LogLine("BASEIO::~BASEIO done\n");
}

bool BASEIO::DevRead(char* /*buffer*/, int* plen)
{
    OSYS::Sleep(250);
    *plen = 0;
    return true;
}

int BASEIO::DevGetNumAvail() { return 0; }

void BASEIO::SetNotifyCallback(NOTIFYCALLBACK callback, void* context)
{
    NotifyCallback = callback;
    NotifyContext = context;
}

void BASEIO::SetFeedCallback(FEEDCALLBACK callback, void* context)
{
    // Under the lock that Feed holds while calling: once this returns, the
    // old callback is neither running nor called again.
    CallbackLock.Enter();
    FeedCallback = callback;
    FeedContext = context;
    CallbackLock.Leave();
}

void BASEIO::SetCallType(const char* callType)
{
    STRING old = CallType;
    CallType = callType;
    LogLineLevel(256, "ISDNIO::SetCallType old=%s, new=%s\n", Text(old), Text(CallType));
}

void BASEIO::SetOurId(const char* ownId)
{
    STRING old = OurId;
    OurId = ownId;
    LogLineLevel(256, "ISDNIO::SetOurId old=%s, new=%s\n", Text(old), Text(OurId));
}

STRING BASEIO::GetInfo(const char* key)
{
    STRING answer;
    if (stricmp(key, "ONLINE", true) == 0)
        answer = "0";
    else if (stricmp(key, "LASTERROR", true) == 0)
        answer.Format("%d", (int)LastError);
    else if (stricmp(key, "LASTERRORSTRING", true) == 0)
        answer = LastErrorText;
    else if (stricmp(key, "OWNID", true) == 0)
        answer = OurId;
    else if (stricmp(key, "CALLERID", true) == 0)
        answer = "<unknown>";
    else if (stricmp(key, "DEVICENAME", true) == 0)
        answer = "BASEIO";
    else
        answer = "BASEIO::BAD-REQUEST";
    return answer;
}

bool BASEIO::Read(char* buffer, int* plen, long timeout, const char* readUntil)
{
    int requested = *plen;
    LogLineLevel(256, "BASEIO::Read %d %d\n", requested, (int)timeout);
    // The stopwatch is a 32-bit count compared unsigned, so that a timeout of
    // -1 never expires.
    uint32_t start = static_cast<uint32_t>(OSYS::GetMilliseconds(false));
    uint32_t elapsed = 0;
    long slice = SliceOf(timeout);
    int filled = 0;
    for (;;) {
        int got = requested - filled;
        Receive.Read(buffer + filled, &got, slice, readUntil);
        filled += got;
        LogLineLevel(257, "BASEIO::Read got %d byte packet\n", got);

        uint32_t now = static_cast<uint32_t>(OSYS::GetMilliseconds(false));
        if (now < start) {
            LogLine("BASEIO::Read *** WARNING!!! *** negative time diff %d ms\n", (int)(now - start));
            elapsed = 0;
        } else {
            elapsed = now - start;
        }
        LogLineLevel(257, "BASEIO::Read loop fill= %d, dura= %d\n", filled, (int)elapsed);

        if (got > 0 && readUntil && std::strchr(readUntil, buffer[filled - 1])) {
            LogLineLevel(256, "BASEIO::Read got readuntil byte ... break;\n");
            break;
        }
        if (filled >= requested || elapsed >= static_cast<uint32_t>(timeout))
            break;
    }
    *plen = filled;
    LogLineLevel(256, "BASEIO::~Read done l2=%d, *plen= %d, dura= %d\n", requested - filled, filled, (int)elapsed);
    return filled > 0;
}

bool BASEIO::Write(const char* data, int len)
{
    LogLineLevel(256, "BASEIO::Write len %d\n", len);
    if (len == -1)
        len = data ? static_cast<int>(std::strlen(data)) : 0;
    bool ok = DevWrite(data, len);
    LogLineLevel(256, "BASEIO::~Write ok %d\n", ok);
    return ok;
}

bool BASEIO::WriteSecret(const char* data, int len)
{
    Secret = true;
    bool ok = Write(data, len);
    Secret = false;
    return ok;
}

bool BASEIO::Feed(const char* data, int len)
{
    LogLineLevel(257, "BASEIO::Feed len %d\n", len);
    bool ok = true;
    CallbackLock.Enter();
    if (FeedCallback) {
        FeedCallback(FeedContext, data, len);
        CallbackLock.Leave();
    } else {
        CallbackLock.Leave();
        ok = Receive.Write(data, len);
    }
    LogLineLevel(258, "BASEIO::~Feed ok %d\n", ok);
    return ok;
}

unsigned long BASEIO::Daemon(void* self)
{
    static_cast<BASEIO*>(self)->DaemonLoop();
    return 0;
}

void BASEIO::DaemonLoop()
{
    StartGate.Wait(OSYS::WAITFOREVER);
    // Stopped before the device finished building: touch none of its operations.
    if (StopRequested())
        return;
    IOS::RaiseThreadPriority();
    LogLineLevel(256, "BASEIO::Daemon\n");
    // On the heap: the thread has a 32 KiB stack and the logger needs 8 KiB of it.
    std::unique_ptr<char[]> buffer(new char[READCHUNK]);
    do {
        int avail = DevGetNumAvail();
        LogLineLevel(258, "BASEIO::Daemon numavail %d\n", avail);
        // Asking for 1 byte when none is waiting makes the device read block.
        int len = avail < 0 || avail > READCHUNK ? READCHUNK : (avail == 0 ? 1 : avail);
        // Reset before the read: a call that comes up after the read found
        // none still ends the pause below.
        Wake.Reset();
        if (DevRead(buffer.get(), &len)) {
            LogLineLevel(258, "BASEIO::Daemon read %d\n", len);
            if (len > 0)
                Feed(buffer.get(), len);
        } else if (!StopRequested()) {
            // A stop asked for before the Reset above has had its wake-up
            // cleared by it: checked here, or closing the device would wait
            // out the pause (100 ms at the end of every mail session).
            LogLineLevel(258, "BASEIO::Daemon about to Sleep(100)\n");
            Wake.Wait(100);
        }
    } while (!StopRequested());
    LogLineLevel(256, "BASEIO::~Daemon\n");
}

void BASEIO::KillDaemon()
{
    LogLineLevel(256, "BASEIO::KillDaemon\n");
    if (Thread) {
        LogLineLevel(256, "BASEIO::KillDaemon about to post\n");
        StopSignal.Set();
        Wake.Set();
        // A reader thread waiting for room in a buffer nobody reads gives up
        // its bytes instead of holding KillDaemon forever.
        Receive.Cancel();
        LogLineLevel(256, "BASEIO::KillDaemon about posted\n");
        // A thread still waiting at the gate must pass it to see the stop.
        StartGate.Set();
        OSYS::WaitThread(Thread, OSYS::WAITFOREVER);
        LogLineLevel(256, "BASEIO::KillDaemon thread completed\n");
        Thread = nullptr;
    }
    LogLineLevel(256, "BASEIO::KillDaemon done\n");
}
