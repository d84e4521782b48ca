// ringbuffers: the byte ring buffer between a reader thread and the application.
#include "ringbuffers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "app.h"
#include "torvo.h"

namespace {

// The source-tree marker exists in the current directory only when a
// development build runs from its source tree.
bool InSourceTree()
{
    FILE* f = std::fopen(APP::SourceTreeMarker, "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

const long WAITSTEP = 100;            // ms at most between looks for free room
const uint32_t WAITBEFORECHECK = 2000; // ms of waiting that a source tree reports

} // namespace

RINGBUFFER::RINGBUFFER(int initSize)
    : WriterWaiting(false), Cancelled(false), Data(nullptr), WriteCount(0), ReadCount(0), Size(0)
{
    LogLine("RINGBUFFER::RINGBUFFER initsize=%d\n", initSize);
    if (initSize > 0)
        Data = new (std::nothrow) char[initSize];
    VERIFY(this->Data);
    if (Data)
        Size = initSize;
}

RINGBUFFER::~RINGBUFFER()
{
    Lock.Request(OSYS::WAITFOREVER);
    delete[] Data;
    Data = nullptr;
    Size = 0;
    Lock.Release();
}

int RINGBUFFER::Stored()
{
    Lock.Request(OSYS::WAITFOREVER);
    int n = WriteCount - ReadCount;
    Lock.Release();
    return n;
}

// Positions are the counts modulo Size; a wrapped block is copied in two parts.
void RINGBUFFER::CopyIn(const char* data, int len)
{
    int pos = WriteCount % Size;
    int first = std::min(len, Size - pos);
    std::memcpy(Data + pos, data, first);
    std::memcpy(Data, data + first, len - first);
    WriteCount += len;
}

void RINGBUFFER::CopyOut(char* dest, int len)
{
    int pos = ReadCount % Size;
    int first = std::min(len, Size - pos);
    std::memcpy(dest, Data + pos, first);
    std::memcpy(dest + first, Data, len - first);
    ReadCount += len;
    // A buffer that never runs empty would let the counts overflow; moving
    // both back by Size keeps every position.
    if (ReadCount >= Size) {
        ReadCount -= Size;
        WriteCount -= Size;
    }
}

// How many of the next n stored bytes to deliver: up to and including the
// first byte of readUntil (its NUL included).
int RINGBUFFER::UntilLength(int n, const char* readUntil) const
{
    bool stop[256] = {true};   // [0]: the set's own NUL
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(readUntil); *p; ++p)
        stop[*p] = true;
    for (int i = 0; i < n; ++i)
        if (stop[static_cast<unsigned char>(Data[(ReadCount + i) % Size])])
            return i + 1;
    return n;
}

bool RINGBUFFER::Write(const void* data, int len)
{
    LogLineLevel(259, "RINGBUFFER::Write %d\n", len);
    if (!Data)
        return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    bool waiting = false, checked = false;
    uint32_t waitStart = 0;
    Lock.Request(OSYS::WAITFOREVER);
    while (len > 0) {
        // A block larger than the whole buffer goes in pieces of at most Size.
        int piece = std::min(len, Size);
        if (ReadCount + Size - WriteCount >= piece) {
            // The signal is set exactly while bytes are stored.
            bool wasEmpty = WriteCount == ReadCount;
            CopyIn(p, piece);
            p += piece;
            len -= piece;
            if (wasEmpty)
                DataAvail.Set();
            continue;
        }
        if (Cancelled) {
            LogLine("RINGBUFFER::Write cancelled, %d bytes dropped\n", len);
            ok = false;
            break;
        }
        LogLine("RINGBUFFER::Write Buffer full -- waiting ...\n");
        uint32_t now = static_cast<uint32_t>(OSYS::GetMilliseconds(false));
        bool report = false;
        if (!waiting) {
            waiting = true;
            waitStart = now;
        } else if (!checked && now - waitStart > WAITBEFORECHECK) {
            checked = report = true;
        }
        Room.Reset();
        WriterWaiting = true;
        Lock.Release();
        // Outside the lock: a dialog must not stop the reader emptying the buffer.
        if (report)
            AssertHandler(!InSourceTree(), "!InSourceTree()", __FILE__, __LINE__,
                          "Ringbuffer Write waits more than 2 Sec", 0);
        Room.Wait(WAITSTEP);
        Lock.Request(OSYS::WAITFOREVER);
        WriterWaiting = false;
    }
    int readCount = ReadCount, writeCount = WriteCount;
    Lock.Release();
    LogLineLevel(259, "RINGBUFFER::~Write %d (%d, %d)\n", ok, readCount, writeCount);
    return ok;
}

void RINGBUFFER::Cancel()
{
    Lock.Request(OSYS::WAITFOREVER);
    Cancelled = true;
    Room.Set();
    Lock.Release();
}

bool RINGBUFFER::Read(void* dest, int* plen, long timeout, const char* readUntil)
{
    int requested = *plen;
    Lock.Request(OSYS::WAITFOREVER);
    int stored = WriteCount - ReadCount;
    LogLineLevel(259, "RINGBUFFER::Read %d (avail=%d)\n", requested, stored);
    if (stored == 0) {
        Lock.Release();
        if (timeout <= 0 || !DataAvail.Wait(timeout)) {
            *plen = 0;
            return false;
        }
        Lock.Request(OSYS::WAITFOREVER);
    }
    int n = std::max(0, std::min(requested, WriteCount - ReadCount));
    if (readUntil && n > 0)
        n = UntilLength(n, readUntil);
    if (n > 0)
        CopyOut(static_cast<char*>(dest), n);
    if (ReadCount == WriteCount) {
        ReadCount = WriteCount = 0;
        DataAvail.Reset();
    }
    if (n > 0 && WriterWaiting)
        Room.Set();
    Lock.Release();
    *plen = n;
    LogLineLevel(259, "RINGBUFFER::~Read %d\n", n);
    return n > 0;
}
