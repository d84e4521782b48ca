// Tests of the TCP/IP device against real sockets on 127.0.0.1, with the peer
// written here: connecting, lookups, refusals and time-outs, a peer that hangs
// up, a 10 MB stream through the ring buffer to a slow reader, command lines
// with the password kept out of the log, and two devices accepting on one
// listening socket. Every wait is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tcpio.h"
#include "torvo.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using TCPSOCK::NOSOCKET;
using TCPSOCK::SOCKETHANDLE;

namespace {

const uint32_t LOOPBACK = TCPSOCK::ParseDotted("127.0.0.1");

long MsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string Info(TCPIPIO& dev, const char* key) { return std::string((const char*)dev.GetInfo(key)); }

// A port nothing listens on: bound once by us, then let go.
int FreePort()
{
    SOCKETHANDLE s = TCPSOCK::NewStream();
    TCPSOCK::Bind(s, LOOPBACK, 0);
    int port = TCPSOCK::LocalPort(s);
    TCPSOCK::Close(s);
    return port;
}

// A connected socket on the peer's side, with bounded reads.
class PEERLINK {
public:
    explicit PEERLINK(SOCKETHANDLE s) : s_(s) {}
    bool Send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            int rc = TCPSOCK::Send(s_, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
            if (rc <= 0)
                return false;
            sent += static_cast<size_t>(rc);
        }
        return true;
    }
    // Bytes up to and including "\n"; empty on time-out or close.
    std::string Line(long timeoutMs = 5000)
    {
        std::string line;
        char c;
        while (TCPSOCK::WaitReadable(s_, timeoutMs) > 0 && TCPSOCK::Recv(s_, &c, 1) == 1) {
            line += c;
            if (c == '\n')
                break;
        }
        return line;
    }
    // True when the other side closed within the time.
    bool Closed(long timeoutMs = 5000)
    {
        char c;
        return TCPSOCK::WaitReadable(s_, timeoutMs) > 0 && TCPSOCK::Recv(s_, &c, 1) <= 0;
    }

private:
    SOCKETHANDLE s_;
};

// A one-connection server on 127.0.0.1: accepts one call (waiting at most
// 10 s) and runs the script on it in its own thread, then closes.
class PEER {
public:
    explicit PEER(std::function<void(PEERLINK&)> script) : listener_(TCPSOCK::NewStream())
    {
        TCPSOCK::Bind(listener_, LOOPBACK, 0);
        TCPSOCK::Listen(listener_, 4);
        port_ = TCPSOCK::LocalPort(listener_);
        thread_ = std::thread([this, script] {
            if (TCPSOCK::WaitReadable(listener_, 10000) <= 0)
                return;
            SOCKETHANDLE s = TCPSOCK::Accept(listener_, nullptr);
            if (s == NOSOCKET)
                return;
            PEERLINK link(s);
            script(link);
            TCPSOCK::Close(s);
            done_ = true;
        });
    }
    ~PEER()
    {
        thread_.join();
        TCPSOCK::Close(listener_);
    }
    int Port() const { return port_; }
    std::string Address(char separator = ':') const { return "127.0.0.1" + std::string(1, separator) + std::to_string(port_); }
    bool Done() const { return done_; }

private:
    SOCKETHANDLE listener_;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The trace log switched on into a file for the life of the object.
class LOGFILE {
public:
    explicit LOGFILE(const char* mask)
    {
        path_ = (std::filesystem::temp_directory_path() / "tcpio_test.log").string();
        LogOption(("/LOGIT:" + path_).c_str());
        LogOption((std::string("/LOG:") + mask).c_str());
    }
    ~LOGFILE()
    {
        LogOption("/LOGITCLOSE");
        std::remove(path_.c_str());
    }
    std::string Text()
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void Close() { LogOption("/LOGITCLOSE"); }

private:
    std::string path_;
};

// Exposes what the tests check inside the device.
class PROBE : public TCPIPIO {
public:
    explicit PROBE(const char* ownId = "") : TCPIPIO(ownId, "", "") {}
    int Buffered() { return Receive.Stored(); }
    void ForceLastError(int code) { LastError = code; }
};

class TcpIo : public ::testing::Test {
protected:
    // The peer's own sockets need the network stack started (Windows).
    static void SetUpTestSuite() { TCPSOCK::Startup(); }
    static void TearDownTestSuite() { TCPSOCK::Cleanup(); }
};

} // namespace

