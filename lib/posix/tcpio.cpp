// tcpio natively: the socket layer on BSD sockets. Error numbers are reported
// as 10000 + errno so that log lines read like their Windows counterparts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../tcpsockshared.h"

namespace TCPSOCK {

namespace {

// Per thread, like Winsock's last error. It is set only on failure and never cleared, so it holds
// this thread's latest failure.
thread_local int lastError = 0;

// Returns the stored code, so Close can hand it back directly.
int Failed(int error)
{
    lastError = WSABASE + error;
    return lastError;
}

// Waits for events on one socket; poll() because a descriptor can exceed FD_SETSIZE.
int PollOne(SOCKETHANDLE s, short events, long ms, short* revents)
{
    pollfd p;
    p.fd = static_cast<int>(s);
    p.events = events;
    p.revents = 0;
    int rc;
    // A signal interrupts poll with EINTR, which is not a failure, so the wait is retried. A
    // negative ms waits without limit.
    do
        rc = poll(&p, 1, ms < 0 ? -1 : static_cast<int>(ms));
    while (rc < 0 && errno == EINTR);
    if (rc < 0)
        Failed(errno);
    *revents = p.revents;
    return rc;
}

} // namespace

// BSD sockets need no library start or stop, so Startup and Cleanup do nothing.
bool Startup() { return true; }
void Cleanup() {}
int LastError() { return lastError; }

bool HostName(char* name, int size)
{
    if (gethostname(name, static_cast<size_t>(size)) != 0) {
        Failed(errno);
        return false;
    }
    // gethostname need not terminate a truncated name, so the last byte is forced to 0.
    name[size - 1] = 0;
    return true;
}

SOCKETHANDLE NewStream()
{
    // IPv4 only, matching the sockaddr_in addresses used throughout.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        Failed(errno);
        return NOSOCKET;
    }
    // The device writes whole requests itself. Held back for the peer's
    // acknowledgement, a short last write (a mail's "." line) would wait for
    // its delayed ACK: 40 ms a mail on Linux.
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

bool SetNonBlocking(SOCKETHANDLE s, bool on)
{
    int fd = static_cast<int>(s);
    int flags = fcntl(fd, F_GETFL, 0);
    // Reads the flags and writes them back so that only O_NONBLOCK changes.
    if (flags < 0 || fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) {
        Failed(errno);
        return false;
    }
    return true;
}

bool StartConnect(SOCKETHANDLE s, uint32_t address, int port)
{
    sockaddr_in sa = Address(address, port);
    if (connect(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return true;
    Failed(errno);
    // A non-blocking connect reports EINPROGRESS, and an interrupted one carries on in the
    // background; both count as started, with WaitConnect giving the outcome.
    return errno == EINPROGRESS || errno == EINTR;
}

int WaitConnect(SOCKETHANDLE s, long ms, int* connected, int* failed)
{
    *connected = 0;
    *failed = 0;
    short revents = 0;
    int rc = PollOne(s, POLLOUT, ms, &revents);
    // 0 is a timeout, a negative value a failed poll; both outputs then stay 0.
    if (rc <= 0)
        return rc;
    // A refused connect shows as writable here; SO_ERROR tells the two apart.
    int error = 0;
    socklen_t len = sizeof error;
    // When SO_ERROR itself cannot be read, that failure's errno is used as the connect error.
    if (getsockopt(static_cast<int>(s), SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        error = errno;
    if (error != 0) {
        Failed(error);
        *failed = error == ECONNREFUSED ? CONNECTREFUSED : 1;
    } else if ((revents & POLLOUT) && !(revents & (POLLERR | POLLHUP))) {
        *connected = 1;
    } else {
        *failed = 1;
    }
    return rc;
}

int WaitReadable(SOCKETHANDLE s, long ms)
{
    short revents = 0;
    // POLLIN also fires at end of stream, and on a listening socket when a connection waits.
    return PollOne(s, POLLIN, ms, &revents);
}

bool Bind(SOCKETHANDLE s, uint32_t address, int port)
{
    int one = 1;
    // Lets a test or a restarted program listen again at once on a port
    // whose old connections are still in TIME_WAIT.
    setsockopt(static_cast<int>(s), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = Address(address, port);
    if (bind(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        Failed(errno);
        return false;
    }
    return true;
}

bool Listen(SOCKETHANDLE s, int backlog)
{
    if (listen(static_cast<int>(s), backlog) != 0) {
        Failed(errno);
        return false;
    }
    return true;
}

// Retries after signals; the peer address is stored in network byte order, and only when peer is
// not null.
SOCKETHANDLE Accept(SOCKETHANDLE s, uint32_t* peer)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    int rc;
    do
        rc = accept(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), &len);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        Failed(errno);
        return NOSOCKET;
    }
    if (peer)
        *peer = sa.sin_addr.s_addr;
    return rc;
}

bool PeerAddress(SOCKETHANDLE s, uint32_t* address)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (getpeername(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        Failed(errno);
        return false;
    }
    *address = sa.sin_addr.s_addr;
    return true;
}

int LocalPort(SOCKETHANDLE s)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        Failed(errno);
        return 0;
    }
    // Converts to host order. 0 means failure, and is also what an unbound socket reports.
    return ntohs(sa.sin_port);
}

// Returns the bytes sent, which may be fewer than len, or a negative value on failure.
int Send(SOCKETHANDLE s, const char* data, int len)
{
    // MSG_NOSIGNAL: a peer that went away must give an error, not SIGPIPE.
    ssize_t rc;
    do
        rc = send(static_cast<int>(s), data, static_cast<size_t>(len), MSG_NOSIGNAL);
    while (rc < 0 && errno == EINTR);
    if (rc < 0)
        Failed(errno);
    return static_cast<int>(rc);
}

// 0 means the peer closed its side, and a negative value a failure.
int Recv(SOCKETHANDLE s, char* buffer, int len)
{
    ssize_t rc;
    do
        rc = recv(static_cast<int>(s), buffer, static_cast<size_t>(len), 0);
    while (rc < 0 && errno == EINTR);
    if (rc < 0)
        Failed(errno);
    return static_cast<int>(rc);
}

bool Available(SOCKETHANDLE s, long* count)
{
    int n = 0;
    // FIONREAD gives the bytes that can be read now without blocking.
    if (ioctl(static_cast<int>(s), FIONREAD, &n) != 0) {
        Failed(errno);
        *count = 0;
        return false;
    }
    *count = n;
    return true;
}

// Stops both directions; a failure is only recorded in lastError.
void Shutdown(SOCKETHANDLE s)
{
    if (shutdown(static_cast<int>(s), SHUT_RDWR) != 0)
        Failed(errno);
}

int Close(SOCKETHANDLE s)
{
    if (close(static_cast<int>(s)) != 0)
        return Failed(errno);
    return 0;
}

int ServicePort(const char* service)
{
    servent entry;
    servent* found = nullptr;
    char work[1024];
    // Returns 0 for an unknown service.
    if (getservbyname_r(service, "tcp", &entry, work, sizeof work, &found) != 0 || found == nullptr)
        return 0;
    // s_port is an int holding a network-order port, hence the cast and ntohs.
    return ntohs(static_cast<uint16_t>(found->s_port));
}

bool LookupName(const char* name, HOSTINFO& out)
{
    hostent entry;
    hostent* found = nullptr;
    int herr = 0;
    std::vector<char> work(8192);
    // Every failure, whatever herr says, is reported as host not found.
    if (gethostbyname_r(name, &entry, work.data(), work.size(), &found, &herr) != 0 || found == nullptr) {
        lastError = WSABASE + 1001;   // WSAHOST_NOT_FOUND
        return false;
    }
    CopyHost(found, out);
    return true;
}

bool LookupAddress(uint32_t address, HOSTINFO& out)
{
    hostent entry;
    hostent* found = nullptr;
    int herr = 0;
    std::vector<char> work(8192);
    // The address is taken as 4 bytes in network byte order.
    if (gethostbyaddr_r(&address, 4, AF_INET, &entry, work.data(), work.size(), &found, &herr) != 0 ||
        found == nullptr) {
        lastError = WSABASE + 1001;
        return false;
    }
    CopyHost(found, out);
    return true;
}

uint32_t ParseDotted(const char* text)
{
    // inet_addr gives network byte order, and INADDR_NONE for text it cannot parse.
    return inet_addr(text);
}

std::string Dotted(uint32_t address)
{
    char text[INET_ADDRSTRLEN];
    in_addr a;
    a.s_addr = address;
    // An empty string when the address cannot be formatted.
    return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
}

} // namespace TCPSOCK
