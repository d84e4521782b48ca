// tls natively: this build has no TLS. The mail dialogue above the device is
// tested natively all the same; TLS itself is tested under Wine, through
// Windows' own Schannel, which is what the shipped program uses.
#include "../tls.h"

TLSCLIENT* TLSCLIENT::Create(const char* /*hostName*/) { return nullptr; }
