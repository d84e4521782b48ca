// ringbuffers: RINGBUFFER, the thread-safe byte queue between a device's
// reader thread (the writer) and the application (the reader).
#pragma once

#include <cstdint>

#include "osys.h"

class RINGBUFFER {
public:
    explicit RINGBUFFER(int initSize);
    ~RINGBUFFER();
    RINGBUFFER(const RINGBUFFER&) = delete;
    RINGBUFFER& operator=(const RINGBUFFER&) = delete;

    // Stores len bytes, waiting while there is no room: in steps of at most
    // 100 ms, each ended early by a read that frees room. A block larger than
    // the capacity is stored in pieces as the reader makes room. False without
    // storage, or when Cancel ends the wait (the bytes not stored are dropped).
    bool Write(const void* data, int len);

    // Delivers up to *plen stored bytes, waiting up to timeout ms for the first
    // (a timeout of 0 or less does not wait). With readUntil (a C text whose NUL
    // counts too) the bytes end after the first byte of that set. *plen becomes
    // the count delivered; true when it is above 0.
    bool Read(void* dest, int* plen, long timeout, const char* readUntil);

    // Ends every present and future wait for room, so that a writer blocked
    // on a buffer nobody reads can be stopped. For good: the owner is closing.
    void Cancel();

    int Stored();                  // bytes waiting to be read
    int Capacity() const { return Size; }

private:
    void CopyIn(const char* data, int len);
    void CopyOut(char* dest, int len);
    int UntilLength(int n, const char* readUntil) const;

    MUTEXSEM Lock;
    EVENTSEM DataAvail;   // set while bytes are stored
    EVENTSEM Room;        // set by a read that frees room, and by Cancel
    bool WriterWaiting;   // a writer waits for Room
    bool Cancelled;
    char* Data;
    int32_t WriteCount;   // bytes written / read since the buffer was last
    int32_t ReadCount;    // empty; storage positions are these modulo Size
    int32_t Size;
};
