// mailsend: the Windows half of bench/mailtls_bench. Sends a ready message
// file through EMAIL::SendMail ROUNDS times and prints the seconds of each
// send (connect to QUIT), one a line, then the TLS used.
//
//   mailsend.exe CA.der "HOST-TEXT" ADDRESS MESSAGE-FILE ROUNDS
//
// CA.der goes into the Wine prefix's own Root store for the run ("-": none).
// With MAILSEND_LOG set, the trace log (the device's included) goes there.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "email.h"
#include "torvo.h"
#include "win32/rootstore.h"

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: mailsend CA.der HOST-TEXT ADDRESS MESSAGE-FILE ROUNDS\n");
        return 2;
    }
    if (const char* log = std::getenv("MAILSEND_LOG")) {
        LogOption((std::string("/LOGIT:") + log).c_str());
        LogOption("/LOG:783");
    }
    std::unique_ptr<TESTROOTCA> ca;
    if (std::string(argv[1]) != "-") {
        ca.reset(new TESTROOTCA(argv[1]));
        if (!ca->Added()) {
            std::fprintf(stderr, "mailsend: %s did not go into the Root store\n", argv[1]);
            return 1;
        }
    }
    std::ifstream in(argv[4], std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    STRING message;
    message.AppendBytes(text.data(), static_cast<int>(text.size()));
    EMAIL mail("bench@test.example", argv[3], "Benchmark", "", argv[2]);
    int rounds = std::atoi(argv[5]);
    for (int i = 0; i < rounds; ++i) {
        char result[EMAIL::RESULTSIZE];
        auto start = std::chrono::steady_clock::now();
        bool sent = mail.SendMail(message, result, sizeof result, EMAIL::SENDTIMEOUT);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!sent) {
            std::fprintf(stderr, "mailsend: %s\n", result);
            return 1;
        }
        std::printf("%.6f\n", seconds);
        std::fflush(stdout);
    }
    std::printf("%s\n", mail.Tls.NotNull() ? (const char*)mail.Tls : "");
    return 0;
}
