// tls: TLSCLIENT, the client side of one TLS connection as a transformer of
// bytes. It never touches a socket: the device (lib/tcpio.cpp) hands it what
// arrived and sends what it gives back, so that the device keeps its one
// reader thread and the dialogue above it does not change.
//
// The Win32 half (lib/win32/tls.cpp) is Windows' own security package
// (Schannel): TLS 1.2 or later, the server's certificate checked against the
// system's trust store and the host name. The native build has no TLS
// (lib/posix/tls.cpp): Create answers null there.
#pragma once

#include <string>

class TLSCLIENT {
public:
    enum STEP { STEP_MORE, STEP_DONE, STEP_FAILED };
    // Why a handshake failed; the device turns these into its own error codes.
    enum FAULT {
        FAULT_NONE,
        FAULT_HANDSHAKE,     // protocol or record error, or no common version
        FAULT_UNTRUSTED,     // no chain to a trusted root (self-signed, unknown CA)
        FAULT_EXPIRED,       // the certificate or one of its issuers is out of date
        FAULT_WRONGHOST,     // the certificate names another host
        FAULT_REVOKED,
        FAULT_CERTIFICATE    // any other certificate fault
    };

    // A client for a server known as hostName (the name the certificate must
    // carry). Null when this build or system offers no TLS. Caller owns it.
    static TLSCLIENT* Create(const char* hostName);
    virtual ~TLSCLIENT() {}

    // One handshake step. input: bytes received so far (what the step used is
    // removed; bytes past the handshake stay for Decrypt). output: bytes to
    // send now, appended. STEP_DONE only after the certificate check passed.
    virtual STEP Handshake(std::string& input, std::string& output) = 0;
    // The records for len bytes of application data, appended to records.
    virtual bool Encrypt(const char* data, int len, std::string& records) = 0;
    // Decrypts the complete records at the start of input (removed from it)
    // and appends their data to plain; an incomplete record stays in input.
    // output: bytes to send now (the answer to a post-handshake message),
    // appended. False on a record that does not decrypt; *closed is set when
    // the server ended TLS (close_notify).
    virtual bool Decrypt(std::string& input, std::string& plain, std::string& output, bool* closed) = 0;
    // The close_notify alert to send before the connection is dropped.
    virtual bool Shutdown(std::string& output) = 0;

    // "TLS 1.3, TLS_AES_256_GCM_SHA384" once the handshake is done.
    virtual std::string Description() = 0;
    virtual FAULT Fault() = 0;
    // The system's own words for the fault, for the log.
    virtual std::string FaultDetail() = 0;
};
