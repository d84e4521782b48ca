// tcpio on Windows: the socket layer on Windows Sockets. Only calls of
// Windows Sockets 1.1 are used (ws2_32 serves them).
#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "../tcpsockshared.h"

namespace TCPSOCK {

namespace {

// Handle maps INVALID_SOCKET to NOSOCKET, so callers test failure against a single value.
SOCKET Raw(SOCKETHANDLE s) { return static_cast<SOCKET>(s); }

SOCKETHANDLE Handle(SOCKET s)
{
    return s == INVALID_SOCKET ? NOSOCKET : static_cast<SOCKETHANDLE>(s);
}

// select on one socket: read, write and error sets as asked.
int SelectOne(SOCKETHANDLE s, bool read, bool write, bool error, long ms, bool* inRead, bool* inWrite,
              bool* inError)
{
    // The result is select's count: 0 on timeout and SOCKET_ERROR on failure. An out flag is true
    // only when select succeeded and that set was both asked for and still holds the socket.
    fd_set rd, wr, ex;
    FD_ZERO(&rd);
    FD_ZERO(&wr);
    FD_ZERO(&ex);
    if (read)
        FD_SET(Raw(s), &rd);
    if (write)
        FD_SET(Raw(s), &wr);
    if (error)
        FD_SET(Raw(s), &ex);
    timeval tv;
    // For example, 2500 ms gives 2 s and 500000 µs. A negative ms passes no timeout at all, so
    // select waits until the socket is ready.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    int rc = select(0, read ? &rd : nullptr, write ? &wr : nullptr, error ? &ex : nullptr, ms < 0 ? nullptr : &tv);
    if (inRead)
        *inRead = rc > 0 && read && FD_ISSET(Raw(s), &rd);
    if (inWrite)
        *inWrite = rc > 0 && write && FD_ISSET(Raw(s), &wr);
    if (inError)
        *inError = rc > 0 && error && FD_ISSET(Raw(s), &ex);
    return rc;
}

} // namespace

bool Startup()
{
    WSADATA data;
    // 0x0101 asks for Windows Sockets 1.1, the only calls used here. Every other call needs a
    // successful Startup first, and each success is paired with one Cleanup.
    return WSAStartup(0x0101, &data) == 0;
}

void Cleanup() { WSACleanup(); }
int LastError() { return WSAGetLastError(); }

bool HostName(char* name, int size)
{
    if (gethostname(name, size) != 0)
        return false;
    // The last byte is forced to zero so the buffer always ends terminated; size must be at least
    // 1.
    name[size - 1] = 0;
    return true;
}

SOCKETHANDLE NewStream()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    // The device writes whole requests itself. Held back for the peer's
    // acknowledgement, a short last write (a mail's "." line) would wait for
    // its delayed ACK (up to 200 ms on Windows).
    if (s != INVALID_SOCKET) {
        BOOL one = TRUE;
        // The setsockopt result is ignored, so the socket is returned even if the option was not
        // set.
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    }
    return Handle(s);
}

bool SetNonBlocking(SOCKETHANDLE s, bool on)
{
    u_long mode = on ? 1 : 0;
    return ioctlsocket(Raw(s), FIONBIO, &mode) == 0;
}

