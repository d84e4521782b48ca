// Loading and saving key/value files of 1,000 to 50,000 lines: parse and sort
// must stay near-linear (a configuration file is small, but nothing stops a
// vendor from shipping a large one).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "stringarray.h"

namespace {

// Keys in scrambled order, values with an escape or two, some duplicates.
STRING MakeText(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        int k = static_cast<int>((static_cast<long long>(i) * 7919) % (lines + 11));
        text += (i % 3 ? "Key" : "KEY") + std::to_string(k) + "=C:\\\\Program Files\\\\Product " + std::to_string(i) +
                " \\x3d|" + std::to_string(i * 31) + "\n";
    }
    STRING s;
    s.Make(static_cast<int>(text.size()), text.data());
    return s;
}

void BM_FromText(benchmark::State& state)
{
    STRING text = MakeText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        STRINGARRAY a = STRINGARRAY::FromText(text);
        benchmark::DoNotOptimize(a.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadFile(benchmark::State& state)
{
    std::string file = (std::filesystem::temp_directory_path() / "stringarray_bench.cfg").string();
    STRING text = MakeText(static_cast<int>(state.range(0)));
    text.Save(file.c_str(), "w");
    for (auto _ : state) {
        STRINGARRAY a;
        a.Load(file.c_str());
        benchmark::DoNotOptimize(a.Count());
    }
    std::remove(file.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ToText(benchmark::State& state)
{
    STRINGARRAY a = STRINGARRAY::FromText(MakeText(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        STRING text = a.ToText();
        benchmark::DoNotOptimize(text.Length());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_FromText)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFile)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToText)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
