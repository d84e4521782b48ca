// Mail over TLS in tests: certificates made for the run by
// tests/fixtures/tls/makecerts (a test CA; "good", "expired", "otherhost" and
// "selfsigned" server certificates, all for localhost but otherhost), the CA
// in the Wine prefix's own Root store while the program runs, and exim
// (eximserver.h) serving one of them.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "eximserver.h"
#include "smtpserver.h"
#include "testpaths.h"
#ifdef _WIN32
#include "win32/rootstore.h"
#endif

class TLSCERTS {
public:
    static TLSCERTS& Get()
    {
        static TLSCERTS certs;
        return certs;
    }
    bool Made() const { return made_; }
    std::string Dir() const { return dir_; }
#ifdef _WIN32
    bool Trusted() const { return root_ && root_->Added(); }
#endif

    // exim with TLS on cert ("good", "expired", ...); implicit: TLS from the
    // first byte, as on port 465.
    static std::unique_ptr<EXIMSERVER> Server(const char* cert, bool implicit = false)
    {
        std::unique_ptr<EXIMSERVER> server(new EXIMSERVER(false));
        std::string dir = Get().Dir();
        std::ofstream conf(server->MainConf(), std::ios::binary | std::ios::trunc);
        conf << "WITH_TLS = yes\n"
             << "tls_certificate = " << dir << "/" << cert << ".crt\n"
             << "tls_privatekey = " << dir << "/" << cert << ".key\n"
             << (implicit ? "TLS_ON_CONNECT = yes\n" : "");
        conf.close();
        server->Start();
        return server;
    }

private:
    TLSCERTS()
    {
        dir_ = "/tmp/torvo_tls_" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000000);
        std::string script = std::string(TORVO_SOURCE_DIR) + "/tests/fixtures/tls/makecerts";
        std::string output;
        made_ = SMTPSERVER::Shell(script + " " + dir_ + " 2>&1", &output);
        if (!made_)
            std::fprintf(stderr, "makecerts: %s\n", output.c_str());
#ifdef _WIN32
        root_.reset(new TESTROOTCA(testpaths::Native(dir_ + "/ca.der")));
#endif
    }
    ~TLSCERTS() { SMTPSERVER::Shell("rm -rf " + dir_); }

    std::string dir_;
    bool made_ = false;
#ifdef _WIN32
    std::unique_ptr<TESTROOTCA> root_;
#endif
};
