// tcpsock: the socket calls of the tcpio unit behind one small interface, so
// that the TCP/IP device itself stays platform-free. lib/win32/tcpio.cpp
// implements it on Windows Sockets, lib/posix/tcpio.cpp on BSD sockets.
//
// IPv4 addresses are 32-bit values in network byte order (as in in_addr);
// ports are plain numbers. Error numbers follow Windows Sockets (WSABASEERR +
// n); natively they are 10000 + errno.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TCPSOCK {

// Pointer-sized: a Winsock SOCKET or a file descriptor.
typedef intptr_t SOCKETHANDLE;
const SOCKETHANDLE NOSOCKET = -1;

const uint32_t NOADDRESS = 0xFFFFFFFFu;   // what inet_addr answers for bad text
const int WSABASE = 10000;

// What a host lookup found, copied out of the resolver's own storage.
struct HOSTINFO {
    std::string Name;
    std::vector<std::string> Aliases;
    std::vector<uint32_t> Addresses;
};

bool Startup();   // WSAStartup for version 1.1; natively always true
void Cleanup();   // one per successful Startup
int LastError();  // the calling thread's last socket error, 0 for none

bool HostName(char* name, int size);

SOCKETHANDLE NewStream();
bool SetNonBlocking(SOCKETHANDLE s, bool on);
// Starts (non-blocking socket) or makes a connection: false when it failed at
// once (LastError tells why), true when it is up or under way.
bool StartConnect(SOCKETHANDLE s, uint32_t address, int port);
// Waits up to ms for a connect to end. Returns select's count (0 timeout,
// negative error); *connected is set when the connection is up, *failed when
// it broke: CONNECTREFUSED when the host refused it, else 1.
const int CONNECTREFUSED = 2;
int WaitConnect(SOCKETHANDLE s, long ms, int* connected, int* failed);
// Waits up to ms until s has data or its peer closed: 1, 0 on timeout,
// negative on error.
int WaitReadable(SOCKETHANDLE s, long ms);

bool Bind(SOCKETHANDLE s, uint32_t address, int port);
bool Listen(SOCKETHANDLE s, int backlog);
SOCKETHANDLE Accept(SOCKETHANDLE s, uint32_t* peer);
bool PeerAddress(SOCKETHANDLE s, uint32_t* address);
int LocalPort(SOCKETHANDLE s);   // the port a socket is bound to, 0 when unknown

// send/recv results: bytes moved, 0 (recv: peer closed), negative on error.
int Send(SOCKETHANDLE s, const char* data, int len);
int Recv(SOCKETHANDLE s, char* buffer, int len);
// FIONREAD: bytes that can be received without blocking; false on error.
bool Available(SOCKETHANDLE s, long* count);

void Shutdown(SOCKETHANDLE s);   // both directions
int Close(SOCKETHANDLE s);       // 0 or the error number

int ServicePort(const char* service);   // getservbyname for "tcp"; 0 unknown
bool LookupName(const char* name, HOSTINFO& out);
bool LookupAddress(uint32_t address, HOSTINFO& out);
uint32_t ParseDotted(const char* text);   // NOADDRESS for text that is no address
std::string Dotted(uint32_t address);

} // namespace TCPSOCK
