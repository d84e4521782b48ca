// The test SMTP server (tests/fixtures/smtp/smtpserver.py, aiosmtpd on
// Debian's /usr/bin/python3) for one test program: started on a free port of
// 127.0.0.1 with a folder of its own, told how to behave before each send,
// read back through its files, and stopped by its process id.
//
// Natively it is started through /bin/sh; under Wine through outside.h's
// RunLinux, which runs Linux commands from a Windows program.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "outside.h"
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "testpaths.h"

class SMTPSERVER {
public:
    // transcript: keep every byte clients send (session-N.txt).
    explicit SMTPSERVER(bool transcript = true)
    {
        static int serial = 0;
        dir_ = "/tmp/torvo_smtp_" + std::to_string(ProcessId()) + "_" + std::to_string(++serial) + "_" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
        std::string script = std::string(TORVO_SOURCE_DIR) + "/tests/fixtures/smtp/smtpserver.py";
        Shell("mkdir -p " + dir_ + " && (/usr/bin/python3 " + script + " " + dir_ + " --lifetime 1800" +
              (transcript ? "" : " --no-transcript") + " > " + dir_ + "/server.log 2>&1 &)");
        // Python and aiosmtpd take a while to start on a busy machine.
        for (int waited = 0; waited < 60000 && port_ == 0; waited += 100) {
            port_ = std::atoi(Read("port").c_str());
            if (port_ == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        pid_ = std::atoi(Read("pid").c_str());
    }

    ~SMTPSERVER()
    {
        if (pid_ > 0) {
#ifdef _WIN32
            Shell("kill " + std::to_string(pid_));
#else
            kill(pid_, SIGTERM);
#endif
        }
        Shell("rm -rf " + dir_);
    }

    bool Ready() const { return port_ > 0 && pid_ > 0; }
    int Port() const { return port_; }
    // The SMTP host text that reaches this server.
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Dir() const { return testpaths::Native(dir_); }

    // How the next connections behave: "key=value" lines (see the script).
    void Behave(const std::string& settings)
    {
        std::ofstream out(File("behaviour"), std::ios::binary | std::ios::trunc);
        out << settings;
    }

    int Mails() const { return Count("mail-", ".env"); }
    std::string Mail(int n) const { return Read("mail-" + std::to_string(n) + ".eml"); }
    std::string Envelope(int n) const { return Read("mail-" + std::to_string(n) + ".env"); }
    // Connections accepted so far.
    int Sessions() const { return std::atoi(Read("connections").c_str()); }
    // What the client sent on connection n; the server writes it when the
    // connection ends, so this waits for it (empty after the time).
    std::string Session(int n, int timeoutMs = 10000) const
    {
        std::string name = "session-" + std::to_string(n) + ".txt";
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (Exists(name))
                return Read(name);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string();
    }
    // The file of this server's folder as the test program names it.
    std::string File(const std::string& name) const { return testpaths::Native(dir_ + "/" + name); }
    // The same for Linux commands.
    std::string LinuxFile(const std::string& name) const { return dir_ + "/" + name; }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs a command of /bin/sh on this machine; its output when asked.
    static bool Shell(const std::string& command, std::string* output = nullptr)
    {
#ifdef _WIN32
        std::string ignored;
        int code = -1;
        bool ended = outside::RunLinux(command, output ? output : &ignored, &code, 60000);
        return ended && code == 0;
#else
        std::string wrapped = command;
        if (!output)
            return std::system(wrapped.c_str()) == 0;
        FILE* pipe = popen(wrapped.c_str(), "r");
        if (!pipe)
            return false;
        char buffer[4096];
        size_t n;
        output->clear();
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output->append(buffer, n);
        return pclose(pipe) == 0;
#endif
    }

private:
    static long ProcessId()
    {
#ifdef _WIN32
        return static_cast<long>(GetCurrentProcessId());
#else
        return static_cast<long>(getpid());
#endif
    }

    bool Exists(const std::string& name) const { return std::ifstream(File(name)).good(); }

    int Count(const std::string& prefix, const std::string& suffix) const
    {
        int n = 0;
        while (Exists(prefix + std::to_string(n + 1) + suffix))
            ++n;
        return n;
    }

    std::string dir_;
    int port_ = 0;
    int pid_ = 0;
};
