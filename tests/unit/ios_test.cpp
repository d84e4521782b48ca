// Tests of RINGBUFFER and of BASEIO with a scripted device: waiting for room,
// read-until, wrap-around, the reader thread, Read's time slices, the feed
// callback, status keys and stopping a reader that nobody reads from.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ios.h"
#include "ringbuffers.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

long MsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// n goes in as the most to read and comes back as the count read. The buffer has one spare byte,
// and Read's return value is ignored here.
std::string ReadString(RINGBUFFER& rb, int len, long timeout, const char* until = nullptr)
{
    std::vector<char> buf(static_cast<size_t>(len) + 1);
    int n = len;
    rb.Read(buf.data(), &n, timeout, until);
    return std::string(buf.data(), static_cast<size_t>(n));
}

// Deterministic bytes that show a lost, doubled or reordered stretch.
char Pattern(size_t i) { return static_cast<char>((i * 131 + (i >> 9)) & 0xFF); }

} // namespace

// ---- RINGBUFFER -------------------------------------------------------------

TEST(RingBuffer, WriteWaitsForRoomUntilARead)
{
    RINGBUFFER rb(8);
    ASSERT_TRUE(rb.Write("abcdef", 6));
    // 6 + 2 bytes reach the capacity of 8, so this write must not wait.
    ASSERT_TRUE(rb.Write("gh", 2));   // exactly fills it, at once
    EXPECT_EQ(8, rb.Stored());

    // The write of 3 needs room that only the read of 3 below makes. The 250 ms check shows it
    // blocked before that read.
    auto writer = std::async(std::launch::async, [&] { return rb.Write("ijk", 3); });
    EXPECT_EQ(std::future_status::timeout, writer.wait_for(250ms)) << "a write of 3 into a full buffer must wait";
    EXPECT_EQ("abc", ReadString(rb, 3, 0));
    ASSERT_EQ(std::future_status::ready, writer.wait_for(2s));
    EXPECT_TRUE(writer.get());
    EXPECT_EQ("defghijk", ReadString(rb, 100, 0));
}

TEST(RingBuffer, ReadUntilStopsAfterTheFirstStopByte)
{
    RINGBUFFER rb(16);
    rb.Write("ab\ncd", 5);
    // The stop byte itself is part of what is returned.
    EXPECT_EQ("ab\n", ReadString(rb, 100, 0, "\n"));
    EXPECT_EQ("cd", ReadString(rb, 100, 0, "\n"));

    // The set's own terminator counts: a NUL byte ends the read as well.
    rb.Write("x\0yz;w", 6);
    // The NUL inside the written bytes matches the terminator of the string ";", so the read ends
    // after "x\0".
    EXPECT_EQ(std::string("x\0", 2), ReadString(rb, 100, 0, ";"));
    EXPECT_EQ("yz;", ReadString(rb, 100, 0, ";"));
    // The count of 1 ends this read before any stop byte can.
    EXPECT_EQ("w", ReadString(rb, 1, 0, ";"));
}

TEST(RingBuffer, EmptiedBufferReadsNothingAtOnce)
{
    RINGBUFFER rb(16);
    rb.Write("hello", 5);
    EXPECT_EQ("hello", ReadString(rb, 5, 0));
    EXPECT_EQ(0, rb.Stored());
    auto start = Clock::now();
    char c;
    int n = 1;
    // With a timeout of 0 on an empty buffer, Read returns false at once with n set to 0.
    EXPECT_FALSE(rb.Read(&c, &n, 0, nullptr));
    EXPECT_EQ(0, n);
    n = 1;
    // A timeout of 150 ms waits about that long before giving up. The upper bound only guards
    // against a hang.
    EXPECT_FALSE(rb.Read(&c, &n, 150, nullptr));
    EXPECT_GE(MsSince(start), 140);
    EXPECT_LT(MsSince(start), 2000);
}

