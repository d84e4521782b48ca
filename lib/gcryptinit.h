// gcryptinit: libgcrypt's one-time start-up, shared by every unit of the
// class library that uses it (HMAC-MD5 for SMTP authentication, Blowfish for
// the encrypted order mail).
#pragma once

// Checks the library version and finishes its initialisation the first time
// it is called, from any thread; true when libgcrypt is usable.
bool GcryptInit();
