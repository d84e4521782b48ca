// torvo natively: the log file and lock for the platform-free core. There is
// no dialog here; a failed check is reported on stderr and the answer is Yes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "../torvoport.h"

namespace torvoport {

namespace {
void* FromFd(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1); }
int ToFd(void* file) { return static_cast<int>(reinterpret_cast<intptr_t>(file) - 1); }
} // namespace

void* OpenLogFile(const char* name, bool append, bool writeThrough)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    if (writeThrough)
        flags |= O_SYNC;
    int fd = open(name, flags, 0644);
    return fd < 0 ? nullptr : FromFd(fd);
}

void WriteLogFile(void* file, const char* data, size_t length)
{
    int fd = ToFd(file);
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void CloseLogFile(void* file) { close(ToFd(file)); }

namespace {
std::recursive_mutex& LogMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
} // namespace

void LockLog() { LogMutex().lock(); }

bool UnlockLog()
{
    LogMutex().unlock();
    return true;
}

void DebugOutput(const char* line) { fputs(line, stderr); }

int AskContinue(const char* question, const char*)
{
    fprintf(stderr, "%s\n(no dialog here: continuing)\n", question);
    return 1;
}

bool DebuggerAttached() { return false; }

void Breakpoint() { raise(SIGTRAP); }

void EndProcess(int exitCode) { _exit(exitCode); }

} // namespace torvoport
