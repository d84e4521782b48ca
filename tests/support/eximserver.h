// A real mail server for tests: Debian's exim (exim4-daemon-heavy), started by
// tests/fixtures/exim/eximserver with a configuration of its own on a free
// port of 127.0.0.1, delivering into a Maildir, and stopped by its process id.
// It checks header syntax and refuses mail without Message-ID or Date, as
// large providers do. Test account for PLAIN, LOGIN and CRAM-MD5: USER and
// PASSWORD below.
//
// Extending it (TLS): write main-section lines into MainConf() before Start()
// ("WITH_TLS = yes", tls_certificate, ...).
//
// Natively the script runs through /bin/sh; under Wine through outside.h.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "smtpserver.h"
#include "testpaths.h"

class EXIMSERVER {
public:
    static constexpr const char* USER = "tester";
    static constexpr const char* PASSWORD = "Pa55-w0rd";

    // start: false leaves the server down until Start(), so that a test can
    // write MainConf() first.
    explicit EXIMSERVER(bool start = true)
    {
        static int serial = 0;
        dir_ = "/tmp/torvo_exim_" + std::to_string(Pid()) + "_" + std::to_string(++serial) + "_" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
        SMTPSERVER::Shell("mkdir -p " + dir_);
        if (start)
            Start();
    }
    ~EXIMSERVER() { SMTPSERVER::Shell(Script() + " stop " + dir_); }

    bool Start()
    {
        std::string output;
        started_ = SMTPSERVER::Shell(Script() + " start " + dir_ + " 2>&1", &output);
        startOutput_ = output;
        port_ = std::atoi(Read("port").c_str());
        return Ready();
    }
    bool Ready() const { return started_ && port_ > 0; }
    // Why it did not start.
    const std::string& StartOutput() const { return startOutput_; }
    int Port() const { return port_; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

    // Main-section lines read before the rest of the configuration.
    std::string MainConf() const { return File("main.conf"); }
    // The mechanisms offered from the next EHLO on ("" offers none; the
    // default is "PLAIN LOGIN CRAM-MD5").
    void OfferAuth(const std::string& mechanisms) { Write("auth-mechanisms", mechanisms.empty() ? "NONE" : mechanisms); }
    void OfferAllAuth() { SMTPSERVER::Shell("rm -f " + dir_ + "/auth-mechanisms"); }
    // Whether RCPT needs an authenticated session.
    void RequireAuth(bool on)
    {
        if (on)
            Write("require-auth", "1");
        else
            SMTPSERVER::Shell("rm -f " + dir_ + "/require-auth");
    }

    // Delivered messages, oldest first, as Linux paths.
    std::vector<std::string> Delivered() const
    {
        std::string out;
        SMTPSERVER::Shell("ls -1tr " + dir_ + "/Maildir/new 2>/dev/null", &out);
        std::vector<std::string> files;
        std::istringstream lines(out);
        for (std::string name; std::getline(lines, name);)
            if (!name.empty())
                files.push_back(dir_ + "/Maildir/new/" + name);
        return files;
    }
    // Waits until count messages were delivered; exim delivers in a process
    // of its own just after it accepted the message.
    bool WaitForDelivered(size_t count, int timeoutMs = 10000) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (Delivered().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string ReadLinux(const std::string& linuxPath) const
    {
        std::ifstream in(testpaths::Native(linuxPath), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string MainLog() const { return Read("log/mainlog"); }
    std::string RejectLog() const { return Read("log/rejectlog"); }
    // Waits until the main log contains text (exim writes some lines after
    // the client has gone).
    bool WaitForLog(const std::string& text, int timeoutMs = 10000) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (MainLog().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string LinuxDir() const { return dir_; }
    std::string File(const std::string& name) const { return testpaths::Native(dir_ + "/" + name); }
    std::string Read(const std::string& name) const { return ReadLinux(dir_ + "/" + name); }

private:
    static std::string Script() { return std::string(TORVO_SOURCE_DIR) + "/tests/fixtures/exim/eximserver"; }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << text;
    }
    static long Pid()
    {
#ifdef _WIN32
        return static_cast<long>(GetCurrentProcessId());
#else
        return static_cast<long>(getpid());
#endif
    }

    std::string dir_;
    std::string startOutput_;
    bool started_ = false;
    int port_ = 0;
};
