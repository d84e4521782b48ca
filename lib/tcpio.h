// tcpio: TCPIPIO, the TCP/IP device (a BASEIO), and the line-oriented
// command/reply exchange TCP::WriteCmd / TCP::ReadLine built on any device.
//
// The device connects with a bounded wait, can accept a call on a listening
// socket shared by all devices of the process that accept on the same port,
// and reads through an 8 KiB read-ahead. Every failure ends in a last error
// code whose text and class GetInfo answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ios.h"
#include "tcpsock.h"

class TLSCLIENT;

// A host entry as TCPIPIO::Resolv returns it (the layout of a hostent).
// Addresses are 4 bytes in network order. The storage is one of 128 slots
// used in turn, so an entry stays valid through the next 127 lookups.
struct HOSTENTRY {
    char* h_name;
    char** h_aliases;      // ends with a null pointer
    short h_addrtype;      // 2 (AF_INET)
    short h_length;        // 4
    char** h_addr_list;    // ends with a null pointer
};

class TCPIPIO : public BASEIO {
public:
    typedef TCPSOCK::SOCKETHANDLE SOCKETHANDLE;

    // Last error codes; GetInfo gives their texts and classes.
    enum {
        TCPERR_NONE = 0,
        TCPERR_NORESPONSE = 4096,
        TCPERR_NOSOCKET = 4097,
        TCPERR_HOSTNOTFOUND = 4098,
        TCPERR_DISCONNECTED = 4099,
        TCPERR_RECV = 4100,
        TCPERR_IOCTL = 4101,
        TCPERR_LISTEN = 4102,
        TCPERR_ACCEPT = 4103,
        TCPERR_BIND = 4104,
        TCPERR_REFUSED = 4105,   // the host answered the connect with a refusal
        // TLS (StartTls): the handshake, the server's certificate, or no TLS here.
        TCPERR_TLSHANDSHAKE = 4106,
        TCPERR_TLSUNTRUSTED = 4107,
        TCPERR_TLSEXPIRED = 4108,
        TCPERR_TLSWRONGHOST = 4109,
        TCPERR_TLSREVOKED = 4110,
        TCPERR_TLSCERTIFICATE = 4111,
        TCPERR_TLSUNAVAILABLE = 4112
    };
    enum { IDLENGTH = 256, READAHEAD = 8192, INSOCKETS = 16, HOSTSLOTS = 128, DEFAULTPORT = 23 };
    enum { DEFAULTCONNECTTIMEOUT = 60000, CONNECTSTEP = 1000 };

    // ownId: for accepting, the port number, optionally followed by "[host]"
    // to listen on that address only (e.g. "2525[127.0.0.1]").
    TCPIPIO(const char* ownId, const char* callType, const char* keepOnError);
    ~TCPIPIO() override;

    bool DevRead(char* buffer, int* plen) override;
    bool DevWrite(const char* data, int len) override;
    int DevGetNumAvail() override;
    bool DevPresent() override;
    // address: "host", "host port" or "host:port"; the port may be a service
    // name ("smtp"); without one it is 23.
    bool MakeCall(const char* address) override;
    // Blocks until a call arrives on the port of OurId.
    bool AcceptCall() override;
    bool DropCall() override;
    STRING GetInfo(const char* key) override;

    // Looks up the host of address. port receives the port text; hostName
    // (IDLENGTH bytes, or null) the host part; sockAddress (or null) the first
    // address in network order. Names under the reserved top-level domain
    // "invalid" are never sent to a resolver. Null when the host is unknown.
    static HOSTENTRY* Resolv(const char* address, STRING& port, char* hostName, uint32_t* sockAddress,
                             bool noReverseLookup);

    // The listening socket for the port of OurId, shared with other devices.
    SOCKETHANDLE MakeAcceptSocket();

    // Turns the call into a TLS connection to a server known as hostName (the
    // name its certificate must carry), within timeout ms. From here on the
    // device reads and writes clear text as before; the records cross the
    // socket. Bytes that arrived before are discarded: they were sent in the
    // clear and cannot be told from an attacker's. False, the call dropped
    // and the reason in the last error, when the handshake or the
    // certificate check failed.
    bool StartTls(const char* hostName, long timeout);
    // "TLS 1.3, TLS_AES_256_GCM_SHA384" while (and after) a call used TLS;
    // empty for a clear-text call.
    STRING TlsDescription();

