// Receive throughput on 127.0.0.1: through the TCP/IP device (reader thread,
// read-ahead, ring buffer, BASEIO::Read) against a plain recv loop on the same
// kind of connection. A sender thread pushes the same bytes to both.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "tcpio.h"

using TCPSOCK::NOSOCKET;
using TCPSOCK::SOCKETHANDLE;

namespace {

const size_t STREAM = 32u << 20;   // bytes per connection

// Throughput per second of process CPU (all threads, the sender's included):
// a figure that a busy machine disturbs less than the wall-clock one.
void CpuCounter(benchmark::State& state, std::clock_t start)
{
    double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    if (seconds > 0)
        state.counters["MB_per_cpu_s"] = double(state.iterations()) * double(STREAM) / (1 << 20) / seconds;
}
const uint32_t LOOPBACK = TCPSOCK::ParseDotted("127.0.0.1");

// Accepts one connection and sends STREAM bytes in 64 KiB blocks.
class SENDER {
public:
    SENDER() : listener_(TCPSOCK::NewStream())
    {
        TCPSOCK::Bind(listener_, LOOPBACK, 0);
        TCPSOCK::Listen(listener_, 1);
        port_ = TCPSOCK::LocalPort(listener_);
        thread_ = std::thread([this] {
            if (TCPSOCK::WaitReadable(listener_, 10000) <= 0)
                return;
            SOCKETHANDLE s = TCPSOCK::Accept(listener_, nullptr);
            if (s == NOSOCKET)
                return;
            std::vector<char> block(64 * 1024, 'x');
            for (size_t sent = 0; sent < STREAM;) {
                int rc = TCPSOCK::Send(s, block.data(), static_cast<int>(block.size()));
                if (rc <= 0)
                    break;
                sent += static_cast<size_t>(rc);
            }
            // Wait for the receiver to hang up, so nothing is cut short.
            char c;
            TCPSOCK::WaitReadable(s, 30000);
            TCPSOCK::Recv(s, &c, 1);
            TCPSOCK::Close(s);
        });
    }
    ~SENDER()
    {
        thread_.join();
        TCPSOCK::Close(listener_);
    }
    int Port() const { return port_; }

private:
    SOCKETHANDLE listener_;
    int port_ = 0;
    std::thread thread_;
};

void BM_DeviceReceive(benchmark::State& state)
{
    const int chunk = static_cast<int>(state.range(0));
    std::vector<char> buf(static_cast<size_t>(chunk));
    std::clock_t cpu = std::clock();
    for (auto _ : state) {
        SENDER sender;
        TCPIPIO dev("", "", "");
        if (!dev.MakeCall(("127.0.0.1:" + std::to_string(sender.Port())).c_str())) {
            state.SkipWithError("connect failed");
            break;
        }
        size_t got = 0;
        while (got < STREAM) {
            int len = chunk;
            if (!dev.Read(buf.data(), &len, 5000))
                break;
            got += static_cast<size_t>(len);
        }
        dev.DropCall();
        if (got != STREAM) {
            state.SkipWithError("stream cut short");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * STREAM));
    CpuCounter(state, cpu);
}
BENCHMARK(BM_DeviceReceive)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRecvLoop(benchmark::State& state)
{
    const int chunk = static_cast<int>(state.range(0));
    std::vector<char> buf(static_cast<size_t>(chunk));
    std::clock_t cpu = std::clock();
    for (auto _ : state) {
        SENDER sender;
        SOCKETHANDLE s = TCPSOCK::NewStream();
        if (!TCPSOCK::StartConnect(s, LOOPBACK, sender.Port())) {
            state.SkipWithError("connect failed");
            TCPSOCK::Close(s);
            break;
        }
        size_t got = 0;
        while (got < STREAM) {
            int rc = TCPSOCK::Recv(s, buf.data(), chunk);
            if (rc <= 0)
                break;
            got += static_cast<size_t>(rc);
        }
        TCPSOCK::Shutdown(s);
        TCPSOCK::Close(s);
        if (got != STREAM) {
            state.SkipWithError("stream cut short");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * STREAM));
    CpuCounter(state, cpu);
}
BENCHMARK(BM_PlainRecvLoop)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