TEST(RingBuffer, ReadWaitsForTheFirstByte)
{
    RINGBUFFER rb(16);
    std::thread late([&] {
        std::this_thread::sleep_for(100ms);
        rb.Write("z", 1);
    });
    auto start = Clock::now();
    // The read returns as soon as the first byte arrives, not after 4 bytes or 5 s.
    EXPECT_EQ("z", ReadString(rb, 4, 5000));
    EXPECT_LT(MsSince(start), 2000);
    late.join();
}

// Writes and reads of odd sizes walk the positions round the buffer many
// times without it ever running empty; the stream must stay intact, also
// through read-until scans across the wrap point.
TEST(RingBuffer, StreamSurvivesWrapAround)
{
    // Chunks of 1 to 7 bytes are written, and a newline falls on every 11th byte so that
    // read-until has stops to find.
    RINGBUFFER rb(13);
    std::string sent, got;
    size_t next = 0;
    for (int round = 0; round < 600; ++round) {
        int len = 1 + round % 7;
        std::string chunk;
        for (int i = 0; i < len; ++i)
            chunk += (next++ % 11 == 10) ? '\n' : Pattern(next);
        // A chunk is written only when it fits, so the write never waits. A chunk that does not
        // fit is taken back by rewinding next, and the pattern goes on unbroken.
        if (rb.Stored() + len <= 13) {
            ASSERT_TRUE(rb.Write(chunk.data(), len));
            sent += chunk;
        } else {
            next -= static_cast<size_t>(len);
        }
        // Keep at least one byte in store so the counts never reset.
        int keep = rb.Stored() > 1 ? rb.Stored() - 1 : 0;
        // Reads take 1 to 5 bytes but never the last stored byte. Every third round scans for a
        // newline.
        got += ReadString(rb, 1 + round % 5 < keep ? 1 + round % 5 : keep, 0, round % 3 ? nullptr : "\n");
    }
    // Drains what is left after the loop.
    got += ReadString(rb, 100, 0);
    EXPECT_EQ(sent.size(), got.size());
    EXPECT_TRUE(sent == got);
}

TEST(RingBuffer, BlockLargerThanCapacityArrivesWholeAndInOrder)
{
    RINGBUFFER rb(8);
    std::string block(1000, 0);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = Pattern(i);
    // 1000 bytes pass through a capacity of 8, so the writer blocks repeatedly. The reads of 5
    // with 200 ms timeouts free the room it needs, and the 10 s limit guards against a hang.
    auto writer = std::async(std::launch::async, [&] { return rb.Write(block.data(), static_cast<int>(block.size())); });
    std::string got;
    auto start = Clock::now();
    while (got.size() < block.size() && MsSince(start) < 10000)
        got += ReadString(rb, 5, 200);
    ASSERT_EQ(std::future_status::ready, writer.wait_for(2s));
    EXPECT_TRUE(writer.get());
    EXPECT_TRUE(got == block);
}

TEST(RingBuffer, CancelEndsAWaitForRoom)
{
    RINGBUFFER rb(4);
    rb.Write("full", 4);
    auto writer = std::async(std::launch::async, [&] { return rb.Write("more", 4); });
    EXPECT_EQ(std::future_status::timeout, writer.wait_for(200ms));
    auto start = Clock::now();
    // Cancel wakes the blocked writer well within a second. The buffer keeps its four bytes, and a
    // later write that fits still goes in.
    rb.Cancel();
    ASSERT_EQ(std::future_status::ready, writer.wait_for(2s));
    EXPECT_FALSE(writer.get()) << "the bytes that found no room are reported as not stored";
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ("full", ReadString(rb, 10, 0));
    EXPECT_TRUE(rb.Write("ok", 2)) << "a write that fits still goes in";
}

// ---- BASEIO -------------------------------------------------------------------

