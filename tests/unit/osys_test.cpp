// Thread primitives, threads, stopwatch and the portable texts of OSYS.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>

#include "osys.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds since the given point on the steady clock, truncated by duration_cast; the steady
// clock never jumps with wall-clock changes, so the timeout bounds below stay meaningful.
long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Runs fn(arg) on an OSYS thread and waits for it.
template <class Fn>
void OnThread(Fn fn)
{
    // A capturing lambda cannot convert to the plain thread-entry function CreateThread takes, so
    // this local struct supplies a static function of that shape; the lambda travels as the void*
    // argument and Run casts it back and calls it.
    struct CALL {
        static unsigned long Run(void* p)
        {
            (*static_cast<Fn*>(p))();
            return 0;
        }
    };
    // &fn points at this function's own parameter, so it stays valid only while OnThread is still
    // running; the wait on the next lines is what keeps it alive for the thread's whole run.
    OSYS::THREADHANDLE t = OSYS::CreateThread(CALL::Run, &fn);
    ASSERT_NE(nullptr, t);
    // ASSERT in a void helper ends only the helper, not the calling test, but gtest still records
    // the failure.
    ASSERT_TRUE(OSYS::WaitThread(t, 10000));
}

TEST(OsysEvent, ManualResetAndTimeouts)
{
    EVENTSEM event(false);
    ASSERT_NE(nullptr, event.hev);
    // A zero timeout polls without blocking; false means not signalled.
    EXPECT_FALSE(event.Wait(0));
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(event.Wait(100));
    long waited = ElapsedMs(start);
    // The lower bound of 90 leaves slack for timer granularity; the upper bound only catches a
    // wait that ignores its timeout.
    EXPECT_GE(waited, 90);
    EXPECT_LT(waited, 5000);

    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(OSYS::WAITFOREVER));   // stays set until Reset
    event.Reset();
    EXPECT_FALSE(event.Wait(0));

    // The constructor argument is the initial state: true starts signalled.
    EVENTSEM set(true);
    EXPECT_TRUE(set.Wait(0));
}

TEST(OsysEvent, SetFromAnotherThreadWakesTheWaiter)
{
    EVENTSEM go(false), done(false);
    struct PAIR {
        EVENTSEM* Go;
        EVENTSEM* Done;
    } pair = {&go, &done};
    OSYS::THREADHANDLE t = OSYS::CreateThread(
        [](void* p) -> unsigned long {
            PAIR* pair = static_cast<PAIR*>(p);
            // The comma expression sets Done and yields 0 as the exit code; 1 comes back only if
            // the wait on Go fails.
            return pair->Go->Wait(OSYS::WAITFOREVER) ? (pair->Done->Set(), 0) : 1;
        },
        &pair);
    ASSERT_NE(nullptr, t);
    // A failed 50 ms wait shows the thread is blocked on go and has not signalled done early.
    EXPECT_FALSE(done.Wait(50));
    go.Set();
    EXPECT_TRUE(done.Wait(10000));
    EXPECT_TRUE(OSYS::WaitThread(t, 10000));
}

TEST(OsysMutex, OwnedByOneThreadAndReentrant)
{
    // Created already owned by this thread (first argument true) and unnamed.
    MUTEXSEM mutex(true, nullptr);
    ASSERT_NE(nullptr, mutex.hmux);
    EXPECT_TRUE(mutex.Request(0));   // the owner may take it again
    bool other = true;
    long waited = 0;
    OnThread([&] {
        Clock::time_point start = Clock::now();
        other = mutex.Request(100);
        waited = ElapsedMs(start);
    });
    EXPECT_FALSE(other);
    EXPECT_GE(waited, 90);

    // Ownership is counted: the constructor and Request(0) each took the mutex, so it takes two
    // Release calls to free it.
    mutex.Release();
    OnThread([&] { other = mutex.Request(0); });
    EXPECT_FALSE(other);   // still held once

    mutex.Release();
    // The worker releases what it took, so it does not end while holding the mutex, which the next
    // test shows is reported as abandoned.
    OnThread([&] {
        other = mutex.Request(0);
        if (other)
            mutex.Release();
    });
    EXPECT_TRUE(other);
}

TEST(OsysMutex, AbandonedMutexGivesFalseAndThenOwnership)
{
    MUTEXSEM mutex(false, nullptr);
    bool taken = false;
    OnThread([&] { taken = mutex.Request(0); });   // ends without releasing
    ASSERT_TRUE(taken);

    // Here false does not mean a timeout: the checks that follow show this thread now holds the
    // mutex.
    EXPECT_FALSE(mutex.Request(1000));
    // The caller owns it now: another thread cannot take it until it is released.
    bool other = true;
    OnThread([&] { other = mutex.Request(0); });
    EXPECT_FALSE(other);
    mutex.Release();
    OnThread([&] {
        other = mutex.Request(0);
        if (other)
            mutex.Release();
    });
    EXPECT_TRUE(other);
    EXPECT_TRUE(mutex.Request(0));   // no longer abandoned
    mutex.Release();
}