TEST_F(TcpIo, CommandAndReplyLines)
{
    PEER peer([](PEERLINK& link) {
        link.Send("220 ready\r\n");
        if (link.Line() == "HELO client\r\n")
            link.Send("250-first\r\n250 OK\r\n");
        if (link.Line() == "QUIT\r\n")
            link.Send("221 bye\r\n");
        link.Closed();
    });
    TCPIPIO dev("", "", "");
    EXPECT_TRUE(dev.DevPresent());
    ASSERT_TRUE(dev.MakeCall(peer.Address().c_str())) << Info(dev, "LASTERRORSTRING");
    EXPECT_EQ("1", Info(dev, "ONLINE"));
    EXPECT_EQ("200", Info(dev, "LASTERRORCLASS"));
    EXPECT_EQ("No Error", Info(dev, "LastErrorString"));
    std::string caller = Info(dev, "CALLERID");
    EXPECT_EQ(" (127.0.0.1)", caller.substr(caller.size() - 12)) << caller;
    EXPECT_EQ("TCPIP", Info(dev, "DEVICENAME"));
    EXPECT_EQ("128000", Info(dev, "BANDWIDTH"));
    EXPECT_LE(std::stoul(Info(dev, "IDLE_TIME")), 5u);

    char reply[256];
    ASSERT_TRUE(TCP::ReadLine(&dev, reply, sizeof reply, 5000));
    EXPECT_STREQ("220 ready", reply);
    ASSERT_TRUE(TCP::WriteCmd(&dev, "HELO client", reply, sizeof reply, 5000));
    EXPECT_STREQ("250-first", reply);
    ASSERT_TRUE(TCP::ReadLine(&dev, reply, sizeof reply, 5000));
    EXPECT_STREQ("250 OK", reply);
    ASSERT_TRUE(TCP::WriteCmd(&dev, "QUIT", reply, sizeof reply, 5000));
    EXPECT_STREQ("221 bye", reply);

    EXPECT_TRUE(dev.DropCall());
    EXPECT_EQ("0", Info(dev, "ONLINE"));
    EXPECT_EQ("<unknown>", Info(dev, "CALLERID"));
    EXPECT_EQ("0", Info(dev, "LASTERROR"));
}

TEST_F(TcpIo, AddressFormsAndLookups)
{
    // "host port", "host:port" and a named host all reach the same peer.
    for (std::string form : {"127.0.0.1 %d", "127.0.0.1:%d", "  localhost:%d", "*localhost %d"}) {
        PEER peer([](PEERLINK& link) { link.Send("hi\r\n"); link.Closed(); });
        char address[64];
        std::snprintf(address, sizeof address, form.c_str(), peer.Port());
        TCPIPIO dev("", "", "");
        EXPECT_TRUE(dev.MakeCall(address)) << address;
        char reply[32];
        EXPECT_TRUE(TCP::ReadLine(&dev, reply, sizeof reply, 5000)) << address;
        EXPECT_STREQ("hi", reply);
    }

    struct {
        const char* Address;
        const char* Port;
    } ports[] = {{"localhost:smtp", "smtp"}, {"localhost 2525", "2525"}, {"localhost", "23"}, {"::localhost:110", "110"}};
    for (const auto& c : ports) {
        STRING port;
        char host[TCPIPIO::IDLENGTH];
        EXPECT_NE(nullptr, TCPIPIO::Resolv(c.Address, port, host, nullptr, true)) << c.Address;
        EXPECT_STREQ(c.Port, (const char*)port) << c.Address;
        EXPECT_STREQ("localhost", host) << c.Address;
    }
    EXPECT_EQ(25, TCPSOCK::ServicePort("smtp"));

    // A numeric host without reverse lookup is "<unnamed>"; its entry keeps
    // its own address however many numeric lookups follow.
    STRING port;
    uint32_t address = 0;
    HOSTENTRY* first = TCPIPIO::Resolv("127.0.0.1:25", port, nullptr, &address, true);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("<unnamed>", first->h_name);
    EXPECT_EQ(2, first->h_addrtype);
    EXPECT_EQ(4, first->h_length);
    EXPECT_EQ(LOOPBACK, address);
    ASSERT_NE(nullptr, TCPIPIO::Resolv("127.0.0.2", port, nullptr, nullptr, true));
    uint32_t kept;
    std::memcpy(&kept, first->h_addr_list[0], 4);
    EXPECT_EQ(LOOPBACK, kept);
    EXPECT_EQ(nullptr, first->h_addr_list[1]);

    EXPECT_EQ(nullptr, TCPIPIO::Resolv("1.2.3.400", port, nullptr, nullptr, true));
}

