// gcryptinit: see gcryptinit.h.
#include "gcryptinit.h"

#include <gcrypt.h>

#include "torvo.h"

namespace {

bool Initialise()
{
    // gcry_check_version must be the first call into the library; it also
    // sets up its internal locks, so it runs once, before any other thread
    // uses libgcrypt.
    const char* version = gcry_check_version(GCRYPT_VERSION);
    if (!version) {
        LogLine("GcryptInit libgcrypt older than %s\n", GCRYPT_VERSION);
        return false;
    }
    // No secure memory: nothing here holds long-term secrets, and the pool
    // would need privileges to lock its pages.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
}

} // namespace

bool GcryptInit()
{
    // A function-local static is initialised exactly once, also under races.
    static const bool ready = Initialise();
    return ready;
}