namespace {

// A device whose "line" is a queue the test fills. DevRead blocks briefly
// when the queue is empty, as a real device blocks in its receive.
class SCRIPTDEVICE : public BASEIO {
public:
    // Passes its own id on to BASEIO. With openGate false, the reader thread is held until Open.
    explicit SCRIPTDEVICE(bool openGate = true, const char* ownId = "me") : BASEIO(ownId, "type", "0", true)
    {
        if (openGate)
            OpenStartGate();
    }
    // Stops the reader thread while this object's members still exist, since the reader calls
    // DevRead.
    ~SCRIPTDEVICE() override { KillDaemon(); }

    void Arrive(const std::string& bytes)
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    }
    // Every read hands out as much as asked, for ever (a peer nobody keeps up with).
    void Flood() { flood_ = true; }
    void FailReads(int n) { failures_ = n; }
    void Open() { OpenStartGate(); }
    int Reads() const { return reads_; }
    int Failures() const { return failuresSeen_; }
    int Stored() { return Receive.Stored(); }

    // Scripted failures come first, each returning false with 0 bytes. In flood mode every request
    // is filled with 'f'. An empty queue sleeps 5 ms and returns success with 0 bytes; otherwise
    // it moves up to *plen queued bytes.
    bool DevRead(char* buffer, int* plen) override
    {
        ++reads_;
        if (failures_ > 0) {
            --failures_;
            ++failuresSeen_;
            *plen = 0;
            return false;
        }
        if (flood_) {
            std::memset(buffer, 'f', static_cast<size_t>(*plen));
            return true;
        }
        std::unique_lock<std::mutex> guard(lock_);
        if (pending_.empty()) {
            guard.unlock();
            std::this_thread::sleep_for(5ms);
            *plen = 0;
            return true;
        }
        int n = 0;
        while (n < *plen && !pending_.empty()) {
            buffer[n++] = pending_.front();
            pending_.pop_front();
        }
        *plen = n;
        return true;
    }
    // In flood mode it always reports one READCHUNK as available.
    int DevGetNumAvail() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return flood_ ? READCHUNK : static_cast<int>(pending_.size());
    }
    // Always succeeds and records the bytes for the test to inspect.
    bool DevWrite(const char* data, int len) override
    {
        written_.append(data, static_cast<size_t>(len));
        return true;
    }
    bool DevPresent() override { return true; }
    bool MakeCall(const char*) override { return true; }
    bool AcceptCall() override { return true; }
    bool DropCall() override { return true; }

    // Not guarded by lock_; only the test thread writes through Write here.
    std::string written_;

private:
    // Guards pending_, which Arrive fills on the test thread and DevRead drains on the reader
    // thread.
    std::mutex lock_;
    std::deque<char> pending_;
    std::atomic<bool> flood_{false};
    std::atomic<int> failures_{0};
    std::atomic<int> failuresSeen_{0};
    // Counts every DevRead call, failures included; atomic because the test thread reads it.
    std::atomic<int> reads_{0};
};

std::string DeviceRead(BASEIO& dev, int len, long timeout, const char* until = nullptr, bool* result = nullptr)
{
    std::vector<char> buf(static_cast<size_t>(len) + 1);
    int n = len;
    bool ok = dev.Read(buf.data(), &n, timeout, until);
    if (result)
        *result = ok;
    return std::string(buf.data(), static_cast<size_t>(n));
}

} // namespace

TEST(BaseIo, ReaderThreadFeedsTheBufferAndReadStopsAtReadUntil)
{
    SCRIPTDEVICE dev;
    // The line ends arrive split across separate arrivals. Read-until "\n" still returns each
    // whole line.
    dev.Arrive("220 ready");
    dev.Arrive("\r\n250 ");
    dev.Arrive("OK\r\n");
    EXPECT_EQ("220 ready\r\n", DeviceRead(dev, 200, 2000, "\n"));
    EXPECT_EQ("250 OK\r\n", DeviceRead(dev, 200, 2000, "\n"));
}

