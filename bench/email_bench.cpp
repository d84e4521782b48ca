// Sending one mail through a real mail server (exim on 127.0.0.1, started
// for the run by tests/support/eximserver.h): EMAIL::SendMail against
// Python's smtplib sending the same message to the same server in the same
// run. Sizes: a short feedback mail (the per-session overhead) and mails
// with a 5 MiB and a 10 MiB attachment. Times are wall-clock from
// connecting to the end of QUIT; smtplib's exclude Python's start-up.
// exim holds its reply to QUIT about 200 ms: both clients pay it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "email.h"
#include "eximserver.h"

namespace {

const char* const ADDRESS = "maker@example.com";

EXIMSERVER& Server()
{
    static EXIMSERVER server;
    if (!server.Ready()) {
        std::fprintf(stderr, "exim did not start: %s\n", server.StartOutput().c_str());
        std::exit(1);
    }
    return server;
}

// The mail with an attachment of mebibytes MiB (none for 0), built once per size.
struct MESSAGE {
    std::unique_ptr<EMAIL> Mail;
    STRING Text;
    std::string File;
};

MESSAGE& Message(int mebibytes)
{
    static MESSAGE messages[16];
    MESSAGE& m = messages[mebibytes];
    if (!m.Mail) {
        m.Mail.reset(new EMAIL("bench@example.com", ADDRESS, "Benchmark", "A mail with an attachment.\n",
                               Server().Host().c_str()));
        std::string bytes(static_cast<size_t>(mebibytes) << 20, '\0');
        unsigned state = 12345;
        for (char& c : bytes)
            c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        if (mebibytes > 0) {
            STRING data;
            data.AppendBytes(bytes.data(), static_cast<int>(bytes.size()));
            m.Mail->AddAttachment(nullptr, "payload.bin", data);
        }
        m.Text = m.Mail->BuildMessage();
        m.File = Server().LinuxDir() + "/message-" + std::to_string(mebibytes) + ".eml";
        std::ofstream(m.File, std::ios::binary).write(m.Text, m.Text.Length());
    }
    return m;
}

void BM_EmailSendMail(benchmark::State& state)
{
    MESSAGE& m = Message(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        char result[EMAIL::RESULTSIZE];
        auto start = std::chrono::steady_clock::now();
        bool sent = m.Mail->SendMail(m.Text, result, sizeof result, 15000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!sent) {
            state.SkipWithError(result);
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(m.Text.Length()));
}

void BM_SmtplibSendmail(benchmark::State& state)
{
    MESSAGE& m = Message(static_cast<int>(state.range(0)));
    std::string command = "/usr/bin/python3 " + std::string(TORVO_SOURCE_DIR) + "/bench/smtplib_send.py 127.0.0.1 " +
                          std::to_string(Server().Port()) + " " + m.File + " " + ADDRESS;
    for (auto _ : state) {
        std::string output;
        if (!SMTPSERVER::Shell(command, &output)) {
            state.SkipWithError(("smtplib failed: " + output).c_str());
            break;
        }
        state.SetIterationTime(std::atof(output.c_str()));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(m.Text.Length()));
}

} // namespace

// Alternating clients, so that both see the same machine load.
BENCHMARK(BM_EmailSendMail)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SmtplibSendmail)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_EmailSendMail)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_SmtplibSendmail)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_EmailSendMail)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_SmtplibSendmail)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);

BENCHMARK_MAIN();