TEST_F(TcpIo, FailedCallsLeaveTheirReason)
{
    TCPIPIO dev("", "", "");

    // Names under "invalid" never resolve (and never reach a name server).
    auto start = Clock::now();
    EXPECT_FALSE(dev.MakeCall("nohost.invalid:25"));
    EXPECT_EQ("4098", Info(dev, "LASTERROR"));
    EXPECT_EQ("Host not found", Info(dev, "LastErrorString"));
    EXPECT_EQ("500", Info(dev, "LASTERRORCLASS"));
    EXPECT_EQ("nohost.invalid", Info(dev, "CALLERID")) << "the host part stays, also after a failure";
    EXPECT_LT(MsSince(start), 2000);

    // Nobody listens: refused at once, not after the connect timeout.
    std::string address = "127.0.0.1:" + std::to_string(FreePort());
    start = Clock::now();
    EXPECT_FALSE(dev.MakeCall(address.c_str()));
    EXPECT_LT(MsSince(start), 5000);
    // It says so: a user can tell it from a host that never answers.
    EXPECT_EQ("4105", Info(dev, "LASTERROR"));
    EXPECT_EQ("Connection refused", Info(dev, "LASTERRORSTRING"));
    EXPECT_EQ("500", Info(dev, "LASTERRORCLASS"));
    EXPECT_EQ("0", Info(dev, "ONLINE"));

    // An unknown service name.
    EXPECT_FALSE(dev.MakeCall("127.0.0.1:nosuchservice"));
    EXPECT_EQ("No TCP/IP socket or service", Info(dev, "LASTERRORSTRING"));

    PROBE probe;
    probe.ForceLastError(1234);
    EXPECT_EQ("1234", Info(probe, "LASTERRORSTRING"));
    EXPECT_EQ("599", Info(probe, "LASTERRORCLASS"));
}

// A peer whose listening queue is full takes no more connections: the
// connect waits in whole one-second steps up to the connect timeout.
TEST_F(TcpIo, ConnectGivesUpAfterTheConnectTimeout)
{
    SOCKETHANDLE listener = TCPSOCK::NewStream();
    ASSERT_TRUE(TCPSOCK::Bind(listener, LOOPBACK, 0));
    ASSERT_TRUE(TCPSOCK::Listen(listener, 0));
    int port = TCPSOCK::LocalPort(listener);
    // Fill the queue with connections nobody accepts.
    std::vector<SOCKETHANDLE> fillers;
    for (int i = 0; i < 8; ++i) {
        SOCKETHANDLE s = TCPSOCK::NewStream();
        TCPSOCK::SetNonBlocking(s, true);
        TCPSOCK::StartConnect(s, LOOPBACK, port);
        fillers.push_back(s);
    }
    std::this_thread::sleep_for(200ms);

    TCPIPIO dev("", "", "");
    dev.SetConnectTimeout(2000);
    auto start = Clock::now();
    bool up = dev.MakeCall(("127.0.0.1:" + std::to_string(port)).c_str());
    long took = MsSince(start);
    for (SOCKETHANDLE s : fillers)
        TCPSOCK::Close(s);
    TCPSOCK::Close(listener);
    if (up)
        GTEST_SKIP() << "this network stack accepts beyond the listening queue";
    EXPECT_EQ("4096", Info(dev, "LASTERROR"));
    EXPECT_GE(took, 1900);
    EXPECT_LT(took, 5000);
}