TEST(BaseIo, ReadFillsUntilTheCountOrTheTimeout)
{
    SCRIPTDEVICE dev;
    std::thread late([&] {
        std::this_thread::sleep_for(100ms);
        dev.Arrive("ab");
    });
    // The read goes on waiting, slice by slice, for the rest of the count.
    auto start = Clock::now();
    bool ok = false;
    // "ab" arrives at about 100 ms, yet the read waits the full 400 ms for the other 8 bytes. It
    // still reports success because something was read.
    EXPECT_EQ("ab", DeviceRead(dev, 10, 400, nullptr, &ok));
    long took = MsSince(start);
    EXPECT_TRUE(ok);
    EXPECT_GE(took, 390);
    EXPECT_LT(took, 1500);
    late.join();

    // A full count ends the read at once.
    dev.Arrive("0123456789");
    start = Clock::now();
    // Ten bytes are waiting and the count is 4, so the read returns with "0123".
    EXPECT_EQ("0123", DeviceRead(dev, 4, 5000));
    EXPECT_LT(MsSince(start), 2000);
}

TEST(BaseIo, ReadWithNothingArrivingTimesOutFalse)
{
    SCRIPTDEVICE dev;
    // Nothing arrives: each read returns empty and false after roughly its timeout, 0 included.
    for (long timeout : {0L, 3L, 300L}) {
        auto start = Clock::now();
        bool ok = true;
        EXPECT_EQ("", DeviceRead(dev, 10, timeout, nullptr, &ok));
        EXPECT_FALSE(ok);
        EXPECT_GE(MsSince(start), timeout - 10);
        EXPECT_LT(MsSince(start), timeout + 1000);
    }
}

TEST(BaseIo, ReadWithoutTimeLimitWaitsForTheCount)
{
    SCRIPTDEVICE dev;
    std::thread late([&] {
        std::this_thread::sleep_for(150ms);
        dev.Arrive("wxyz");
    });
    // A timeout of -1 waits until the full count of 4 has arrived.
    EXPECT_EQ("wxyz", DeviceRead(dev, 4, -1));
    late.join();
}

TEST(BaseIo, WriteTakesTheTextLengthForMinusOne)
{
    SCRIPTDEVICE dev;
    // With no length given, the whole text is written; an explicit 3 below writes only "abc".
    EXPECT_TRUE(dev.Write("HELO x\r\n"));
    EXPECT_TRUE(dev.Write("abcdef", 3));
    EXPECT_EQ("HELO x\r\nabc", dev.written_);
}

namespace {

// Guarded because Collect runs on the reader thread while the test reads Bytes.
struct FEEDLOG {
    std::mutex Lock;
    std::string Bytes;
};

void Collect(void* context, const char* data, int len)
{
    FEEDLOG* log = static_cast<FEEDLOG*>(context);
    std::lock_guard<std::mutex> guard(log->Lock);
    log->Bytes.append(data, static_cast<size_t>(len));
}

} // namespace

// While a callback is set, arriving bytes go only to it. The receive buffer stays empty, so the
// read times out false.
TEST(BaseIo, FeedCallbackTakesTheBytesInsteadOfTheBuffer)
{
    SCRIPTDEVICE dev;
    FEEDLOG log;
    dev.SetFeedCallback(Collect, &log);
    dev.Arrive("to the callback");
    bool ok = true;
    EXPECT_EQ("", DeviceRead(dev, 100, 300, nullptr, &ok));
    EXPECT_FALSE(ok);
    {
        std::lock_guard<std::mutex> guard(log.Lock);
        EXPECT_EQ("to the callback", log.Bytes);
    }
    // Clearing the callback sends later bytes to the receive buffer again.
    dev.SetFeedCallback(nullptr, nullptr);
    dev.Arrive("to the buffer");
    EXPECT_EQ("to the buffer", DeviceRead(dev, 13, 2000));
}

