// The ZIP kit (through UNZIPPER, as the copy worker drives it) against Info-ZIP
// unzip, libarchive's bsdtar and 7-Zip on the same archives, side by side in one
// run. Payloads are made once under $UNZIP_BENCH_DIR (default /tmp/unzip_bench):
//   mixed - about 2,100 files, 100 MB: text, binary and incompressible data
//   big   - 5 files of 40 MB
//   tiny  - 10,000 files of a few hundred bytes in 100 folders
// Each run extracts the whole archive into an empty folder; the folder is
// removed and the disk synced outside the timing. The best of the repetitions
// counts; the closing table gives each peer's time divided by the kit's.
//
// unzip_bench --alternate [ROUNDS] [PAYLOAD...] runs the kit and bsdtar in turn
// instead (kit first in even rounds, bsdtar first in odd ones), so both see the
// same load on a shared machine, and prints each round and the ratio of the
// medians, kit / bsdtar (below 1: the kit is faster).
// unzip_bench --extract ARCHIVE FOLDER only extracts with the kit (for strace).
// UNZIP_BENCH_WORKERS=N gives the kit at most N helper threads (default: as the
// installer, one per processor beside the thread that makes the files).
#include "torvo.h"
#include "unzipper.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::string BenchDir()
{
    const char* dir = getenv("UNZIP_BENCH_DIR");
    return dir && *dir ? dir : "/tmp/unzip_bench";
}

bool Run(const std::string& command) { return system(command.c_str()) == 0; }

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Text that compresses about as well as prose or source code.
std::string TextData(std::mt19937& rng, size_t size)
{
    static const char* words[] = {"setup", "install", "the", "file", "folder", "product", "and", "of", "to",
                                  "version", "uninstall", "registry", "window", "dialog", "string", "value",
                                  "return", "if", "else", "for", "while", "int", "char", "const", "\n", "\r\n",
                                  "0", "1", "42", "{", "}", "(", ")", ";", "=", "==", "->", "/* */", "    "};
    std::string s;
    s.reserve(size + 16);
    std::uniform_int_distribution<size_t> pick(0, sizeof words / sizeof *words - 1);
    while (s.size() < size) {
        s += words[pick(rng)];
        s += ' ';
    }
    s.resize(size);
    return s;
}

// Executable-like bytes: runs, small numbers, some noise.
std::string BinaryData(std::mt19937& rng, size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        uint32_t r = rng();
        s[i] = static_cast<char>((r & 3) == 0 ? r >> 8 : (r & 12) == 0 ? i & 0xff : (r >> 16) & 0x0f);
    }
    return s;
}

std::string RandomData(std::mt19937& rng, size_t size)
{
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Builds tree/ and archive.zip in dir unless the archive is there already.
template <typename MAKER>
void MakePayload(const std::string& dir, MAKER make)
{
    if (Exists(dir + "/archive.zip"))
        return;
    Run("rm -rf '" + dir + "' && mkdir -p '" + dir + "/tree'");
    make(dir + "/tree");
    if (!Run("cd '" + dir + "/tree' && zip -q -r ../archive.zip ."))
        fprintf(stderr, "unzip_bench: zip failed in %s\n", dir.c_str());
}

void MakePayloads()
{
    const std::string root = BenchDir();
    MakePayload(root + "/mixed", [](const std::string& tree) {
        std::mt19937 rng(1);
        for (int d = 0; d < 40; ++d)
            Run("mkdir -p '" + tree + "/dir" + std::to_string(d) + "/sub'");
        size_t total = 0;
        for (int i = 0; total < 100u << 20; ++i) {
            // Mostly small files, some medium, a few large: sizes from 200 B to 8 MB.
            size_t size = i % 400 == 0  ? (3u << 20) + rng() % (4u << 20)
                          : i % 25 == 0 ? (100u << 10) + rng() % (600u << 10)
                                        : 200 + rng() % (40u << 10);
            std::string data = i % 5 == 0 ? RandomData(rng, size) : i % 3 == 0 ? BinaryData(rng, size) : TextData(rng, size);
            std::string path = tree + "/dir" + std::to_string(i % 40) + (i % 3 ? "/sub" : "") + "/file" + std::to_string(i) +
                               (i % 3 == 0 ? ".dll" : ".txt");
            WriteFile(path, data);
            total += size;
        }
    });
    MakePayload(root + "/big", [](const std::string& tree) {
        std::mt19937 rng(2);
        for (int i = 0; i < 5; ++i)
            WriteFile(tree + "/big" + std::to_string(i) + ".bin",
                      i % 2 ? BinaryData(rng, 40u << 20) : TextData(rng, 40u << 20));
    });
    MakePayload(root + "/tiny", [](const std::string& tree) {
        std::mt19937 rng(3);
        for (int d = 0; d < 100; ++d)
            Run("mkdir -p '" + tree + "/d" + std::to_string(d) + "'");
        for (int i = 0; i < 10000; ++i)
            WriteFile(tree + "/d" + std::to_string(i % 100) + "/t" + std::to_string(i) + ".txt",
                      TextData(rng, 100 + rng() % 700));
    });
}

// Processor time of this process and its waited-for children, in ms. The machine
// is shared: wall time includes waiting for a processor, this does not.
double ProcessorMs()
{
    struct rusage self, children;
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto ms = [](const struct timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

// Extracts archive with tool into out, which does not exist yet.
bool ExtractOnce(const std::string& tool, const std::string& archive, const std::string& out)
{
    bool ok = true;
    if (tool == "kit") {
        UNZIPPER u(archive.c_str(), "", "");
        if (const char* workers = getenv("UNZIP_BENCH_WORKERS"))
            u.SetWorkers(static_cast<unsigned>(atoi(workers)));
        STRING name;
        for (u.First(name); ok && name.Length() > 0; u.Next(name)) {
            ok = u.Extract(name, out.c_str()) == 1;
            if (!ok)
                fprintf(stderr, "%s: %s\n", static_cast<const char*>(name), static_cast<const char*>(u.LastError()));
        }
    } else if (tool == "unzip") {
        ok = Run("unzip -qq '" + archive + "' -d '" + out + "'");
    } else if (tool == "bsdtar") {
        ok = Run("mkdir -p '" + out + "' && bsdtar -xf '" + archive + "' -C '" + out + "'");
    } else if (tool == "7z") {
        ok = Run("7z x -y -bd '-o" + out + "' '" + archive + "' >/dev/null");
    }
    return ok;
}

// Extracts payload with tool into a fresh folder, timing only the extraction.
void Extract(benchmark::State& state, const std::string& payload, const std::string& tool)
{
    const std::string dir = BenchDir() + "/" + payload;
    const std::string archive = dir + "/archive.zip";
    const std::string out = dir + "/out";
    double processor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Run("rm -rf '" + out + "' && sync");
        double before = ProcessorMs();
        state.ResumeTiming();
        bool ok = ExtractOnce(tool, archive, out);
        state.PauseTiming();
        processor += ProcessorMs() - before;
        state.ResumeTiming();
        if (!ok)
            state.SkipWithError((tool + " failed").c_str());
    }
    state.counters["cpu_ms"] = benchmark::Counter(processor, benchmark::Counter::kAvgIterations);
    Run("rm -rf '" + out + "'");
}

const char* const kPayloads[] = {"mixed", "big", "tiny"};
const char* const kTools[] = {"kit", "bsdtar", "unzip", "7z"};

// Keeps the best wall and processor times of each benchmark for the closing table.
class RATIOREPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "min")
                continue;
            best[r.run_name.function_name] = r.GetAdjustedRealTime();
            auto cpu = r.counters.find("cpu_ms");
            if (cpu != r.counters.end())
                bestCpu[r.run_name.function_name] = cpu->second.value;
        }
    }
    std::map<std::string, double> best;      // milliseconds
    std::map<std::string, double> bestCpu;   // milliseconds
};

