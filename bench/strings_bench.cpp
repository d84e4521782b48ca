// STRING against std::string doing the same work: growing a text one character
// at a time, building a text with AppendFormat, and base64 with line breaks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "strings.h"

namespace {

// Each STRING benchmark is paired with a std::string one that runs the same loop, so their times
// compare directly. The byte counts reported are the fixed sizes named here, not measured lengths.
// SampleBytes gives both base64 benchmarks the same input.
const int TenMegabytes = 10 * 1024 * 1024;
const int OneMegabyte = 1024 * 1024;

void AppendCharString(benchmark::State& state)
{
    for (auto _ : state) {
        STRING s;
        for (int i = 0; i < TenMegabytes; i++)
            s += static_cast<char>('a' + (i & 15));
        // DoNotOptimize on the buffer keeps the compiler from dropping a loop whose result is
        // otherwise unused.
        benchmark::DoNotOptimize(s.Buffer);
    }
    state.SetBytesProcessed(state.iterations() * TenMegabytes);
}

void AppendCharStd(benchmark::State& state)
{
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < TenMegabytes; i++)
            s += static_cast<char>('a' + (i & 15));
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * TenMegabytes);
}

void AppendFormatString(benchmark::State& state)
{
    for (auto _ : state) {
        STRING s;
        // The loop stops at the first line that reaches or passes 1 MiB, so slightly more than
        // OneMegabyte is built. While the numbers fit their field widths, each line is 38 bytes:
        // 6+1+20+1+8+2.
        for (int i = 0; s.Length() < OneMegabyte; i++)
            s.AppendFormat("%6d %-20s %8.2f\r\n", i, "Product name", i * 1.25);
        benchmark::DoNotOptimize(s.Buffer);
    }
    state.SetBytesProcessed(state.iterations() * OneMegabyte);
}

void AppendFormatStd(benchmark::State& state)
{
    for (auto _ : state) {
        std::string s;
        // One formatted line is far shorter than 4096 bytes, so snprintf never truncates and n is
        // the whole line.
        char line[4096];
        for (int i = 0; static_cast<int>(s.size()) < OneMegabyte; i++) {
            int n = std::snprintf(line, sizeof(line), "%6d %-20s %8.2f\r\n", i, "Product name", i * 1.25);
            s.append(line, n);
        }
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * OneMegabyte);
}

std::string SampleBytes()
{
    std::string bytes(TenMegabytes, '\0');
    // A fixed seed makes every run encode the same bytes. Bits 16 to 23 of the state are taken
    // because this generator's low bits repeat quickly.
    unsigned int seed = 1;
    for (char& c : bytes) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

void Base64String(benchmark::State& state)
{
    std::string bytes = SampleBytes();
    STRING s;
    s.Make(static_cast<int>(bytes.size()), bytes.data());
    for (auto _ : state) {
        STRING encoded = s.ToBase64(true);
        benchmark::DoNotOptimize(encoded.Buffer);
    }
    state.SetBytesProcessed(state.iterations() * TenMegabytes);
}

// The same layout as STRING::ToBase64(true): 76 characters and CR LF per line.
std::string StdBase64(const std::string& in)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each 3 input bytes become 4 characters, and each 57 input bytes (19 groups, 76 characters)
    // end in CR LF. The 8 spare bytes cover padding and the last break.
    out.reserve(in.size() / 3 * 4 + in.size() / 57 * 2 + 8);
    int line = 0;
    for (size_t i = 0; i < in.size(); i += 3) {
        // line grows in steps of 4, so 76 is the first count at or past 73. Every full line
        // therefore holds exactly 19 groups.
        if (line >= 73) {
            out += "\r\n";
            line = 0;
        }
        // At the tail, left is 1 or 2: for 10 input bytes the last group has left 1 and ends in
        // "==".
        size_t left = in.size() - i;
        unsigned int bits = static_cast<unsigned char>(in[i]) << 16;
        if (left > 1)
            bits |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (left > 2)
            bits |= static_cast<unsigned char>(in[i + 2]);
        out += alphabet[(bits >> 18) & 63];
        out += alphabet[(bits >> 12) & 63];
        out += left > 1 ? alphabet[(bits >> 6) & 63] : '=';
        out += left > 2 ? alphabet[bits & 63] : '=';
        line += 4;
    }
    // Empty input never enters the loop, so it yields an empty string with no CR LF.
    if (line > 0)
        out += "\r\n";
    return out;
}

void Base64Std(benchmark::State& state)
{
    std::string bytes = SampleBytes();
    for (auto _ : state) {
        std::string encoded = StdBase64(bytes);
        benchmark::DoNotOptimize(encoded.data());
    }
    state.SetBytesProcessed(state.iterations() * TenMegabytes);
}

} // namespace

BENCHMARK(AppendCharString)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendCharStd)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendFormatString)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendFormatStd)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64String)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Std)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