TEST_F(TcpIo, PeerThatHangsUpLeavesTheDeviceOffline)
{
    // Through the reader thread: the last line still arrives, then the call ends.
    {
        PEER peer([](PEERLINK& link) { link.Send("421 closing\r\n"); });
        TCPIPIO dev("", "", "");
        ASSERT_TRUE(dev.MakeCall(peer.Address().c_str()));
        char reply[64];
        ASSERT_TRUE(TCP::ReadLine(&dev, reply, sizeof reply, 5000));
        EXPECT_STREQ("421 closing", reply);
        auto start = Clock::now();
        while (Info(dev, "ONLINE") == "1" && MsSince(start) < 5000)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ("0", Info(dev, "ONLINE"));
        EXPECT_EQ("4099", Info(dev, "LASTERROR"));
        EXPECT_EQ("Remote disconnected", Info(dev, "LASTERRORSTRING"));
        EXPECT_FALSE(TCP::ReadLine(&dev, reply, sizeof reply, 200));
        EXPECT_FALSE(dev.Write("late\r\n")) << "an offline device writes nothing";
    }
    // Device reads made directly (reader thread stopped): the bytes before
    // the close, then true with 0 bytes, 4099 and offline.
    {
        PEER peer([&](PEERLINK& link) { link.Send("last"); });
        TCPIPIO dev("", "", "");
        dev.KillDaemon();
        ASSERT_TRUE(dev.MakeCall(peer.Address().c_str()));
        auto start = Clock::now();
        while (!peer.Done() && MsSince(start) < 5000)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(50ms);

        char buf[8192];
        int len = sizeof buf;
        ASSERT_TRUE(dev.DevRead(buf, &len));
        EXPECT_EQ("last", std::string(buf, static_cast<size_t>(len)));
        len = sizeof buf;
        EXPECT_TRUE(dev.DevRead(buf, &len));
        EXPECT_EQ(0, len);
        EXPECT_EQ("4099", Info(dev, "LASTERROR"));
        EXPECT_EQ("0", Info(dev, "ONLINE"));
        len = sizeof buf;
        EXPECT_FALSE(dev.DevRead(buf, &len)) << "offline with nothing left over";
    }
}

// The reader thread drops the call and names the reason in one step: the
// application thread, watching without pause, never sees the call gone and
// the last error still "No Error" (a mail then failed with an empty text).
TEST_F(TcpIo, TheCallAndItsReasonGoTogether)
{
    LOGFILE log("783");   // the trace lengthens the reader's drop
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        // The peer hangs up on the first line, not before the call is made.
        PEER peer([](PEERLINK& link) { link.Line(); });
        TCPIPIO dev("", "", "");
        ASSERT_TRUE(dev.MakeCall(peer.Address().c_str())) << Info(dev, "LASTERROR");
        ASSERT_TRUE(dev.Write("bye\r\n"));
        auto start = Clock::now();
        while (Info(dev, "ONLINE") == "1" && MsSince(start) < 5000)
            ;
        std::string error = Info(dev, "LASTERROR");
        ASSERT_EQ("0", Info(dev, "ONLINE"));
        ASSERT_TRUE(error == "4099" || error == "4100") << error;
    }
}

