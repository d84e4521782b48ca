// registry: see registry.h.
#include "registry.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "osys.h"
#include "torvo.h"

namespace {

const char RUNKEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

HKEY Key(void* key)
{
    return static_cast<HKEY>(key);
}

bool StartsWithIgnoringCase(const char* text, const char* prefix)
{
    return text && _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

// The partner's products keep their settings under the partner's vendor key.
STRING VendorBaseKey(const char* applicationName, const char* baseKey)
{
    if (StartsWithIgnoringCase(applicationName, "Quillgate") && baseKey &&
        (_stricmp(baseKey, "Software\\Torvo\\") == 0 || _stricmp(baseKey, "Software\\Torvo") == 0))
        return STRING("Software\\Ovrin");
    return STRING(baseKey ? baseKey : "");
}

HKEY RootKey(intptr_t root)
{
    if (root == REGISTRY::CURRENTUSER)
        return HKEY_CURRENT_USER;
    if (root == REGISTRY::LOCALMACHINE)
        return HKEY_LOCAL_MACHINE;
    return reinterpret_cast<HKEY>(root);
}

} // namespace

REGISTRY::REGISTRY(const char* applicationName, const char* baseKey, intptr_t root, bool create) : hkApp(nullptr)
{
    STRING path = VendorBaseKey(applicationName, baseKey);
    if (applicationName && *applicationName) {
        if (path.Length() > 0 && path[path.Length() - 1] != '\\')
            path.Append("\\");
        path.Append(applicationName);
    }
    HKEY key = nullptr;
    if (!create) {
        // A missing key is an answer here, not a fault. Without the right to
        // change it (a standard user's HKEY_LOCAL_MACHINE) it is still read.
        LONG rc = RegOpenKeyExA(RootKey(root), path, 0, KEY_ALL_ACCESS, &key);
        if (rc == ERROR_ACCESS_DENIED)
            rc = RegOpenKeyExA(RootKey(root), path, 0, KEY_READ, &key);
        hkApp = rc == ERROR_SUCCESS ? key : nullptr;
        LogLineLevel(2, "REGISTRY::open %.256s: error=%d\n", static_cast<const char*>(path), static_cast<int>(rc));
        return;
    }
    if (RegCreateKeyA(RootKey(root), path, &key) == ERROR_SUCCESS)
        hkApp = key;
    if (!hkApp) {
        STRING info;
        info.AppendFormat("%s/%s/%ld", applicationName ? applicationName : "<NULL>", baseKey ? baseKey : "<NULL>",
                          static_cast<long>(root));
        VERIFY_QUIET_INFO(this->hkApp!=NULL, info);
    }
}

REGISTRY::~REGISTRY()
{
    Close();
}

void REGISTRY::Close()
{
    if (hkApp)
        RegCloseKey(Key(hkApp));
    hkApp = nullptr;
}

// Log lines hold at most 8191 characters and a longer one trips an
// interactive check, so values (an installed-files list, say) are logged cut.
bool REGISTRY::Write(const char* valueName, const char* text)
{
    const char* data = text ? text : "";
    LONG rc = hkApp ? RegSetValueExA(Key(hkApp), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                     static_cast<DWORD>(std::strlen(data) + 1))
                    : ERROR_INVALID_HANDLE;
    LogLineLevel(2, "REGISTRY::Write String value= %.256s; data=%.1024s, error=%08x\n", valueName ? valueName : "<NULL>", data,
                 static_cast<unsigned>(rc));
    return rc == ERROR_SUCCESS;
}

bool REGISTRY::Read(const char* valueName, void* buffer, unsigned long* count)
{
    DWORD size = count ? static_cast<DWORD>(*count) : 0;
    if (count)
        *count = 0;
    LONG rc = hkApp && count ? RegQueryValueExA(Key(hkApp), valueName, nullptr, nullptr, static_cast<BYTE*>(buffer), &size)
                             : ERROR_INVALID_HANDLE;
    bool ok = rc == ERROR_SUCCESS;
    if (ok)
        *count = size;
    LogLineLevel(2, "REGISTRY::Read key=%.256s, ok=%d, error=%d\n", valueName ? valueName : "<NULL>", ok ? 1 : 0,
                 static_cast<int>(rc));
    return ok;
}

STRING REGISTRY::Read(const char* valueName)
{
    // The value is asked for its size first: an installed-files list easily
    // passes any fixed buffer, and a cut-off list would remove nothing.
    STRING result;
    result.Make(0, "");
    LONG rc = ERROR_INVALID_HANDLE;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (hkApp) {
        DWORD size = 0;
        rc = RegQueryValueExA(Key(hkApp), valueName, nullptr, &type, nullptr, &size);
        for (int tries = 0; rc == ERROR_SUCCESS && tries < 8; ++tries) {
            data.resize(size + 1);   // room for a missing terminator; never empty
            DWORD got = size;
            rc = RegQueryValueExA(Key(hkApp), valueName, nullptr, &type, data.data(), &got);
            if (rc == ERROR_MORE_DATA) {   // the value grew meanwhile
                rc = RegQueryValueExA(Key(hkApp), valueName, nullptr, &type, nullptr, &size);
                continue;
            }
            size = got;
            break;
        }
        if (rc == ERROR_SUCCESS) {
            // Strings carry their terminating zero; a value stored without one
            // keeps every character.
            if (type == REG_SZ || type == REG_EXPAND_SZ)
                while (size > 0 && data[size - 1] == 0)
                    --size;
            result.Make(static_cast<int>(size), reinterpret_cast<const char*>(data.data()));
        }
    }
    LogLineLevel(2, "REGISTRY::Read key=%.256s, ok=%d, error=%d\n", valueName ? valueName : "<NULL>",
                 rc == ERROR_SUCCESS ? 1 : 0, static_cast<int>(rc));
    return result;
}

bool REGISTRY::DeleteKey(const char* subkey)
{
    LONG rc = hkApp && subkey ? RegDeleteKeyA(Key(hkApp), subkey) : ERROR_INVALID_HANDLE;
    LogLineLevel(2, "REGISTRY::delete key= %.256s, error=%d\n", subkey ? subkey : "<NULL>", static_cast<int>(rc));
    return rc == ERROR_SUCCESS;
}

int REGISTRY::EnumValues(STRING& names)
{
    names.Make(0, "");
    if (!hkApp)
        return 0;
    DWORD longest = 0;
    RegQueryInfoKeyA(Key(hkApp), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                     nullptr, nullptr);
    std::vector<char> name(longest + 257);
    int count = 0;
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        LONG rc = RegEnumValueA(Key(hkApp), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA && name.size() < 32768) {   // a name added meanwhile
            name.resize(32768);
            --index;
            continue;
        }
        if (rc != ERROR_SUCCESS)
            break;
        if (count > 0)
            names.Append("|");
        names.Append(name.data(), static_cast<int>(length));
        ++count;
    }
    return count;
}

bool OSYS::SetAutoRun(const char* valueName, const char* command)
{
    HKEY run = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RUNKEY, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &run) != ERROR_SUCCESS)
        return false;
    LONG rc;
    if (command) {
        // The program's path in double quotes: unquoted, a path with blanks
        // (C:\Program Files\...) would be read as a program and arguments.
        STRING text = _stricmp(command, "<self>") == 0 ? STRING("\"") || OSYS::GetProgramPath() || "\"" : STRING(command);
        rc = RegSetValueExA(run, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<const char*>(text)),
                            static_cast<DWORD>(text.Length() + 1));
    } else {
        rc = RegDeleteValueA(run, valueName);
    }
    RegCloseKey(run);
    return rc == ERROR_SUCCESS;
}