TEST(BaseIo, FailedDeviceReadsPauseAndTheLoopGoesOn)
{
    // The gate starts closed, so all three failures happen only after Open, inside the timed span.
    SCRIPTDEVICE dev(false);
    dev.FailReads(3);
    dev.Arrive("after");
    auto start = Clock::now();
    dev.Open();
    EXPECT_EQ("after", DeviceRead(dev, 5, 5000));
    EXPECT_EQ(3, dev.Failures());
    // Three failed reads, paused 100 ms each, give at least about 300 ms; the check allows 20 ms
    // of slack.
    EXPECT_GE(MsSince(start), 280) << "each failed read costs 100 ms";
}

TEST(BaseIo, StartGateHoldsTheReaderUntilTheDeviceIsBuilt)
{
    SCRIPTDEVICE dev(false);
    dev.Arrive("x");
    // With the gate closed, 150 ms pass without a single DevRead, although a byte is waiting.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(0, dev.Reads());
    dev.Open();
    EXPECT_EQ("x", DeviceRead(dev, 1, 2000));
    EXPECT_GT(dev.Reads(), 0);
}

TEST(BaseIo, DeviceWhoseGateNeverOpenedStillStops)
{
    // Runs in a separate task so that a KillDaemon that hangs fails the test after 5 s instead of
    // blocking it.
    auto done = std::async(std::launch::async, [] {
        SCRIPTDEVICE dev(false);
        dev.KillDaemon();
        return dev.Reads();
    });
    ASSERT_EQ(std::future_status::ready, done.wait_for(5s));
    EXPECT_EQ(0, done.get()) << "a stopped reader never touches a device that was not finished";
}

// A peer that sends for ever and an application that never reads: the
// reader thread waits for room, and KillDaemon must still end it.
TEST(BaseIo, KillDaemonEndsAReaderWaitingOnAFullBuffer)
{
    SCRIPTDEVICE dev;
    dev.Flood();
    auto start = Clock::now();
    // Flood mode fills the buffer until less than one READCHUNK of room is left; the 5 s limit
    // guards against a hang.
    while (dev.Stored() < BASEIO::RECEIVEBUFFER - BASEIO::READCHUNK && MsSince(start) < 5000)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(dev.Stored(), BASEIO::RECEIVEBUFFER - BASEIO::READCHUNK);
    std::this_thread::sleep_for(250ms);   // the reader is now waiting for room

    auto stopped = std::async(std::launch::async, [&] {
        dev.KillDaemon();
        dev.KillDaemon();   // a second call finds no thread
    });
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(3s));
    // Only whole chunks fit: if RECEIVEBUFFER were 1000 and READCHUNK 300, three chunks make 900
    // stored. The fourth is dropped when KillDaemon ends the wait.
    EXPECT_EQ(BASEIO::RECEIVEBUFFER - BASEIO::RECEIVEBUFFER % BASEIO::READCHUNK, dev.Stored())
        << "the buffer keeps what it held; the block that found no room is dropped";
}

TEST(BaseIo, GetInfoAnswersTheBaseTable)
{
    SCRIPTDEVICE dev(true, "node-7");
    struct {
        const char* Key;
        const char* Answer;
    } cases[] = {
        {"devicename", "BASEIO"}, {"DEVICENAME", "BASEIO"},     {"ONLINE", "0"},
        {"LastError", "0"},       {"LASTERRORSTRING", "<unknown>"}, {"OWNID", "node-7"},
        {"CALLERID", "<unknown>"}, {"SPEED", "BASEIO::BAD-REQUEST"}, {"", "BASEIO::BAD-REQUEST"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.Answer, (const char*)dev.GetInfo(c.Key)) << c.Key;

    // SetOurId replaces the id given to the constructor, and OWNID reports the new one.
    dev.SetOurId("node-8");
    EXPECT_STREQ("node-8", (const char*)dev.GetInfo("OwnId"));
}