TEST_F(TcpIo, ReadUntilAndTimeSlicesOverTheWire)
{
    std::promise<void> goOn;
    std::shared_future<void> go = goOn.get_future().share();
    PEER peer([go](PEERLINK& link) {
        link.Send("abc\ndef");
        go.wait_for(10s);
        std::this_thread::sleep_for(100ms);
        link.Send("gh");
        link.Closed();
    });
    TCPIPIO dev("", "", "");
    ASSERT_TRUE(dev.MakeCall(peer.Address().c_str()));
    char buf[100];
    int len = sizeof buf;
    ASSERT_TRUE(dev.Read(buf, &len, 5000, "\n"));
    EXPECT_EQ("abc\n", std::string(buf, static_cast<size_t>(len)));

    // No stop byte: the read collects what comes until its timeout.
    LOGFILE log("257");
    goOn.set_value();
    auto start = Clock::now();
    len = sizeof buf;
    ASSERT_TRUE(dev.Read(buf, &len, 600, "\n"));
    long took = MsSince(start);
    EXPECT_EQ("defgh", std::string(buf, static_cast<size_t>(len)));
    EXPECT_GE(took, 590);
    EXPECT_LT(took, 2000);
    log.Close();
    // A 600 ms read waits in slices of 150 ms: about four of them.
    std::string text = log.Text();
    int slices = 0;
    for (size_t at = text.find("BASEIO::Read got "); at != std::string::npos; at = text.find("BASEIO::Read got ", at + 1))
        ++slices;
    EXPECT_GE(slices, 4);
    EXPECT_LE(slices, 7);
    EXPECT_NE(std::string::npos, text.find("BASEIO::Read 100 600"));
    dev.DropCall();
}

TEST_F(TcpIo, PasswordNeverReachesTheLog)
{
    std::vector<std::string> received;
    LOGFILE log("527");   // every TCP/IP line, the hex trace included
    {
        PEER peer([&](PEERLINK& link) {
            for (int i = 0; i < 3; ++i) {
                received.push_back(link.Line());
                link.Send("+OK\r\n");
            }
            link.Closed();
        });
        TCPIPIO dev("", "", "");
        ASSERT_TRUE(dev.MakeCall(peer.Address().c_str()));
        char reply[64];
        EXPECT_TRUE(TCP::WriteCmd(&dev, "pass Sesame4711", reply, sizeof reply, 5000));
        EXPECT_STREQ("+OK", reply);
        EXPECT_TRUE(TCP::WriteCmd(&dev, "a1 IMAP LOGIN bob Sesame4712", reply, sizeof reply, 5000));
        EXPECT_TRUE(TCP::WriteCmd(&dev, "U2VzYW1lNDcxMw==", reply, sizeof reply, 5000, true));
        dev.DropCall();
    }
    log.Close();
    ASSERT_EQ(3u, received.size());
    EXPECT_EQ("pass Sesame4711\r\n", received[0]) << "the peer gets the command unmasked";
    EXPECT_EQ("a1 IMAP LOGIN bob Sesame4712\r\n", received[1]);

    std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("TCP::WriteCmd pass ******\r\n"));
    EXPECT_NE(std::string::npos, text.find("TCP::WriteCmd a1 IMAP LOGIN ******\r\n"));
    EXPECT_NE(std::string::npos, text.find("TCP::WriteCmd ******\r\n"));
    EXPECT_NE(std::string::npos, text.find("TCPIPIO::RECV : ")) << "the trace was on";
    for (const char* secret : {"Sesame", "53 65 73 61 6d 65", "U2VzYW1l", "55 32 56 7a"})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
}

