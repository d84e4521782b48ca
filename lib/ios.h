// ios: BASEIO, the abstract connection-oriented byte device. A device owns a
// reader thread that pulls what the device receives into a 64 KiB ring buffer
// (or hands it to a feed callback); the application reads from the buffer with
// a timeout and writes straight to the device.
#pragma once

#include <atomic>
#include <cstdint>

#include "osys.h"
#include "ringbuffers.h"
#include "strings.h"

class BASEIO {
public:
    // Receives the device's bytes on the reader thread instead of the ring buffer.
    typedef void (*FEEDCALLBACK)(void* context, const char* data, int len);
    typedef void (*NOTIFYCALLBACK)(void* context, int event);

    enum { RECEIVEBUFFER = 0x10000, READCHUNK = 8192 };

    // deferredStart: the reader thread waits until the device class calls
    // OpenStartGate at the end of its own constructor, so that the thread
    // never calls a virtual operation of a half-built device.
    BASEIO(const char* ownId, const char* callType, const char* keepOnError, bool deferredStart);

    // Slots 0 to 2: the device's own byte transfer.
    virtual bool DevRead(char* buffer, int* plen);      // base: sleeps 250 ms, reads nothing
    virtual bool DevWrite(const char* data, int len) = 0;
    virtual int DevGetNumAvail();                       // base: 0

    // A device class stops the reader thread (KillDaemon) in its own destructor,
    // after ending whatever blocks its DevRead.
    virtual ~BASEIO();

    virtual bool DevPresent() = 0;
    virtual bool MakeCall(const char* address) = 0;
    virtual bool AcceptCall() = 0;
    virtual bool DropCall() = 0;
    virtual void SetNotifyCallback(NOTIFYCALLBACK callback, void* context);
    virtual void SetFeedCallback(FEEDCALLBACK callback, void* context);
    virtual void SetCallType(const char* callType);
    virtual void SetOurId(const char* ownId);
    // Status by key (case-insensitive): ONLINE, LASTERROR, LASTERRORSTRING,
    // OWNID, CALLERID, DEVICENAME; "BASEIO::BAD-REQUEST" for others.
    virtual STRING GetInfo(const char* key);

    // Up to *plen bytes within timeout ms (-1: no limit), ending early after a
    // byte of readUntil (null: none). *plen becomes the count; true when above 0.
    bool Read(char* buffer, int* plen, long timeout, const char* readUntil = nullptr);
    // len -1: a zero-terminated text. DevWrite's result.
    bool Write(const char* data, int len = -1);
    // As Write, for bytes that must not reach the log (a password): the device
    // leaves them out of its traces.
    bool WriteSecret(const char* data, int len = -1);
    // Received bytes: to the feed callback when one is set, else to the ring buffer.
    bool Feed(const char* data, int len);
    // Stops the reader thread and waits for it; harmless when none runs.
    void KillDaemon();

protected:
    void OpenStartGate() { StartGate.Set(); }
    bool StopRequested() { return StopSignal.Wait(0); }
    // Lets a device's blocking wait end when the reader thread is being stopped.
    EVENTSEM& StopEvent() { return StopSignal; }
    bool SecretWrite() const { return Secret; }
    // A call came up: the reader thread, resting after a read that found the
    // device offline, starts reading at once instead of after its pause.
    void WakeReader() { Wake.Set(); }

    RINGBUFFER Receive;
    EVENTSEM StopSignal;
    OSYS::THREADHANDLE Thread;
    STRING OurId;
    STRING CallType;
    STRING KeepOnError;
    std::atomic<int32_t> LastError;   // the device's code; set by both threads
    STRING LastErrorText;
    EVENTSEM StartGate;
    NOTIFYCALLBACK NotifyCallback;
    void* NotifyContext;
    FEEDCALLBACK FeedCallback;
    void* FeedContext;

private:
    static unsigned long Daemon(void* self);
    void DaemonLoop();

    CRITSECT CallbackLock;   // the feed callback against its replacement
    bool Secret;             // set while WriteSecret's bytes are in DevWrite
    EVENTSEM Wake;           // ends the reader's pause after a failed read
};

namespace IOS {
// Platform half: raises the calling (reader) thread to above-normal priority.
void RaiseThreadPriority();
}