TEST(OsysMutex, NamedMutexesShareOneLock)
{
    // Objects opened with the same name share one lock, so second fails on another thread while
    // first holds it; a different name is an independent lock.
    MUTEXSEM first(false, "TorvoOsysTestMutex");
    MUTEXSEM second(false, "TorvoOsysTestMutex");
    MUTEXSEM other(false, "TorvoOsysTestOtherMutex");
    ASSERT_TRUE(first.Request(0));
    bool viaSecond = true, viaOther = false;
    OnThread([&] {
        viaSecond = second.Request(0);
        viaOther = other.Request(0);
        if (viaOther)
            other.Release();
    });
    EXPECT_FALSE(viaSecond);
    EXPECT_TRUE(viaOther);
    first.Release();
}

TEST(OsysCritSect, SerialisesThreadsAndIsReentrant)
{
    CRITSECT section;
    ASSERT_NE(nullptr, section.pCritSect);
    struct SHARED {
        CRITSECT* Section;
        long Counter;
    } shared = {&section, 0};
    // A captureless lambda converts to the plain function pointer CreateThread takes.
    auto work = [](void* p) -> unsigned long {
        SHARED* s = static_cast<SHARED*>(p);
        for (int i = 0; i < 20000; ++i) {
            // Entering twice on one thread must not deadlock; the split read and write of Counter
            // would lose updates if threads were not serialised.
            s->Section->Enter();
            s->Section->Enter();
            long seen = s->Counter;
            s->Counter = seen + 1;
            s->Section->Leave();
            s->Section->Leave();
        }
        return 0;
    };
    OSYS::THREADHANDLE threads[4];
    for (OSYS::THREADHANDLE& t : threads)
        t = OSYS::CreateThread(work, &shared);
    for (OSYS::THREADHANDLE t : threads)
        ASSERT_TRUE(OSYS::WaitThread(t, 30000));
    // 4 threads × 20000 increments = 80000; any lost update shows as a smaller count.
    EXPECT_EQ(80000, shared.Counter);
}

TEST(OsysThread, WaitWithZeroTimeoutKeepsTheHandle)
{
    EVENTSEM release(false);
    OSYS::THREADHANDLE t = OSYS::CreateThread(
        [](void* p) -> unsigned long {
            // Uses half the product's 32 KiB stack.
            volatile char scratch[16384];
            // The volatile array and the memset through const_cast keep the 16384 bytes from being
            // optimised away, so the stack really is used.
            memset(const_cast<char*>(scratch), 1, sizeof(scratch));
            static_cast<EVENTSEM*>(p)->Wait(OSYS::WAITFOREVER);
            return scratch[100];
        },
        &release);
    ASSERT_NE(nullptr, t);
    // Timed-out waits, even with zero, must leave the handle usable for the final wait on it.
    EXPECT_FALSE(OSYS::WaitThread(t, 0));
    EXPECT_FALSE(OSYS::WaitThread(t, 50));
    release.Set();
    EXPECT_TRUE(OSYS::WaitThread(t, OSYS::WAITFOREVER));
}

TEST(OsysThread, ThreadsHaveTheirOwnIds)
{
    unsigned long mine = OSYS::CurrentThreadId();
    unsigned long theirs = mine;
    // Ids differ between threads and stay the same for one thread across calls.
    OnThread([&] { theirs = OSYS::CurrentThreadId(); });
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(mine, OSYS::CurrentThreadId());
}

TEST(OsysClock, StopwatchAndDates)
{
    // GetMilliseconds(true) restarts the stopwatch and returns 0; without the argument it reports
    // the time since the last restart.
    EXPECT_EQ(0, OSYS::GetMilliseconds(true));
    OSYS::Sleep(60);
    long elapsed = OSYS::GetMilliseconds();
    // The lower bound of 50 for a 60 ms sleep allows for coarse timers.
    EXPECT_GE(elapsed, 50);
    EXPECT_LT(elapsed, 5000);
    EXPECT_EQ(0, OSYS::GetMilliseconds(true));

    OSYS::LOCALTIME t;
    OSYS::ReadLocalTime(t);
    std::string iso = (const char*)OSYS::GetIsoDate();
    EXPECT_TRUE(std::regex_match(iso, std::regex(R"(\d{4}-\d\d-\d\d)"))) << iso;
    // The local-time year must match the first four digits of the ISO date.
    EXPECT_EQ(t.Year, std::stoi(iso.substr(0, 4)));
    EXPECT_TRUE(std::regex_match(std::string(OSYS::GetTimeString()), std::regex(R"(\d\d:\d\d:\d\d)")));
    EXPECT_GT(OSYS::GetDateString().Length(), 5);
    long long now = static_cast<long long>(OSYS::GetSeconds());
    // A fixed lower bound rules out a zero or unset seconds count.
    EXPECT_GT(now, 1600000000LL);
}

TEST(OsysErrors, TextsHaveNoLineBreaks)
{
    // Once code 2 is the last error, the LASTERROR selector and the explicit code must give
    // identical text.
    OSYS::SetLastErrorCode(2);
    STRING last = OSYS::GetErrorText(OSYS::LASTERROR);
    EXPECT_EQ(std::string(OSYS::GetErrorText(2)), std::string(last));
    ASSERT_GT(last.Length(), 0);
    EXPECT_NE('\n', last[last.Length() - 1]);
    EXPECT_NE('\r', last[last.Length() - 1]);
}

} // namespace