bool StartConnect(SOCKETHANDLE s, uint32_t address, int port)
{
    sockaddr_in sa = Address(address, port);
    if (connect(Raw(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return true;
    // On a non-blocking socket, a connect still in progress reports WSAEWOULDBLOCK. That counts as
    // started, and WaitConnect finishes it.
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

int WaitConnect(SOCKETHANDLE s, long ms, int* connected, int* failed)
{
    bool writable = false, broken = false;
    int rc = SelectOne(s, false, true, true, ms, nullptr, &writable, &broken);
    *connected = writable && !broken;
    *failed = 0;
    // A failed non-blocking connect shows up in the error set. SO_ERROR separates a refusal from
    // any other failure, and an error of 0 still gives failed = 1.
    if (broken) {
        int error = 0;
        int len = sizeof error;
        getsockopt(Raw(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len);
        *failed = error == WSAECONNREFUSED ? CONNECTREFUSED : 1;
    }
    // The result is -1 when select fails, 0 on timeout, otherwise the number of sets ready.
    return rc == SOCKET_ERROR ? -1 : rc;
}

int WaitReadable(SOCKETHANDLE s, long ms)
{
    int rc = SelectOne(s, true, false, false, ms, nullptr, nullptr, nullptr);
    return rc == SOCKET_ERROR ? -1 : rc;
}

bool Bind(SOCKETHANDLE s, uint32_t address, int port)
{
    // No SO_REUSEADDR: on Windows it would let a second program take the port.
    sockaddr_in sa = Address(address, port);
    return bind(Raw(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool Listen(SOCKETHANDLE s, int backlog) { return listen(Raw(s), backlog) == 0; }

SOCKETHANDLE Accept(SOCKETHANDLE s, uint32_t* peer)
{
    sockaddr_in sa;
    int len = sizeof sa;
    SOCKET c = accept(Raw(s), reinterpret_cast<sockaddr*>(&sa), &len);
    // The peer address stays in network byte order, as sin_addr holds it.
    if (c != INVALID_SOCKET && peer)
        *peer = sa.sin_addr.s_addr;
    return Handle(c);
}

bool PeerAddress(SOCKETHANDLE s, uint32_t* address)
{
    sockaddr_in sa;
    int len = sizeof sa;
    if (getpeername(Raw(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return false;
    *address = sa.sin_addr.s_addr;
    return true;
}

int LocalPort(SOCKETHANDLE s)
{
    sockaddr_in sa;
    int len = sizeof sa;
    if (getsockname(Raw(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    // The port is converted to host order, and 0 means the name could not be read.
    return ntohs(sa.sin_port);
}

int Send(SOCKETHANDLE s, const char* data, int len) { return send(Raw(s), data, len, 0); }
int Recv(SOCKETHANDLE s, char* buffer, int len) { return recv(Raw(s), buffer, len, 0); }

bool Available(SOCKETHANDLE s, long* count)
{
    u_long n = 0;
    // FIONREAD gives the number of bytes queued for reading without removing them.
    if (ioctlsocket(Raw(s), FIONREAD, &n) != 0) {
        *count = 0;
        return false;
    }
    *count = static_cast<long>(n);
    return true;
}

void Shutdown(SOCKETHANDLE s) { shutdown(Raw(s), SD_BOTH); }

// The result is 0 on success, otherwise the Winsock error code.
int Close(SOCKETHANDLE s) { return closesocket(Raw(s)) == 0 ? 0 : WSAGetLastError(); }

int ServicePort(const char* service)
{
    const servent* found = getservbyname(service, "tcp");
    // s_port is in network order and is converted here; an unknown service gives 0.
    return found ? ntohs(static_cast<u_short>(found->s_port)) : 0;
}

bool LookupName(const char* name, HOSTINFO& out)
{
    // The hostent points into storage the library reuses, so CopyHost copies it out at once.
    const hostent* found = gethostbyname(name);
    if (!found)
        return false;
    CopyHost(found, out);
    return true;
}

bool LookupAddress(uint32_t address, HOSTINFO& out)
{
    const hostent* found = gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
    if (!found)
        return false;
    CopyHost(found, out);
    return true;
}

// For text it cannot parse, inet_addr gives INADDR_NONE.
uint32_t ParseDotted(const char* text) { return inet_addr(text); }

std::string Dotted(uint32_t address)
{
    in_addr a;
    a.s_addr = address;
    // inet_ntoa writes to storage the library reuses; the text is copied into the returned string.
    const char* text = inet_ntoa(a);
    return text ? text : "";
}

} // namespace TCPSOCK
