// registry: the application's registry key and the current user's Run key.
// Win32 only (lib/win32/registry.cpp).
//
// Registry failures are expected in the field: they come back as false or an
// empty text, are logged with the platform's error code, and a key that cannot
// be opened is reported once by a quiet assertion.
#pragma once

#include <cstdint>

#include "strings.h"

// The open key of one application: base key + "\\" + application name under a
// root, created when missing unless create is false (a reader that must not
// leave an empty key behind); hkApp is then null for a missing key. Closed by
// the destructor.
//
// Vendor-key rule: an application name beginning with "Quillgate" under the base
// key "Software\\Torvo" (with or without the trailing backslash, any case)
// lives under "Software\\Ovrin" instead.
class REGISTRY {
public:
    enum : intptr_t { LOCALMACHINE = 0, CURRENTUSER = 1 };

    // root: 0 HKEY_LOCAL_MACHINE, 1 HKEY_CURRENT_USER, anything else an open HKEY.
    REGISTRY(const char* applicationName, const char* baseKey, intptr_t root, bool create = true);
    ~REGISTRY();
    REGISTRY(const REGISTRY&) = delete;
    REGISTRY& operator=(const REGISTRY&) = delete;

    // Stores text as a string value (REG_SZ).
    bool Write(const char* valueName, const char* text);
    // Raw bytes into buffer; count is the buffer size on entry and the bytes
    // read on success, 0 after a failure.
    bool Read(const char* valueName, void* buffer, unsigned long* count);
    // The whole value, of any size, without a string's terminating zero;
    // empty (not null) when the value is missing.
    STRING Read(const char* valueName);
    // Deletes a subkey (not a value) of the application key.
    bool DeleteKey(const char* subkey);
    // All value names joined with "|"; returns their number.
    int EnumValues(STRING& names);
    void Close();

    void* hkApp;   // HKEY; null when opening failed
};

namespace OSYS {

// Sets valueName in HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run
// to command ("<self>" stands for this program's full path, in double quotes), or deletes it
// when command is null. The Run key is not created.
bool SetAutoRun(const char* valueName, const char* command);

} // namespace OSYS
