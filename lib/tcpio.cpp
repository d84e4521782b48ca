// tcpio: the TCP/IP device and the command/reply lines. Platform-free; the
// socket calls themselves are in win32/ and posix/tcpio.cpp (tcpsock.h).
#include "tcpio.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tls.h"
#include "torvo.h"

using TCPSOCK::NOSOCKET;
using TCPSOCK::SOCKETHANDLE;

namespace {

// The condition text that AssertHandler reports when the destructor, MakeCall or AcceptCall finds
// the device online where it must not be.
const char* const ONLINECHECK = "!(int)this->GetInfo(\"ONLINE\")";

// Pointers and handles appear in log lines as eight hex digits.
unsigned Hex(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Resolv and MakeCall log the last socket error as an offset from WSABASE, so that error numbers
// read the same on every platform.
int SocketErrorBase() { return TCPSOCK::LastError() - TCPSOCK::WSABASE; }

// Always terminates dest within size bytes and turns a null src into an empty string; longer text
// is cut. For example, size 4 and "abcdef" give "abc". size must be positive.
void CopyText(char* dest, const char* src, int size)
{
    std::snprintf(dest, static_cast<size_t>(size), "%s", src ? src : "");
}

// One row of the table that GetInfo uses to turn LastError into a class (200 for success, 400 for
// no response, 500 for failures) and a text.
struct ERRORROW {
    int Code;
    int Class;
    const char* Text;
};

// Rows are searched in order by ErrorRow, so their order does not matter. A code that is missing
// here makes GetInfo report class 599 and the bare number as the text.
const ERRORROW errorTable[] = {
    {TCPIPIO::TCPERR_NONE, 200, "No Error"},
    {TCPIPIO::TCPERR_NORESPONSE, 400, "No response"},
    {TCPIPIO::TCPERR_NOSOCKET, 500, "No TCP/IP socket or service"},
    {TCPIPIO::TCPERR_HOSTNOTFOUND, 500, "Host not found"},
    {TCPIPIO::TCPERR_DISCONNECTED, 500, "Remote disconnected"},
    {TCPIPIO::TCPERR_RECV, 500, "Recv failed"},
    {TCPIPIO::TCPERR_IOCTL, 500, "Error Ioctl failed"},
    {TCPIPIO::TCPERR_LISTEN, 500, "Listen failed"},
    {TCPIPIO::TCPERR_ACCEPT, 500, "Accept failed"},
    {TCPIPIO::TCPERR_BIND, 500, "Bind failed"},
    {TCPIPIO::TCPERR_REFUSED, 500, "Connection refused"},
    {TCPIPIO::TCPERR_TLSHANDSHAKE, 500, "TLS handshake failed"},
    {TCPIPIO::TCPERR_TLSUNTRUSTED, 500, "Server certificate not trusted"},
    {TCPIPIO::TCPERR_TLSEXPIRED, 500, "Server certificate expired"},
    {TCPIPIO::TCPERR_TLSWRONGHOST, 500, "Server certificate is for another host"},
    {TCPIPIO::TCPERR_TLSREVOKED, 500, "Server certificate revoked"},
    {TCPIPIO::TCPERR_TLSCERTIFICATE, 500, "Server certificate not valid"},
    {TCPIPIO::TCPERR_TLSUNAVAILABLE, 500, "TLS not available"},
};

// Linear search; the first row with the code wins. A null return means the code is unknown.
const ERRORROW* ErrorRow(int code)
{
    for (const ERRORROW& row : errorTable)
        if (row.Code == code)
            return &row;
    return nullptr;
}

// ---- host-entry slots -------------------------------------------------------

// One lookup's result, owning every byte its entry points to (so a later
// lookup, numeric or named, never changes it).
struct HOSTSLOT {
    // The entry handed to callers. Its pointers lead into the members below, so it stays valid
    // only until this slot is filled again.
    HOSTENTRY Entry;
    std::string Name;
    std::vector<std::string> Aliases;
    std::vector<char*> AliasList;
    std::vector<uint32_t> Addresses;
    std::vector<char*> AddressList;

    // The copies are made first and the pointer lists are built afterward, because assigning a
    // string or vector may reallocate and move its bytes. Both lists end in a null pointer, as a
    // hostent expects. Each address pointer points at a uint32_t in Addresses, which is why
    // h_length is 4 and why MakeCall copies four bytes from it.
    HOSTENTRY* Fill(const TCPSOCK::HOSTINFO& info)
    {
        Name = info.Name;
        Aliases = info.Aliases;
        Addresses = info.Addresses;
        AliasList.clear();
        for (std::string& a : Aliases)
            AliasList.push_back(&a[0]);
        AliasList.push_back(nullptr);
        AddressList.clear();
        for (uint32_t& a : Addresses)
            AddressList.push_back(reinterpret_cast<char*>(&a));
        AddressList.push_back(nullptr);
        Entry.h_name = &Name[0];
        Entry.h_aliases = AliasList.data();
        Entry.h_addrtype = 2;
        Entry.h_length = 4;
        Entry.h_addr_list = AddressList.data();
        return &Entry;
    }
};

// Hands out the HOSTSLOTS static slots in turn. The atomic counter gives two concurrent lookups
// different slots. With N slots, call k uses slot k mod N, so a result is overwritten N lookups
// later.
HOSTSLOT* NextSlot(int* number)
{
    static HOSTSLOT slots[TCPIPIO::HOSTSLOTS];
    static std::atomic<unsigned> counter{0};
    *number = static_cast<int>(++counter % TCPIPIO::HOSTSLOTS);
    return &slots[*number];
}

// RFC 6761: names under "invalid" must fail at once, without asking a resolver.
bool IsInvalidName(const char* host)
{
    // Trailing dots are ignored. The last seven characters must equal "invalid", and the name must
    // either be exactly that or have a dot just before it. For example, "host.invalid." is cut to
    // "host.invalid" (length 12); host[4] is '.', so the result is true. For "notinvalid", host[2]
    // is 't', so the result is false. host must not be null.
    size_t len = std::strlen(host);
    while (len > 0 && host[len - 1] == '.')
        --len;
    const size_t tld = 7;   // "invalid"
    if (len < tld || stricmp(std::string(host + len - tld, tld).c_str(), "invalid", true) != 0)
        return false;
    return len == tld || host[len - tld - 1] == '.';
}

bool HasLetter(const char* text)
{
    for (; *text; ++text)
        if (std::isalpha(static_cast<unsigned char>(*text)))
            return true;
    return false;
}

// ---- the process-wide listening sockets ---------------------------------------

struct INSOCKET {
    // The number of devices sharing this listening socket. Zero marks the row as free, whatever
    // Socket and Port hold.
    int UseCount;
    SOCKETHANDLE Socket;
    // The port parsed from the device's OurId. Devices asking for the same port share the row.
    int Port;
};

// Process-wide, so that several devices listening on one port bind it only once.
INSOCKET inSockets[TCPIPIO::INSOCKETS] = {};

// Devices on different threads may accept at the same time.
CRITSECT& InSocketLock()
{
    // A function-local static, so it is built on first use rather than in static-initialization
    // order.
    static CRITSECT lock;
    return lock;
}

} // namespace

// ---- construction -----------------------------------------------------------

TCPIPIO::TCPIPIO(const char* ownId, const char* callType, const char* keepOnError)
    : BASEIO(ownId, callType, keepOnError, true), NetStarted(false), Socket(NOSOCKET), InSocket(NOSOCKET),
      AcceptedFrom(NOSOCKET), AcceptIdle(false), ReadIdle(false), WriteIdle(false), ResolvePeerNames(false),
      ConnectTimeout(-1), ReadAhead(READAHEAD), ReadAheadFill(0), ReadAheadPos(0), LastActivity(0), SocketUsers(0),
      TlsState(TLS_OFF), TlsRaw(READAHEAD), TlsSettled(false)
{
    // Both ids start empty, so GetInfo returns empty text when networking could not start.
    CallerId[0] = 0;
    OwnId[0] = 0;
    // Recorded so that the destructor calls Cleanup only after a successful Startup; DevPresent
    // reports this flag.
    NetStarted = TCPSOCK::Startup();
    if (NetStarted) {
        // A failed host-name query leaves OwnId empty rather than partly written.
        if (!TCPSOCK::HostName(OwnId, IDLENGTH))
            OwnId[0] = 0;
        CopyText(CallerId, "<unknown>", IDLENGTH);
    }
    // Set means no accept, read or write is in progress. Each operation resets its event while it
    // runs, and the destructor waits on all three.
    AcceptIdle.Set();
    ReadIdle.Set();
    WriteIdle.Set();
    OpenStartGate();
}

TCPIPIO::~TCPIPIO()
{
    // Dropping the call first ends a receive that blocks the reader thread.
    if (IsOnline())
        DropCall();
    // A forced release closes the listening socket even if other devices share it, which also ends
    // an accept still blocked on it.
    if (InSocket != NOSOCKET) {
        ReleaseInSocket(InSocket, true);
        InSocket = NOSOCKET;
    }
    AssertHandler(!IsOnline(), ONLINECHECK, __FILE__, __LINE__, nullptr, 0);
    // Waits until every operation running on another thread has left the device before KillDaemon
    // and before the deferred sockets are closed.
    AcceptIdle.Wait(OSYS::WAITFOREVER);
    ReadIdle.Wait(OSYS::WAITFOREVER);
    WriteIdle.Wait(OSYS::WAITFOREVER);
    KillDaemon();
    // Sockets whose close Drop postponed because a reader or writer was still using them.
    for (SOCKETHANDLE s : ClosePending)
        TCPSOCK::Close(s);
    ClosePending.clear();
    if (NetStarted)
        TCPSOCK::Cleanup();
}

bool TCPIPIO::DevPresent() { return NetStarted; }

// ---- the shared socket ---------------------------------------------------------

bool TCPIPIO::IsOnline()
{
    // Taken under SockLock because the reader thread may clear Socket at any moment.
    SockLock.Enter();
    bool online = Socket != NOSOCKET;
    SockLock.Leave();
    return online;
}

// The call's socket for one socket operation (NOSOCKET offline); every
// UseSocket that returns a socket is paired with DoneSocket.
SOCKETHANDLE TCPIPIO::UseSocket()
{
    // Counting the user keeps Drop from closing the handle while this thread is still inside a
    // socket call. Without this, the system could hand the same handle number to a new socket.
    SockLock.Enter();
    SOCKETHANDLE s = Socket;
    if (s != NOSOCKET)
        ++SocketUsers;
    SockLock.Leave();
    return s;
}

// NOSOCKET was never counted by UseSocket, so it is ignored here. The last user closes every
// socket that Drop put off.
void TCPIPIO::DoneSocket(SOCKETHANDLE s)
{
    if (s == NOSOCKET)
        return;
    SockLock.Enter();
    if (--SocketUsers == 0) {
        for (SOCKETHANDLE old : ClosePending)
            TCPSOCK::Close(old);
        ClosePending.clear();
    }
    SockLock.Leave();
}

// False once the call on s was dropped (perhaps by the other thread).
bool TCPIPIO::IsCurrent(SOCKETHANDLE s)
{
    // Compares handles, so a call dropped and then replaced by another on a different handle also
    // counts as gone.
    SockLock.Enter();
    bool current = Socket == s;
    SockLock.Leave();
    return current;
}

// TLS and the read-ahead are cleared first, so that nothing of a previous call (keys or leftover
// bytes) reaches the new one. LastActivity starts the IDLE_TIME clock.
void TCPIPIO::Connected(SOCKETHANDLE s, SOCKETHANDLE acceptedFrom, const char* callerId)
{
    TlsReset();
    SockLock.Enter();
    ReadAheadFill = ReadAheadPos = 0;
    CopyText(CallerId, callerId, IDLENGTH);
    Socket = s;
    AcceptedFrom = acceptedFrom;
    SockLock.Leave();
    LastError = 0;
    LastActivity = OSYS::GetSeconds();
    WakeReader();
}

// ---- lookup -------------------------------------------------------------------

HOSTENTRY* TCPIPIO::Resolv(const char* address, STRING& port, char* hostName, uint32_t* sockAddress,
                           bool noReverseLookup)
{
    // A slot is taken even when the lookup fails, so a failed lookup also advances the rotation.
    int number = 0;
    HOSTSLOT* slot = NextSlot(&number);
    const char* text = NullGuard(address, "TCPIPIO::Resolv");
    LogLine("TCPIPIO::Resolv(%s) tmpcnt= %d\n", text, number);

    // Leading blanks, stars and colons are skipped before the host starts.
    while (*text == ' ' || *text == '*' || *text == ':')
        ++text;
    // A blank separates host and port in preference to a colon. For example,
    // "mail.example.org:110" gives host "mail.example.org" and port "110". Text without a
    // separator gets port "23".
    const char* separator = std::strchr(text, ' ');
    if (!separator)
        separator = std::strchr(text, ':');
    std::string host = separator ? std::string(text, separator - text) : std::string(text);
    std::string portText = "23";
    if (separator) {
        const char* p = separator + 1;
        while (*p == ' ')
            ++p;
        portText = p;
    }
    // hostName receives only the host part, cut to IDLENGTH.
    if (hostName)
        CopyText(hostName, host.c_str(), IDLENGTH);

    bool isIpAddr = !HasLetter(host.c_str());
    LogLine("TCPIPIO::Resolv newdest= %s, port= %s, isipaddr= %d\n", host.c_str(), portText.c_str(), isIpAddr);

    HOSTENTRY* found = nullptr;
    TCPSOCK::HOSTINFO info;
    if (isIpAddr) {
        // ParseDotted returns NOADDRESS for text that does not parse; the broadcast address has
        // the same value, hence the explicit test below.
        uint32_t numeric = TCPSOCK::ParseDotted(host.c_str());
        // inet_addr cannot tell a bad text from the broadcast address.
        if (numeric != TCPSOCK::NOADDRESS || host == "255.255.255.255") {
            if (sockAddress)
                *sockAddress = numeric;
            bool named = false;
            // The reverse lookup counts only if it returns at least one address.
            if (!noReverseLookup) {
                named = TCPSOCK::LookupAddress(numeric, info) && !info.Addresses.empty();
                LogLine("TCPIPIO::Resolv after gethostbyaddr hnm= %08x\n", named ? Hex(slot) : 0u);
            }
            // Without a name, the entry still carries the parsed address, so a numeric target
            // needs no DNS at all.
            if (!named) {
                info = TCPSOCK::HOSTINFO();
                info.Name = "<unnamed>";
                info.Addresses.push_back(numeric);
            }
            found = slot->Fill(info);
        }
    } else if (!IsInvalidName(host.c_str()) && TCPSOCK::LookupName(host.c_str(), info) &&
               !info.Addresses.empty()) {
        found = slot->Fill(info);
        if (sockAddress)
            *sockAddress = info.Addresses[0];
    }
    if (!isIpAddr)
        LogLine("TCPIPIO::Resolv after gethostbyname hnm= %08x\n", Hex(found));
    LogLine("TCPIPIO::~Resolv LastError-WSABASEERR= %d\n", SocketErrorBase());
    // port is set even when the lookup fails.
    port = portText.c_str();
    return found;
}

// ---- connecting ---------------------------------------------------------------

// Polls the connect in steps of one second up to the connect timeout.
// True when the connection is up.
bool TCPIPIO::WaitForConnect(SOCKETHANDLE s, bool* refused)
{
    // A negative ConnectTimeout selects DEFAULTCONNECTTIMEOUT. counted adds CONNECTSTEP after each
    // wait. For example, with a limit of 5 and a step of 1, the fifth wait that returns 0 ends the
    // loop.
    long limit = ConnectTimeout < 0 ? static_cast<long>(DEFAULTCONNECTTIMEOUT) : ConnectTimeout;
    long counted = 0;
    int rc = 0, connected = 0, failed = 0;
    do {
        LogLine("TCPIPIO::MakeCall before select timout= %d, %d\n", 1, 0);
        rc = TCPSOCK::WaitConnect(s, CONNECTSTEP, &connected, &failed);
        LogLine("TCPIPIO::MakeCall after select fds= %d, %d\n", connected, failed);
        counted += CONNECTSTEP;
    } while (rc == 0 && counted < limit && !ConnectAborted);
    // rc 0 after the loop means no wait ever completed: a timeout or an abort.
    if (rc == 0)
        LogLine("TCPIPIO::MakeCall timed out\n");
    // A negative rc is a failure of the wait itself. The assertion carries the socket error
    // number.
    if (rc < 0) {
        char info[64];
        std::snprintf(info, sizeof info, "WSAGetLastError=%d", TCPSOCK::LastError());
        AssertHandler(0, "rc!=SOCKET_ERROR", __FILE__, __LINE__, info, 1);
    }
    *refused = rc > 0 && failed == TCPSOCK::CONNECTREFUSED;
    return rc > 0 && connected;
}

bool TCPIPIO::MakeCall(const char* address)
{
    LogLine("TCPIPIO::MakeCall\n");
    // The call must be offline. Resolv runs with reverse lookup, so h_name can be the DNS name of
    // a dotted address.
    AssertHandler(!IsOnline(), ONLINECHECK, __FILE__, __LINE__, nullptr, 0);
    LogLine("TCPIPIO::MakeCall(%s)\n", NullGuard(address, "TCPIPIO::MakeCall"));

    STRING port;
    uint32_t target = 0;
    char host[IDLENGTH];
    HOSTENTRY* hnm = Resolv(address, port, host, &target, false);
    // CallerId names the target even when the call then fails. It is set under SockLock because
    // GetInfo reads it from other threads.
    SockLock.Enter();
    CopyText(CallerId, host, IDLENGTH);
    SockLock.Leave();
    LogLine("TCPIPIO::MakeCall after resolv(): hnm= %08x\n", Hex(hnm));
    if (!hnm) {
        LastError = TCPERR_HOSTNOTFOUND;
    } else {
        // Text starting with a digit is read by atoi, so "110x" gives 110. Other text is looked up
        // as a service name.
        int portNumber = std::isdigit(static_cast<unsigned char>(port[0])) ? std::atoi(port)
                                                                            : TCPSOCK::ServicePort(port);
        SOCKETHANDLE s = TCPSOCK::NewStream();
        // A port outside 1 to 65535 counts as no socket, and a socket already created is closed
        // again.
        if (s == NOSOCKET || portNumber <= 0 || portNumber > 65535) {
            LastError = TCPERR_NOSOCKET;
            LogLine("TCPIPIO::MakeCall after socket(): sock= %d\n", (int)s);
            if (s != NOSOCKET)
                TCPSOCK::Close(s);
        } else {
            LogLine("TCPIPIO::MakeCall after socket(): sock= %d\n", (int)s);
            uint32_t first;
            // The first of the resolved addresses is the only one tried.
            std::memcpy(&first, hnm->h_addr_list[0], 4);
            bool refused = false;
            // The connect runs non-blocking so that it can be polled and aborted. Blocking mode is
            // restored on both outcomes, before the socket is either used or closed.
            bool up = TCPSOCK::SetNonBlocking(s, true) && TCPSOCK::StartConnect(s, first, portNumber) &&
                      WaitForConnect(s, &refused);
            TCPSOCK::SetNonBlocking(s, false);
            if (up) {
                LogLine("TCPIPIO::MakeCall after connect(): rc= %d\n", 0);
                char caller[IDLENGTH];
                std::snprintf(caller, sizeof caller, "%s (%s)", hnm->h_name, TCPSOCK::Dotted(first).c_str());
                Connected(s, NOSOCKET, caller);
            } else {
                // A refused or timed-out attempt must not keep its socket.
                LastError = refused ? TCPERR_REFUSED : TCPERR_NORESPONSE;
                TCPSOCK::Close(s);
            }
        }
    }
    LogLine("TCPIPIO::~MakeCall last error = %d WSABASEERR+%d\n", (int)LastError, SocketErrorBase());
    // The answer is read back from the socket state, not from the local outcome.
    return IsOnline();
}

// ---- listening and accepting -------------------------------------------------

SOCKETHANDLE TCPIPIO::MakeAcceptSocket()
{
    const char* ownId = NullGuard(OurId, "TCPIPIO::MakeAcceptSocket");
    int port = std::atoi(ownId);
    CRITSECT& lock = InSocketLock();
    lock.Enter();
    // A listening socket already open on the port is shared; its use count grows, and it is
    // returned with no bind.
    for (INSOCKET& entry : inSockets)
        if (entry.UseCount > 0 && entry.Port == port) {
            ++entry.UseCount;
            lock.Leave();
            return entry.Socket;
        }

    SOCKETHANDLE s = TCPSOCK::NewStream();
    if (s == NOSOCKET) {
        lock.Leave();
        return s;
    }
    std::string bindHost = "*";
    if (const char* open = std::strchr(ownId, '[')) {
        bindHost = open + 1;
        size_t close = bindHost.find(']');
        if (close != std::string::npos)
            bindHost.erase(close);
    }
    uint32_t address = 0;   // "*": any address
    // Resolved without a reverse lookup. If the bind host does not resolve, the socket binds to
    // any address instead.
    if (bindHost != "*") {
        STRING ignored;
        HOSTENTRY* hnm = Resolv(bindHost.c_str(), ignored, nullptr, &address, true);
        if (!hnm)
            address = 0;
    }
    LogLine("TCPIPIO::MakeAcceptSocket bind to %08x %s %d\n", (unsigned)address, TCPSOCK::Dotted(address).c_str(),
            port);
    // On a bind or listen failure, the socket is returned unregistered with LastError set.
    // AcceptCall tells this case apart by LastError, and ReleaseInSocket then closes the socket as
    // an unregistered one.
    if (!TCPSOCK::Bind(s, address, port)) {
        LastError = TCPERR_BIND;
    } else if (!TCPSOCK::Listen(s, 0)) {
        LastError = TCPERR_LISTEN;
    } else {
        // The new socket takes the first free row with a use count of 1. If no row is free, it
        // stays unregistered.
        int i = 0;
        while (i < INSOCKETS && inSockets[i].UseCount > 0)
            ++i;
        AssertHandler(i < INSOCKETS, "i<ARRAYMAX(TCPIPIO::InSockets)", __FILE__, __LINE__, nullptr, 0);
        if (i < INSOCKETS)
            inSockets[i] = INSOCKET{1, s, port};
    }
    lock.Leave();
    return s;
}

// Lowers the use count of a listening socket; the last user (or a forced
// release) closes it. A socket not in the table is simply closed.
void TCPIPIO::ReleaseInSocket(SOCKETHANDLE s, bool force)
{
    // Drop calls this while it holds SockLock, so the two locks are taken in the order SockLock,
    // then InSocketLock.
    if (s == NOSOCKET)
        return;
    CRITSECT& lock = InSocketLock();
    lock.Enter();
    bool registered = false;
    for (INSOCKET& entry : inSockets)
        if (entry.UseCount > 0 && entry.Socket == s) {
            registered = true;
            // A forced release clears the row no matter how many devices still count on it.
            entry.UseCount = force ? 0 : entry.UseCount - 1;
            if (entry.UseCount == 0) {
                entry.Socket = NOSOCKET;
                entry.Port = -1;
                registered = false;
            }
            break;
        }
    // This covers both sockets that were never in the table and the last release of one that was.
    if (!registered) {
        // Shut down first: on some systems closing alone leaves a blocked accept waiting.
        TCPSOCK::Shutdown(s);
        TCPSOCK::Close(s);
    }
    lock.Leave();
}

bool TCPIPIO::AcceptCall()
{
    LogLine("TCPIPIO::AcceptCall\n");
    AssertHandler(!IsOnline(), ONLINECHECK, __FILE__, __LINE__, nullptr, 0);
    // Reset until this accept ends, so that the destructor waits for it.
    AcceptIdle.Reset();
    AssertHandler(InSocket == NOSOCKET, "TCPIPIO::InSocket==-1", __FILE__, __LINE__, nullptr, 0);

    // Cleared so that a bind or listen failure inside MakeAcceptSocket shows up as a nonzero code.
    LastError = 0;
    InSocket = MakeAcceptSocket();
    int setupError = LastError;
    uint32_t peer = 0;
    SOCKETHANDLE s = NOSOCKET;
    if (InSocket != NOSOCKET && setupError == 0)
        s = TCPSOCK::Accept(InSocket, &peer);
    bool ok = s != NOSOCKET;
    if (!ok) {
        // A bind or listen failure keeps its own code. The listening socket is
        // let go, so that a later AcceptCall starts afresh.
        LastError = setupError != 0 ? setupError : TCPERR_ACCEPT;
        LogLine("TCPIPIO::AcceptCall error\n");
        ReleaseInSocket(InSocket, false);
        InSocket = NOSOCKET;
    } else {
        LogLine("TCPIPIO::AcceptCall accepted ok\n");
        // The listening socket moves to AcceptedFrom. Its use count is released only when this
        // call drops, so a shared socket stays open while calls accepted from it are live.
        SOCKETHANDLE from = InSocket;
        InSocket = NOSOCKET;
        // The address is queried again from the connected socket, and that answer is the one used.
        TCPSOCK::PeerAddress(s, &peer);
        LogLine("TCPIPIO::AcceptCall accepted 2\n");
        std::string dotted = TCPSOCK::Dotted(peer);
        char caller[IDLENGTH];
        CopyText(caller, dotted.c_str(), IDLENGTH);
        TCPSOCK::HOSTINFO info;
        // The peer name is looked up only when ResolvePeerNames is set; otherwise CallerId is the
        // dotted address.
        if (ResolvePeerNames && TCPSOCK::LookupAddress(peer, info))
            std::snprintf(caller, sizeof caller, "%s (%s)", info.Name.c_str(), dotted.c_str());
        Connected(s, from, caller);
        LogLine("TCPIPIO::AcceptCall accepted 3\n");
    }
    AcceptIdle.Set();
    LogLine("TCPIPIO::~AcceptCall\n");
    return ok;
}

bool TCPIPIO::DropCall()
{
    // The close notice must go out while the socket is still open, so it comes before Drop.
    if (TlsState == TLS_ON) {
        SOCKETHANDLE s = UseSocket();
        TlsNotifyClose(s);
        DoneSocket(s);
    }
    // Drops whatever call is open and leaves 0 as the last error.
    Drop(NOSOCKET, 0);
    return !IsOnline();
}

// Drops the call (only the call on s, unless s is NOSOCKET) and leaves reason
// as the last error, in one step under the lock: a thread that finds the call
// gone always finds its reason too. False when there was no such call.
bool TCPIPIO::Drop(SOCKETHANDLE only, int reason)
{
    SockLock.Enter();
    SOCKETHANDLE s = Socket;
    // With only set, a different current socket is left alone. This stops a late error on an old
    // call from dropping a newer call.
    bool dropping = s != NOSOCKET && (only == NOSOCKET || only == s);
    LogLine("TCPIPIO::DropCall socket= %d\n", (int)s);
    if (dropping) {
        // Shutting down ends a receive or send blocked on the other thread;
        // the close waits until that thread has left the socket.
        TCPSOCK::Shutdown(s);
        // Cleared before the close, so UseSocket no longer hands out the handle.
        Socket = NOSOCKET;
        int rc = 0;
        // With users still inside a socket call, the close is left to the last DoneSocket.
        if (SocketUsers == 0)
            rc = TCPSOCK::Close(s);
        else
            ClosePending.push_back(s);
        LogLine("TCPIPIO::DropCall soclose(%d) done, rc= %d\n", (int)s, rc);
        SOCKETHANDLE from = AcceptedFrom;
        AcceptedFrom = NOSOCKET;
        ReleaseInSocket(from, false);
        LastError = reason;
        CopyText(CallerId, "<unknown>", IDLENGTH);
    }
    SockLock.Leave();
    // A handshake that loses its call has ended too.
    int handshaking = TLS_HANDSHAKE;
    // Only a handshake still running turns into a failure. Setting TlsSettled wakes StartTls at
    // once instead of letting it wait for its timeout.
    if (dropping && TlsState.compare_exchange_strong(handshaking, TLS_FAILED))
        TlsSettled.Set();
    LogLine("TCPIPIO::~DropCall\n");
    return dropping;
}

// ---- reading --------------------------------------------------------------------

int TCPIPIO::DevGetNumAvail()
{
    int avail = 0;
    SockLock.Enter();
    // Buffered bytes are counted first; the socket is asked only when the read-ahead is empty.
    int buffered = ReadAheadFill - ReadAheadPos;
    SockLock.Leave();
    if (buffered > 0) {
        avail = buffered;
    } else if (SOCKETHANDLE s = UseSocket(); s != NOSOCKET) {
        long count = 0;
        if (TCPSOCK::Available(s, &count)) {
            // Clamped to the largest int.
            avail = static_cast<int>(std::min<long>(count, 0x7FFFFFFF));
        } else if (IsCurrent(s)) {
            LastError = TCPERR_IOCTL;
        }
        DoneSocket(s);
    }
    LogLineLevel(519, "TCPIPIO::DevGetNumAvail avail=%d \n", avail);
    return avail;
}

// Moves up to room bytes out of the read-ahead.
int TCPIPIO::CopyReadAhead(char* dest, int room, bool offline)
{
    SockLock.Enter();
    // A room of zero or less copies nothing and returns 0.
    int n = std::min(room, ReadAheadFill - ReadAheadPos);
    if (n > 0) {
        const char* format = offline ? "TCPIPIO::DevRead from readahead (offline) %d\n"
                                     : "TCPIPIO::DevRead from readahead %d\n";
        // One line per byte, and only while that level is logged at all.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(ReadAhead.data() + ReadAheadPos);
        // The first byte's log call shows whether level 520 is logged; the remaining bytes are
        // logged only when it is.
        if (LogLineLevel(520, format, bytes[0]))
            for (int i = 1; i < n; ++i)
                LogLineLevel(520, format, bytes[i]);
        std::memcpy(dest, ReadAhead.data() + ReadAheadPos, n);
        ReadAheadPos += n;
        // An emptied read-ahead is rewound to 0, so the next receive can fill it from its start.
        if (ReadAheadPos == ReadAheadFill)
            ReadAheadPos = ReadAheadFill = 0;
    }
    SockLock.Leave();
    return std::max(n, 0);
}

// Waits until s has data, in slices, so that the reader thread still sees
// KillDaemon and a DropCall made by the application. True when there is
// something to receive (or an error recv will report).
bool TCPIPIO::AwaitData(SOCKETHANDLE s)
{
    // Each wait is bounded by this slice, so a stop request or a drop is noticed within one slice.
    const long slice = 250;
    for (;;) {
        if (TCPSOCK::WaitReadable(s, slice) != 0)
            return true;
        if (StopRequested() || !IsCurrent(s))
            return false;
    }
}

bool TCPIPIO::KeepsOnError()
{
    // A KeepOnError text with a nonzero number keeps the call open after a receive error. "0",
    // text that is not a number and no text at all drop it.
    return KeepOnError.NotNull() && std::atoi(KeepOnError) != 0;
}

bool TCPIPIO::DevRead(char* buffer, int* plen)
{
    // On entry *plen is the room in buffer; on return it is the count delivered.
    int requested = *plen;
    LogLineLevel(515, "TCPIPIO::DevRead %d\n", requested);
    ReadIdle.Reset();
    bool ok = true;
    int copied = 0;
    SOCKETHANDLE s = UseSocket();
    // Offline, only bytes left in the read-ahead are delivered, and reading nothing counts as
    // failure.
    if (s == NOSOCKET) {
        copied = CopyReadAhead(buffer, requested, true);
        ok = copied > 0;
    } else {
        // Each pass first empties the read-ahead. A receive happens only when the read-ahead is
        // empty, which is why a receive may overwrite it from position 0.
        for (;;) {
            copied += CopyReadAhead(buffer + copied, requested - copied, false);
            if (copied >= requested)
                break;
            int avail = DevGetNumAvail();
            // Once some bytes are delivered, the read returns them rather than waiting for more.
            if (avail == 0 && copied > 0)
                break;
            // The receive size is the available count, capped at READAHEAD. With nothing
            // available, it waits and then receives a single byte. For example, 5 available gives
            // 5, 70000 gives READAHEAD, and 0 gives 1.
            int size = avail < 0 || avail > READAHEAD ? READAHEAD : (avail == 0 ? 1 : avail);
            if (avail == 0 && !AwaitData(s))
                break;
            LogLineLevel(519, "TCPIPIO::DevRead will recv, len= %d\n", size);
            bool tls = TlsState != TLS_OFF;
            // Under TLS the raw records land in TlsRaw; TlsReceived decrypts them into the
            // read-ahead.
            int rc = TCPSOCK::Recv(s, tls ? TlsRaw.data() : ReadAhead.data(), size);
            if (!IsCurrent(s))
                break;   // dropped by the application meanwhile: not the peer's doing
            // After decrypting, the loop goes back to copy the plain bytes out of the read-ahead.
            if (rc > 0 && tls) {
                if (!TlsReceived(s, TlsRaw.data(), rc))
                    break;
                continue;
            }
            if (rc > 0) {
                SockLock.Enter();
                ReadAheadFill = rc;
                ReadAheadPos = 0;
                SockLock.Leave();
                Trace("RECV", ReadAhead.data(), rc, false);
                continue;
            }
            // A zero return is the peer closing. Bytes already delivered are still returned, and
            // ok stays true.
            if (rc == 0) {
                LogLine("TCPIPIO::DevRead read disconnect rc=%d, lasterror= %d\n", 0, (int)TCPERR_DISCONNECTED);
                Drop(s, TCPERR_DISCONNECTED);
                break;
            }
            LogLine("TCPIPIO::DevRead read error rc=%d, lasterror= %d\n", rc, TCPSOCK::LastError());
            if (KeepsOnError())
                LastError = TCPERR_RECV;
            else
                Drop(s, TCPERR_RECV);
            ok = false;
            copied = 0;
            break;
        }
    }
    // Also matches the NOSOCKET case, where it does nothing.
    DoneSocket(s);
    *plen = copied;
    LogLineLevel(515, "TCPIPIO::DevRead done rc=%d *plen=%d\n", ok, copied);
    // Only a successful read restarts the idle time.
    if (ok)
        LastActivity = OSYS::GetSeconds();
    ReadIdle.Set();
    return ok;
}

// ---- writing --------------------------------------------------------------------

// A blocking send may still move less than asked (a signal, a full buffer on
// some stacks); what it left is sent on.
int TCPIPIO::SendAll(SOCKETHANDLE s, const char* data, int len)
{
    // For example, len 100 sent as 60 and then 40 returns 100. An error returns the negative code
    // and drops the count already sent.
    int sent = 0;
    do {
        int rc = TCPSOCK::Send(s, data + sent, len - sent);
        if (rc < 0)
            return rc;
        // A zero return stops the loop, which could otherwise spin forever. The short count is
        // returned.
        if (rc == 0)
            break;
        sent += rc;
    } while (sent < len);
    return sent;
}

bool TCPIPIO::DevWrite(const char* data, int len)
{
    WriteIdle.Reset();
    LogLineLevel(514, "TCPIPIO::DevWrite l=%d \n", len);
    bool ok = false;
    int rc = 0;
    SOCKETHANDLE s = UseSocket();
    // Offline, or with a negative len, nothing is sent and the write fails.
    if (s != NOSOCKET && len >= 0 && TlsState != TLS_OFF) {
        // Once TLS was begun nothing goes out in the clear, not even after a
        // failed handshake.
        ok = TlsState == TLS_ON && TlsWrite(s, data, len);
        // rc exists only for the log line below.
        rc = ok ? len : -1;
        if (ok)
            Trace("SEND", data, len, SecretWrite());
    } else if (s != NOSOCKET && len >= 0) {
        rc = SendAll(s, data, len);
        if (rc < 0) {
            LogLine("TCPIPIO::DevWrite error rc=%d \n", rc);
            // A send fails when the connection is gone; say so rather than "No Error".
            Drop(s, TCPERR_DISCONNECTED);
        } else {
            // A zero count is logged, but the write still counts as a success.
            if (rc == 0)
                LogLine("TCPIPIO::DevWrite send rc=%d \n", rc);
            Trace("SEND", data, len, SecretWrite());
            LastActivity = OSYS::GetSeconds();
            ok = true;
        }
    }
    DoneSocket(s);
    WriteIdle.Set();
    LogLineLevel(514, "TCPIPIO::DevWrite done rc= %d, l=%d\n", rc, len);
    return ok;
}

// The hex trace of a block at level 519, 16 bytes a line.
void TCPIPIO::Trace(const char* name, const char* data, int len, bool secret)
{
    // The header line decides whether anything is traced; nothing is formatted when level 519 is
    // off.
    if (!LogLineLevel(519, "TCPIPIO::%s : \n", name))
        return;
    if (secret) {
        LogLineLevel(519, "    ******\n");
        return;
    }
    // Room for 16 entries of three characters each, plus the terminator.
    char line[16 * 3 + 1];
    int used = 0;
    for (int i = 0; i < len; ++i) {
        std::snprintf(line + used, sizeof line - used, "%02x ", static_cast<unsigned char>(data[i]));
        used += 3;
        // A line is flushed when it is full or at the last byte. For example, 20 bytes give a line
        // of 16 entries and a line of 4.
        if (used == 16 * 3 || i == len - 1) {
            LogLineLevel(519, "    %s\n", line);
            used = 0;
        }
    }
}

// ---- TLS ------------------------------------------------------------------------------

namespace {

int FaultCode(TLSCLIENT::FAULT fault)
{
    // Any fault without its own code, including ones added later, maps to the general handshake
    // error.
    switch (fault) {
    case TLSCLIENT::FAULT_UNTRUSTED:
        return TCPIPIO::TCPERR_TLSUNTRUSTED;
    case TLSCLIENT::FAULT_EXPIRED:
        return TCPIPIO::TCPERR_TLSEXPIRED;
    case TLSCLIENT::FAULT_WRONGHOST:
        return TCPIPIO::TCPERR_TLSWRONGHOST;
    case TLSCLIENT::FAULT_REVOKED:
        return TCPIPIO::TCPERR_TLSREVOKED;
    case TLSCLIENT::FAULT_CERTIFICATE:
        return TCPIPIO::TCPERR_TLSCERTIFICATE;
    default:
        return TCPIPIO::TCPERR_TLSHANDSHAKE;
    }
}

} // namespace

// Ends the TLS of the previous call; the next call starts in the clear.
void TCPIPIO::TlsReset()
{
    // Under TlsLock because the reader thread uses Tls in TlsReceived.
    TlsLock.Enter();
    Tls.reset();
    TlsState = TLS_OFF;
    TlsInput.clear();
    TlsNegotiated.clear();
    TlsLock.Leave();
}

// Empties the read-ahead and the ring buffer.
void TCPIPIO::DiscardReceived()
{
    // Bytes received in the clear before the handshake must not be delivered as if they came
    // through the session.
    SockLock.Enter();
    ReadAheadFill = ReadAheadPos = 0;
    SockLock.Leave();
    char sink[1024];
    int len = sizeof sink;
    // len is reset on each pass because Read replaces it with the count it read. The zero timeout
    // keeps the loop from blocking.
    while (Receive.Stored() > 0 && Receive.Read(sink, &len, 0, nullptr))
        len = sizeof sink;
}

bool TCPIPIO::StartTls(const char* hostName, long timeout)
{
    const char* host = NullGuard(hostName, "TCPIPIO::StartTls");
    LogLine("TCPIPIO::StartTls(%s)\n", host);
    // The socket is held until the hello is sent.
    SOCKETHANDLE s = UseSocket();
    std::unique_ptr<TLSCLIENT> client(s != NOSOCKET ? TLSCLIENT::Create(host) : nullptr);
    // Without a call, StartTls simply fails. With a call but no TLS client, the call is dropped
    // with TCPERR_TLSUNAVAILABLE.
    if (!client) {
        DoneSocket(s);
        if (s != NOSOCKET)
            Drop(s, TCPERR_TLSUNAVAILABLE);
        LogLine("TCPIPIO::StartTls no TLS, last error= %d\n", (int)LastError);
        return false;
    }
    DiscardReceived();
    std::string none, hello;
    TlsLock.Enter();
    // The first step gets no input and produces the client hello.
    TLSCLIENT::STEP step = client->Handshake(none, hello);
    TLSCLIENT::FAULT fault = client->Fault();
    Tls = std::move(client);
    TlsInput.clear();
    // Reset before the state changes, so that a settle from the reader thread cannot be lost.
    TlsSettled.Reset();
    // The state changes before the hello goes out: the reader thread must
    // take the server's answer for a handshake record.
    TlsState = step == TLSCLIENT::STEP_FAILED ? TLS_FAILED : TLS_HANDSHAKE;
    TlsLock.Leave();
    bool sent = TlsState == TLS_HANDSHAKE &&
                SendAll(s, hello.data(), static_cast<int>(hello.size())) == static_cast<int>(hello.size());
    // Released before any Drop or wait, so that a Drop can close the socket at once.
    DoneSocket(s);
    if (!sent) {
        // A failed first step reports the client's fault; a failed send means the call is gone.
        Drop(s, step == TLSCLIENT::STEP_FAILED ? FaultCode(fault) : TCPERR_DISCONNECTED);
    } else if (!TlsSettled.Wait(timeout)) {
        LogLine("TCPIPIO::StartTls timed out\n");
        Drop(s, TCPERR_NORESPONSE);
    }
    // Both checks are needed: the handshake may have succeeded on a call that has since been
    // dropped.
    bool on = TlsState == TLS_ON && IsCurrent(s);
    LogLine("TCPIPIO::~StartTls %s, last error= %d\n", on ? (const char*)TlsDescription() : "failed",
            (int)LastError);
    return on;
}

STRING TCPIPIO::TlsDescription()
{
    TlsLock.Enter();
    STRING text(TlsNegotiated.c_str());
    TlsLock.Leave();
    return text;
}

// The reader thread's part: handshake records until the handshake is done,
// then records that decrypt into the read-ahead. False when the call ended.
bool TCPIPIO::TlsReceived(SOCKETHANDLE s, const char* data, int len)
{
    LogLineLevel(519, "TCPIPIO::DevRead %d bytes of TLS records\n", len);
    std::string reply, plain;
    bool closed = false, settled = false;
    int failure = 0;
    TlsLock.Enter();
    // Records may arrive split across receives, so the input accumulates in TlsInput.
    TlsInput.append(data, static_cast<size_t>(len));
    if (Tls && TlsState == TLS_HANDSHAKE) {
        TLSCLIENT::STEP step = Tls->Handshake(TlsInput, reply);
        if (step == TLSCLIENT::STEP_DONE) {
            TlsNegotiated = Tls->Description();
            TlsState = TLS_ON;
            settled = true;
            LogLine("TCPIPIO::StartTls %s\n", TlsNegotiated.c_str());
        } else if (step == TLSCLIENT::STEP_FAILED) {
            failure = FaultCode(Tls->Fault());
            LogLine("TCPIPIO::StartTls failed: %s\n", Tls->FaultDetail().c_str());
        }
    }
    // This test follows the handshake step, so a call that completes the handshake also decrypts
    // whatever TlsInput then holds.
    if (Tls && TlsState == TLS_ON && !TlsInput.empty() && !Tls->Decrypt(TlsInput, plain, reply, &closed)) {
        failure = TCPERR_RECV;
        LogLine("TCPIPIO::DevRead TLS: %s\n", Tls->FaultDetail().c_str());
    }
    TlsLock.Leave();
    // Replies the client produced go out outside TlsLock; a failed send is not checked here.
    if (!reply.empty())
        SendAll(s, reply.data(), static_cast<int>(reply.size()));
    if (!plain.empty()) {
        // The read-ahead grows when one decrypted block is larger than it. The block replaces its
        // contents, which are empty when DevRead receives.
        SockLock.Enter();
        if (ReadAhead.size() < plain.size())
            ReadAhead.resize(plain.size());
        std::memcpy(ReadAhead.data(), plain.data(), plain.size());
        ReadAheadFill = static_cast<int>(plain.size());
        ReadAheadPos = 0;
        SockLock.Leave();
        Trace("RECV", plain.data(), static_cast<int>(plain.size()), false);
    }
    // A fault or the server's close ends the call, with the fault's code or TCPERR_DISCONNECTED.
    if (failure != 0 || closed)
        Drop(s, failure != 0 ? failure : TCPERR_DISCONNECTED);
    // Wakes StartTls on success or on any failure.
    if (settled || failure != 0)
        TlsSettled.Set();
    return failure == 0 && !closed;
}

// Encrypts on the application thread and sends the records.
bool TCPIPIO::TlsWrite(SOCKETHANDLE s, const char* data, int len)
{
    std::string records;
    TlsLock.Enter();
    // Encryption is done under the lock because the reader thread may be changing Tls.
    bool ok = Tls && Tls->Encrypt(data, len, records);
    TlsLock.Leave();
    if (ok && SendAll(s, records.data(), static_cast<int>(records.size())) == static_cast<int>(records.size())) {
        LastActivity = OSYS::GetSeconds();
        return true;
    }
    LogLine("TCPIPIO::DevWrite TLS error\n");
    // A failure to encrypt is reported as a TLS error, and a short send as a lost connection.
    Drop(s, ok ? TCPERR_DISCONNECTED : TCPERR_TLSHANDSHAKE);
    return false;
}

// Tells the server that no more records come, so that it can tell a
// finished session from a cut one.
void TCPIPIO::TlsNotifyClose(SOCKETHANDLE s)
{
    if (s == NOSOCKET)
        return;
    std::string alert;
    TlsLock.Enter();
    // The client builds the alert; whether it reaches the server is not checked.
    bool ok = Tls && Tls->Shutdown(alert);
    TlsLock.Leave();
    if (ok)
        SendAll(s, alert.data(), static_cast<int>(alert.size()));
}

// ---- status ------------------------------------------------------------------------

STRING TCPIPIO::GetInfo(const char* key)
{
    STRING answer;
    // Looked up once, for the three error keys below.
    const ERRORROW* row = ErrorRow(LastError);
    if (stricmp(key, "OWNID", true) == 0) {
        answer = OwnId;
    } else if (stricmp(key, "CALLERID", true) == 0) {
        SockLock.Enter();
        answer = CallerId;
        SockLock.Leave();
    } else if (stricmp(key, "DEVICENAME", true) == 0) {
        answer = "TCPIP";
    } else if (stricmp(key, "ONLINE", true) == 0) {
        answer = IsOnline() ? "1" : "0";
    } else if (stricmp(key, "BANDWIDTH", true) == 0) {
        answer = "128000";
    } else if (stricmp(key, "IDLE_TIME", true) == 0) {
        // -1 is reported as it is. Any other value gives the seconds since the last activity; for
        // example, last 100 and now 130 give "30".
        long long last = LastActivity;
        if (last == -1)
            answer = "-1";
        else
            answer.Format("%lu", static_cast<unsigned long>(OSYS::GetSeconds() - last));
    } else if (stricmp(key, "TLS", true) == 0) {
        answer = TlsDescription();
    } else if (stricmp(key, "LASTERROR", true) == 0) {
        answer.Format("%d", (int)LastError);
    } else if (stricmp(key, "LASTERRORSTRING", true) == 0) {
        if (row)
            answer = row->Text;
        else
            answer.Format("%d", (int)LastError);
    } else if (stricmp(key, "LASTERRORCLASS", true) == 0) {
        // 599 marks a code that has no row in the table.
        answer.Format("%d", row ? row->Class : 599);
    } else {
        // An unknown key raises an assertion that shows the key between stars, and the answer is
        // empty.
        STRING info = STRING("*") || NullGuard(key, "TCPIPIO::GetInfo");
        info += "*";
        AssertHandler(0, "FALSE", __FILE__, __LINE__, info, 0);
        answer = "";
    }
    return answer;
}

// ---- command lines ------------------------------------------------------------------

namespace {

// The command as the log may show it: an argument after "PASS " (or after an
// IMAP LOGIN) is replaced by "******". *masked tells whether anything was cut.
STRING MaskedCommand(const char* command, bool* masked)
{
    STRING copy(command);
    int cut = -1;
    int at = -1;
    // The text is cut five characters past the match, right after "PASS" and its blank. For
    // example, "PASS secret" logs as "PASS ******".
    if (copy.iFind("PASS ", &at) || copy.iFind("PASS\t", &at)) {
        cut = at + 5;
    } else if (copy.iFind("IMAP") && copy.iFind("LOGIN", &at)) {
        cut = at + 5;
        if (cut < copy.Length())
            ++cut;   // the blank after the keyword
    }
    *masked = cut >= 0;
    if (*masked) {
        copy.SetLength(cut);
        copy += "******";
    }
    return copy;
}

} // namespace

namespace TCP {

bool WriteCmd(BASEIO* device, const char* command, char* reply, int replySize, long timeout, bool secret)
{
    const char* text = NullGuard(command, "TCP::WriteCmd");
    // Each command goes out ending in CR LF.
    STRING line(text);
    line += "\r\n";
    // A secret command is logged only as stars and is sent through WriteSecret, as is any command
    // whose log was masked.
    bool masked = secret;
    STRING logged = secret ? STRING("******") : MaskedCommand(text, &masked);
    LogLine("TCP::WriteCmd %s\n", (const char*)logged);
    bool sent = masked ? device->WriteSecret(line, line.Length()) : device->Write(line, line.Length());
    // A reply is wanted only when there is a buffer with room and a nonzero timeout.
    bool wantReply = reply && replySize > 0 && timeout != 0;
    // An empty reply tells the caller that no answer was read.
    if (wantReply && !sent)
        reply[0] = 0;
    if (!sent) {
        // The call is gone; waiting for a reply would only cost the timeout.
        LogLine("TCP::WriteCmd write failed\n");
        return false;
    }
    if (!wantReply)
        return true;
    bool ok = ReadLine(device, reply, replySize, timeout);
    LogLine("TCP::WriteCmd returned %s\n", reply);
    return ok;
}

bool ReadLine(BASEIO* device, char* buffer, int size, long timeout)
{
    if (!buffer || size <= 0)
        return false;
    std::memset(buffer, 0, static_cast<size_t>(size));
    // One byte is kept back for the terminator, so a size of 1 reads nothing and fails.
    int len = size - 1;
    if (len <= 0 || !device->Read(buffer, &len, timeout, "\n"))
        return false;
    // The newline that ended the line is removed; otherwise the text is terminated after what was
    // read.
    if (buffer[len - 1] == '\n')
        buffer[len - 1] = 0;
    else
        buffer[len] = 0;
    // Carriage returns are removed wherever they occur, so "+OK ready\r\n" becomes "+OK ready".
    char* out = buffer;
    for (const char* in = buffer; *in; ++in)
        if (*in != '\r')
            *out++ = *in;
    *out = 0;
    return true;
}

} // namespace TCP