// 10 MB in bursts through a 64 KiB ring buffer to a reader that takes small
// bites with pauses: the buffer runs full, and not a byte is lost or moved.
TEST_F(TcpIo, TenMegabytesThroughASlowReader)
{
    const size_t total = 10u << 20;
    auto byteAt = [](size_t i) { return static_cast<char>((i * 2654435761u >> 13) ^ (i >> 16)); };
    PEER peer([&](PEERLINK& link) {
        std::string burst;
        for (size_t sent = 0; sent < total;) {
            size_t len = std::min<size_t>(total - sent, 96 * 1024 + (sent / 7) % 40000);
            burst.resize(len);
            for (size_t i = 0; i < len; ++i)
                burst[i] = byteAt(sent + i);
            if (!link.Send(burst))
                return;
            sent += len;
            if ((sent / len) % 4 == 0)
                std::this_thread::sleep_for(2ms);
        }
        link.Closed(30000);
    });
    PROBE dev;
    ASSERT_TRUE(dev.MakeCall(peer.Address().c_str()));

    std::vector<char> buf(20000);
    size_t got = 0, wrong = 0, firstWrong = total, pausedAt = 0;
    int fullest = 0, reads = 0;
    auto start = Clock::now();
    while (got < total && MsSince(start) < 120000) {
        // Each MiB the reader looks away long enough for the buffer to run full.
        if (got - pausedAt >= (1u << 20)) {
            pausedAt = got;
            std::this_thread::sleep_for(200ms);
        }
        fullest = std::max(fullest, dev.Buffered());
        int len = 1000 + static_cast<int>((reads * 7919) % 19000);
        if (!dev.Read(buf.data(), &len, 5000))
            break;
        for (int i = 0; i < len; ++i)
            if (buf[static_cast<size_t>(i)] != byteAt(got + static_cast<size_t>(i)) && wrong++ == 0)
                firstWrong = got + static_cast<size_t>(i);
        got += static_cast<size_t>(len);
        if (++reads % 8 == 0)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(total, got);
    EXPECT_EQ(0u, wrong) << "first wrong byte at " << firstWrong;
    EXPECT_GE(fullest, BASEIO::RECEIVEBUFFER - BASEIO::READCHUNK) << "the reader was meant to lag";
    dev.DropCall();
}

TEST_F(TcpIo, StoppingAConnectedDeviceIsBounded)
{
    PEER peer([](PEERLINK& link) { link.Closed(10000); });
    auto stopped = std::async(std::launch::async, [&] {
        TCPIPIO dev("", "", "");
        if (!dev.MakeCall(peer.Address().c_str()))
            return false;
        std::this_thread::sleep_for(100ms);   // the reader now waits for data
        dev.KillDaemon();                     // while the call is still up
        return dev.GetInfo("ONLINE") == "1";
    });
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(5s));
    EXPECT_TRUE(stopped.get());
}

// Two devices accepting on one port share its listening socket; it closes
// when the second lets it go.
TEST_F(TcpIo, TwoDevicesShareOneListeningSocket)
{
    int port = FreePort();
    std::string ownId = std::to_string(port) + "[127.0.0.1]";
    std::string address = "127.0.0.1:" + std::to_string(port);
    TCPIPIO a(ownId.c_str(), "", ""), b(ownId.c_str(), "", "");
    auto acceptA = std::async(std::launch::async, [&] { return a.AcceptCall(); });
    std::this_thread::sleep_for(100ms);   // a now owns the listening socket
    auto acceptB = std::async(std::launch::async, [&] { return b.AcceptCall(); });
    std::this_thread::sleep_for(100ms);

    TCPIPIO c1("", "", ""), c2("", "", "");
    EXPECT_TRUE(c1.MakeCall(address.c_str()));
    EXPECT_TRUE(c2.MakeCall(address.c_str()));
    bool readyA = acceptA.wait_for(10s) == std::future_status::ready;
    bool readyB = acceptB.wait_for(10s) == std::future_status::ready;
    if (!readyA || !readyB) {
        // Release whoever still waits, so the test ends.
        TCPIPIO extra("", "", "");
        extra.MakeCall(address.c_str());
    }
    ASSERT_TRUE(readyA && readyB);
    ASSERT_TRUE(acceptA.get()) << Info(a, "LASTERRORSTRING");
    ASSERT_TRUE(acceptB.get()) << Info(b, "LASTERRORSTRING") << ": the second device must not bind again";
    EXPECT_EQ("127.0.0.1", Info(a, "CALLERID"));

    // Each accepted call talks to its own caller.
    EXPECT_TRUE(TCP::WriteCmd(&a, "from a", nullptr, 0, 0));
    EXPECT_TRUE(TCP::WriteCmd(&b, "from b", nullptr, 0, 0));
    char r1[32], r2[32];
    ASSERT_TRUE(TCP::ReadLine(&c1, r1, sizeof r1, 5000));
    ASSERT_TRUE(TCP::ReadLine(&c2, r2, sizeof r2, 5000));
    EXPECT_EQ((std::set<std::string>{"from a", "from b"}), (std::set<std::string>{r1, r2}));

    a.DropCall();
    TCPIPIO probe1("", "", "");
    EXPECT_TRUE(probe1.MakeCall(address.c_str())) << "b still holds the listening socket";
    probe1.DropCall();
    b.DropCall();
    TCPIPIO probe2("", "", "");
    EXPECT_FALSE(probe2.MakeCall(address.c_str())) << "the last release closed it";
}
