// osys natively: the thread primitives in standard C++ (threads through
// pthreads, which can set the stack size), with Win32's semantics: manual-reset
// events, re-entrant mutexes owned by a thread and abandoned when it ends,
// re-entrant critical sections. Resources, the registry and the Windows
// version do not exist here and report nothing.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "../osys.h"
#include "../osysport.h"

namespace {

// Waits on cv until ready() holds or timeout ms pass (negative: no limit).
template <class Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, long timeout, Ready ready)
{
    if (timeout < 0) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeout), ready);
}

struct EVENT {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Set = false;
};

struct MUTEX;

// The mutexes a thread owns; when the thread ends they become abandoned.
struct OWNED {
    std::vector<std::shared_ptr<MUTEX>> List;
    ~OWNED();
};
thread_local OWNED owned;

struct MUTEX {
    std::mutex Lock;
    std::condition_variable Freed;
    const OWNED* Owner = nullptr;   // the owning thread's list
    unsigned Count = 0;
    bool Abandoned = false;
};

OWNED::~OWNED()
{
    for (const std::shared_ptr<MUTEX>& m : List) {
        std::lock_guard<std::mutex> guard(m->Lock);
        if (m->Owner == this) {
            m->Owner = nullptr;
            m->Count = 0;
            m->Abandoned = true;
            m->Freed.notify_one();
        }
    }
}

// A handle: one MUTEXSEM's reference to a mutex that named handles share.
struct MUTEXHANDLE {
    std::shared_ptr<MUTEX> Mutex;
};

std::mutex namesLock;
std::map<std::string, std::weak_ptr<MUTEX>> names;

std::shared_ptr<MUTEX> MutexByName(const char* name)
{
    if (name == nullptr)
        return std::make_shared<MUTEX>();
    std::lock_guard<std::mutex> guard(namesLock);
    std::shared_ptr<MUTEX> m = names[name].lock();
    if (!m) {
        m = std::make_shared<MUTEX>();
        names[name] = m;
    }
    return m;
}

struct THREAD {
    pthread_t Id;
    OSYS::THREADPROC Proc;
    void* Arg;
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
};

void* ThreadMain(void* param)
{
    THREAD* t = static_cast<THREAD*>(param);
    t->Proc(t->Arg);
    std::lock_guard<std::mutex> guard(t->Lock);
    t->Done = true;
    t->Ended.notify_all();
    return nullptr;
}

// On Win32 the 32 KiB asked for is the stack committed at start; the stack
// still grows up to the program's reserve (1 MiB or more). A pthread stack size
// is a hard limit, so the native threads get that reserve instead.
const size_t minimumStack = 1 << 20;

} // namespace