void PrintTable(const char* title, const std::map<std::string, double>& times)
{
    printf("\n%s: best times (ms); each peer's time divided by the kit's (above 1: the kit is faster)\n", title);
    for (const char* payload : kPayloads) {
        std::string p(payload);
        auto kit = times.find(p + "/kit");
        if (kit == times.end())
            continue;
        printf("%-6s kit %8.1f", payload, kit->second);
        for (const char* tool : kTools) {
            auto t = times.find(p + "/" + tool);
            if (std::string(tool) != "kit" && t != times.end())
                printf("   %s %8.1f (%.2fx)", tool, t->second, t->second / kit->second);
        }
        printf("\n");
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The kit and bsdtar in turn on each payload; wall times in ms.
int Alternate(int rounds, std::vector<std::string> payloads)
{
    if (payloads.empty())
        payloads.assign(std::begin(kPayloads), std::end(kPayloads));
    double load[3] = {};
    if (FILE* f = fopen("/proc/loadavg", "r")) {
        if (fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = -1;
        fclose(f);
    }
    printf("kit against bsdtar, alternating, %d rounds; load average before: %.2f %.2f %.2f\n", rounds, load[0],
           load[1], load[2]);
    int failures = 0;
    for (const std::string& payload : payloads) {
        const std::string dir = BenchDir() + "/" + payload;
        std::map<std::string, std::vector<double>> times;
        printf("%-6s", payload.c_str());
        for (int round = 0; round < rounds; ++round) {
            const char* order[2] = {"kit", "bsdtar"};
            if (round % 2)
                std::swap(order[0], order[1]);
            for (const char* tool : order) {
                Run("rm -rf '" + dir + "/out' && sync");
                auto start = std::chrono::steady_clock::now();
                bool ok = ExtractOnce(tool, dir + "/archive.zip", dir + "/out");
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                if (!ok) {
                    fprintf(stderr, "%s failed on %s\n", tool, payload.c_str());
                    ++failures;
                }
                times[tool].push_back(ms);
            }
            printf("  %.0f/%.0f", times["kit"].back(), times["bsdtar"].back());
            fflush(stdout);
        }
        Run("rm -rf '" + dir + "/out'");
        double kit = Median(times["kit"]), bsdtar = Median(times["bsdtar"]);
        printf("\n%-6s median kit %.1f ms, bsdtar %.1f ms: kit/bsdtar %.2f\n", payload.c_str(), kit, bsdtar,
               bsdtar > 0 ? kit / bsdtar : 0);
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "--extract") == 0)
        return ExtractOnce("kit", argv[2], argv[3]) ? 0 : 1;
    MakePayloads();
    if (argc > 1 && strcmp(argv[1], "--alternate") == 0) {
        int rounds = argc > 2 ? atoi(argv[2]) : 0;
        std::vector<std::string> payloads(argv + (argc > 2 ? 3 : 2), argv + argc);
        return Alternate(rounds > 0 ? rounds : 6, payloads);
    }
    for (const char* payload : kPayloads)
        for (const char* tool : kTools)
            benchmark::RegisterBenchmark((std::string(payload) + "/" + tool).c_str(),
                                         [=](benchmark::State& s) { Extract(s, payload, tool); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(5)
                ->ComputeStatistics("min", [](const std::vector<double>& v) {
                    return *std::min_element(v.begin(), v.end());
                });
    benchmark::Initialize(&argc, argv);
    RATIOREPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    PrintTable("Wall time", reporter.best);
    PrintTable("Processor time (user + system, children included)", reporter.bestCpu);
    return 0;
}