    // Connect wait in ms, counted in whole steps of 1000; -1: 60000.
    void SetConnectTimeout(long ms) { ConnectTimeout = ms; }
    // Ends a MakeCall that waits for its connection within one connect step,
    // from any thread; the device makes no call after it.
    void AbortConnect() { ConnectAborted = true; }
    // Whether an accepted caller's address is looked up by name.
    void SetResolvePeerNames(bool on) { ResolvePeerNames = on; }

private:
    bool IsOnline();
    SOCKETHANDLE UseSocket();
    void DoneSocket(SOCKETHANDLE s);
    bool IsCurrent(SOCKETHANDLE s);
    bool Drop(SOCKETHANDLE only, int reason);
    void Connected(SOCKETHANDLE s, SOCKETHANDLE acceptedFrom, const char* callerId);
    bool WaitForConnect(SOCKETHANDLE s, bool* refused);
    bool AwaitData(SOCKETHANDLE s);
    int CopyReadAhead(char* dest, int room, bool offline);
    int SendAll(SOCKETHANDLE s, const char* data, int len);
    void Trace(const char* name, const char* data, int len, bool secret);
    bool TlsReceived(SOCKETHANDLE s, const char* data, int len);
    bool TlsWrite(SOCKETHANDLE s, const char* data, int len);
    void TlsNotifyClose(SOCKETHANDLE s);
    void TlsReset();
    void DiscardReceived();
    bool KeepsOnError();
    static void ReleaseInSocket(SOCKETHANDLE s, bool force);

    bool NetStarted;
    SOCKETHANDLE Socket;            // the call's socket, NOSOCKET offline
    char CallerId[IDLENGTH];
    char OwnId[IDLENGTH];
    SOCKETHANDLE InSocket;          // listening socket of a pending AcceptCall
    SOCKETHANDLE AcceptedFrom;      // listening socket the call came from
    EVENTSEM AcceptIdle;
    EVENTSEM ReadIdle;
    EVENTSEM WriteIdle;
    bool ResolvePeerNames;
    long ConnectTimeout;
    std::vector<char> ReadAhead;    // clear text; filled by the reader thread only
    int ReadAheadFill;
    int ReadAheadPos;
    std::atomic<long long> LastActivity;   // calendar seconds
    std::atomic<bool> ConnectAborted{false};

    // The reader and the application thread share the socket: DropCall shuts
    // it down at once but closes it only when no thread is inside a socket
    // call, so that a socket number is never reused under a running call.
    CRITSECT SockLock;
    int SocketUsers;
    std::vector<SOCKETHANDLE> ClosePending;

    // TLS: the client and what it holds are used under TlsLock, by the reader
    // thread (handshake, decrypting) and the application (encrypting).
    enum { TLS_OFF, TLS_HANDSHAKE, TLS_ON, TLS_FAILED };
    CRITSECT TlsLock;
    std::unique_ptr<TLSCLIENT> Tls;
    std::atomic<int> TlsState;
    std::string TlsInput;           // records received and not yet used
    std::vector<char> TlsRaw;       // the reader thread's receive buffer
    std::string TlsNegotiated;
    EVENTSEM TlsSettled;            // set when the handshake ended either way
};

namespace TCP {

// Sends command + "\r\n". With a reply buffer and a non-zero timeout, reads
// the reply line into it and returns ReadLine's result; otherwise whether the
// command went out. The log shows a "PASS " argument (or an IMAP LOGIN's) as
// "******"; secret hides the whole command from the log and the trace.
bool WriteCmd(BASEIO* device, const char* command, char* reply, int replySize, long timeout, bool secret = false);

// Reads one line (up to size - 1 bytes, ending at "\n") within timeout ms into
// buffer, without its line feed and carriage returns; false when nothing came.
bool ReadLine(BASEIO* device, char* buffer, int size, long timeout);

} // namespace TCP
