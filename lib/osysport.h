// osysport: the raw platform primitives under EVENTSEM, MUTEXSEM, CRITSECT and
// the threads of OSYS. lib/win32/osys.cpp and lib/posix/osys.cpp implement
// them; lib/osys.cpp adds the logging and checks. Handles are opaque.
#pragma once

#include <cstddef>

#include "osys.h"

namespace osysport {

// Wait results, with the values Win32 uses.
enum : long { WAITED = 0, ABANDONED = 0x80, TIMEDOUT = 0x102, WAITFAILED = -1 };

void* EventCreate(bool initiallySet);
bool EventClose(void* event);
bool EventSet(void* event);
bool EventReset(void* event);
long EventWait(void* event, long timeout);

void* MutexCreate(bool initiallyOwned, const char* name);
bool MutexClose(void* mutex);
long MutexWait(void* mutex, long timeout);
bool MutexRelease(void* mutex);

void* CritSectCreate();   // null when out of memory
void CritSectDelete(void* section);
void CritSectEnter(void* section);
void CritSectLeave(void* section);

// A thread running proc(arg) with the given stack size; null on failure.
void* ThreadCreate(OSYS::THREADPROC proc, void* arg, unsigned stackSize);
// True when the thread ended within timeout; the handle is then closed.
bool ThreadWait(void* thread, long timeout);

// Text of a string resource into buffer; the number of characters, 0 when missing.
int LoadStringResource(int id, void* module, char* buffer, int size);

// A registry text value of HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER with its
// environment references expanded; false when the key or value cannot be read.
enum { PATHBUFFER = 4096 };
bool ReadRegistryPath(bool localMachine, const char* key, const char* value, char* out, size_t size);

} // namespace osysport
