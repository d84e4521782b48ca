// torvoport: what the log writer and the assertion handler need from the
// platform. lib/win32/torvo.cpp and lib/posix/torvo.cpp implement it; only
// lib/torvo.cpp includes this header.
#pragma once

#include <cstddef>

namespace torvoport {

// The log file: created anew or opened for appending, other processes may
// read it while it is open; write-through sends every write to the disk.
// Null when it cannot be opened.
void* OpenLogFile(const char* name, bool append, bool writeThrough);
void WriteLogFile(void* file, const char* data, size_t length);
void CloseLogFile(void* file);

// The process-local log lock; re-entrant, because an assertion raised while
// writing a line logs through the same lock. Created on first use.
void LockLog();
bool UnlockLog();

void DebugOutput(const char* line);

// The assertion question: 1 Yes (continue), 0 No.
int AskContinue(const char* question, const char* caption);

bool DebuggerAttached();
void Breakpoint();
[[noreturn]] void EndProcess(int exitCode);

} // namespace torvoport
