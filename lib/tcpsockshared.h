// tcpsockshared: the two pieces that lib/win32/tcpio.cpp and lib/posix/tcpio.cpp
// share word for word. Both platforms name the types and calls alike
// (sockaddr_in, hostent, htons), so this header is included after the
// platform's own socket headers and compiles against either.
#pragma once

#include <cstring>

#include "tcpsock.h"

namespace TCPSOCK {

inline sockaddr_in Address(uint32_t address, int port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = address;
    return sa;
}

// The resolver keeps its answer in storage of its own (per thread in Winsock,
// shared natively): copy it before the next lookup.
inline void CopyHost(const hostent* h, HOSTINFO& out)
{
    out.Name = h->h_name ? h->h_name : "";
    out.Aliases.clear();
    out.Addresses.clear();
    for (char** a = h->h_aliases; a && *a; ++a)
        out.Aliases.push_back(*a);
    if (h->h_addrtype != AF_INET || h->h_length != 4)
        return;
    for (char** a = h->h_addr_list; a && *a; ++a) {
        uint32_t address;
        std::memcpy(&address, *a, 4);
        out.Addresses.push_back(address);
    }
}

} // namespace TCPSOCK