namespace osysport {

void* EventCreate(bool initiallySet)
{
    EVENT* e = new (std::nothrow) EVENT;
    if (e != nullptr)
        e->Set = initiallySet;
    return e;
}

bool EventClose(void* event)
{
    delete static_cast<EVENT*>(event);
    return true;
}

bool EventSet(void* event)
{
    EVENT* e = static_cast<EVENT*>(event);
    std::lock_guard<std::mutex> guard(e->Lock);
    e->Set = true;
    e->Changed.notify_all();
    return true;
}

bool EventReset(void* event)
{
    EVENT* e = static_cast<EVENT*>(event);
    std::lock_guard<std::mutex> guard(e->Lock);
    e->Set = false;
    return true;
}

long EventWait(void* event, long timeout)
{
    EVENT* e = static_cast<EVENT*>(event);
    std::unique_lock<std::mutex> lock(e->Lock);
    return WaitFor(e->Changed, lock, timeout, [e] { return e->Set; }) ? WAITED : TIMEDOUT;
}

void* MutexCreate(bool initiallyOwned, const char* name)
{
    MUTEXHANDLE* h = new (std::nothrow) MUTEXHANDLE{MutexByName(name)};
    if (h != nullptr && initiallyOwned)
        MutexWait(h, OSYS::WAITFOREVER);
    return h;
}

bool MutexClose(void* mutex)
{
    delete static_cast<MUTEXHANDLE*>(mutex);
    return true;
}

long MutexWait(void* mutex, long timeout)
{
    const std::shared_ptr<MUTEX>& m = static_cast<MUTEXHANDLE*>(mutex)->Mutex;
    std::unique_lock<std::mutex> lock(m->Lock);
    if (m->Owner == &owned) {
        ++m->Count;
        return WAITED;
    }
    if (!WaitFor(m->Freed, lock, timeout, [&m] { return m->Owner == nullptr; }))
        return TIMEDOUT;
    m->Owner = &owned;
    m->Count = 1;
    owned.List.push_back(m);
    if (m->Abandoned) {
        m->Abandoned = false;
        return ABANDONED;
    }
    return WAITED;
}

bool MutexRelease(void* mutex)
{
    const std::shared_ptr<MUTEX>& m = static_cast<MUTEXHANDLE*>(mutex)->Mutex;
    std::unique_lock<std::mutex> lock(m->Lock);
    if (m->Owner != &owned)
        return false;
    if (--m->Count > 0)
        return true;
    m->Owner = nullptr;
    m->Freed.notify_one();
    lock.unlock();
    auto& list = owned.List;
    list.erase(std::find(list.begin(), list.end(), m));
    return true;
}

void* CritSectCreate() { return new (std::nothrow) std::recursive_mutex; }

void CritSectDelete(void* section) { delete static_cast<std::recursive_mutex*>(section); }

void CritSectEnter(void* section) { static_cast<std::recursive_mutex*>(section)->lock(); }

void CritSectLeave(void* section) { static_cast<std::recursive_mutex*>(section)->unlock(); }

void* ThreadCreate(OSYS::THREADPROC proc, void* arg, unsigned stackSize)
{
    THREAD* t = new (std::nothrow) THREAD;
    if (t == nullptr)
        return nullptr;
    t->Proc = proc;
    t->Arg = arg;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t wanted = std::max<size_t>(stackSize, minimumStack);
    long least = sysconf(_SC_THREAD_STACK_MIN);
    if (least > 0)
        wanted = std::max<size_t>(wanted, static_cast<size_t>(least));
    pthread_attr_setstacksize(&attr, wanted);
    int rc = pthread_create(&t->Id, &attr, ThreadMain, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete t;
        return nullptr;
    }
    return t;
}

bool ThreadWait(void* thread, long timeout)
{
    THREAD* t = static_cast<THREAD*>(thread);
    {
        std::unique_lock<std::mutex> lock(t->Lock);
        if (!WaitFor(t->Ended, lock, timeout, [t] { return t->Done; }))
            return false;
    }
    pthread_join(t->Id, nullptr);
    delete t;
    return true;
}

int LoadStringResource(int, void*, char* buffer, int size)
{
    if (size > 0)
        buffer[0] = '\0';
    return 0;
}

bool ReadRegistryPath(bool, const char*, const char*, char* out, size_t size)
{
    if (size > 0)
        out[0] = '\0';
    return false;
}

} // namespace osysport

namespace OSYS {

// Natively the platform counts as an NT system other than 5.x.
int GetWindowsVersion() { return 1; }

void Sleep(long milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

STRING GetErrorText(long code)
{
    if (code == LASTERROR)
        code = errno;
    char text[256] = "<no error>";
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* message = strerror_r(static_cast<int>(code), text, sizeof(text));
    std::string result = message ? message : "<no error>";
    while (!result.empty() && (result.back() == '\r' || result.back() == '\n'))
        result.pop_back();
    return STRING(result.c_str());
}

STRING GetProgramPath()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? STRING("") : STRING(self.string().c_str());
}

long GetLastErrorCode() { return errno; }

void SetLastErrorCode(long code) { errno = static_cast<int>(code); }

namespace {
STRING FormatNow(const char* picture)
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[64] = "";
    strftime(text, sizeof(text), picture, &local);
    return STRING(text);
}
} // namespace

STRING GetDateString() { return FormatNow("%x"); }

STRING GetTimeString() { return FormatNow("%H:%M:%S"); }

void ReadLocalTime(LOCALTIME& t)
{
    auto now = std::chrono::system_clock::now();
    time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    struct tm local;
    localtime_r(&seconds, &local);
    t.Year = local.tm_year + 1900;
    t.Month = local.tm_mon + 1;
    t.Day = local.tm_mday;
    t.Hour = local.tm_hour;
    t.Minute = local.tm_min;
    t.Second = local.tm_sec;
    t.Millisecond = static_cast<int>(ms < 0 ? ms + 1000 : ms);
}

unsigned long CurrentThreadId()
{
    static std::atomic<unsigned long> next{1};
    thread_local unsigned long id = next++;
    return id;
}

} // namespace OSYS
