// registration: writes the uninstall entry under the root of the
// installation's scope (the values are decided in ../registration.cpp).
#include "registration.h"

#include <windows.h>

#include "install.h"
#include "registry.h"
#include "torvo.h"

namespace {

// The global Scope chooses the hive for every UNINSTALLENTRIES method.
HKEY EntryRoot() { return Scope == SCOPE_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// Writes a REG_DWORD through the key's handle. A key that is not open logs ERROR_INVALID_HANDLE
// and returns false.
bool WriteNumber(REGISTRY& key, const REGVALUE& value)
{
    DWORD number = value.Number;
    LONG rc = key.hkApp ? RegSetValueExA(static_cast<HKEY>(key.hkApp), value.Name, 0, REG_DWORD,
                                         reinterpret_cast<const BYTE*>(&number), sizeof number)
                        : ERROR_INVALID_HANDLE;
    LogLineLevel(2, "REGISTRY::Write DWORD value= %s; data=%lu, error=%08lx\n", static_cast<const char*>(value.Name),
                 static_cast<unsigned long>(number), static_cast<unsigned long>(rc));
    return rc == ERROR_SUCCESS;
}

// Writes the values in order into the product's key; false when the key
// could not be opened or a value could not be written.
bool WriteEntryValues(STRINGARRAY& config, const char* caller, const std::vector<REGVALUE>& values)
{
    // Without IniKey nothing is written and the result is false.
    if (!HasUninstallKey(config)) {
        LogLine("%s setup.cfg has no IniKey: no uninstall entry is written\n", caller);
        return false;
    }
    REGISTRY key(config.Value("IniKey"), UninstallKeyBase, UninstallRoot(Scope));
    if (!key.hkApp) {
        LogLine("%s cannot open the uninstall entry %s\n", caller, static_cast<const char*>(config.Value("IniKey")));
        return false;
    }
    // A failed value does not stop the loop, so each value is tried. For example, 12 values with 2
    // failures logs "10 values written, 2 failed" and returns false.
    int failed = 0;
    for (const REGVALUE& value : values) {
        bool ok = value.IsNumber ? WriteNumber(key, value) : key.Write(value.Name, value.Text);
        failed += ok ? 0 : 1;
    }
    key.Close();
    LogLine("%s %d values written, %d failed\n", caller, static_cast<int>(values.size()) - failed, failed);
    return failed == 0;
}

} // namespace

// A missing path or a directory gives 0. The two halves are joined: high 1 and low 5 give
// 4294967301.
unsigned long long InstalledFileSize(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return static_cast<unsigned long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

bool WriteUninstallEntry(STRINGARRAY& config, const char* destDir, const STRING& installedFiles,
                         unsigned long installedKiB)
{
    // With no IniKey the values are not even computed; the empty call only logs and returns false.
    if (!HasUninstallKey(config))
        return WriteEntryValues(config, "WriteUninstallEntry", {});
    return WriteEntryValues(config, "WriteUninstallEntry",
                            UninstallEntryValues(config, destDir, installedFiles, TORVO_URL_INFO_ABOUT, installedKiB,
                                                 Scope));
}

bool WriteRestartFiles(STRINGARRAY& config, const STRING& waiting)
{
    // A non-empty list of waiting files is stored as the text value UninstallRestart. An empty
    // list removes that value, and a value or key that is already absent counts as success.
    if (waiting.Length() > 0)
        return WriteEntryValues(config, "WriteRestartFiles", {{"UninstallRestart", waiting, false, 0}});
    if (!HasUninstallKey(config))
        return false;
    REGISTRY key(config.Value("IniKey"), UninstallKeyBase, REGISTRY::LOCALMACHINE, false);
    LONG rc = key.hkApp ? RegDeleteValueA(static_cast<HKEY>(key.hkApp), "UninstallRestart") : ERROR_FILE_NOT_FOUND;
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool WriteShortcutValues(const char* programGroupDir, const STRING& startmenuNames, const STRING& desktopNames)
{
    return WriteEntryValues(SetupConfig, "WriteShortcutValues",
                            ShortcutValues(programGroupDir, startmenuNames, desktopNames));
}

// Every value of the key, whatever its type and size.
bool UNINSTALLENTRIES::ReadEntry(const std::string& key, JOURNALVALUES& values)
{
    values.clear();
    HKEY h = nullptr;
    if (RegOpenKeyExA(EntryRoot(), (UninstallKeyBase + key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    DWORD count = 0, longestName = 0, longestData = 0;
    // The count and the longest name and data (the name length without its terminator) size the
    // buffers once, so each value fits. The +1 leaves room for the name's terminator.
    RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                     nullptr, nullptr);
    std::string name(longestName + 1, '\0'), data(longestData, '\0');
    for (DWORD i = 0; i < count; ++i) {
        // RegEnumValueA overwrites these lengths, so they are reset for each value. A value that
        // cannot be read, for example one grown since the query, is skipped.
        DWORD nameLength = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueA(h, i, &name[0], &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) !=
            ERROR_SUCCESS)
            continue;
        JOURNALVALUE value;
        value.Name.assign(name.data(), nameLength);
        value.Type = type;
        value.Data.assign(data.data(), size);
        values.push_back(value);
    }
    RegCloseKey(h);
    LogLine("UNINSTALLENTRIES::ReadEntry %s: %d values\n", key.c_str(), static_cast<int>(values.size()));
    return true;
}

bool UNINSTALLENTRIES::RemoveEntry(const std::string& key)
{
    // RegDeleteKeyA removes only a key without subkeys. An entry that is already gone counts as
    // success.
    LONG rc = RegDeleteKeyA(EntryRoot(), (UninstallKeyBase + key).c_str());
    LogLine("UNINSTALLENTRIES::RemoveEntry %s: error %ld\n", key.c_str(), static_cast<long>(rc));
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

// The key afterwards holds these values and no others.
bool UNINSTALLENTRIES::RestoreEntry(const std::string& key, const JOURNALVALUES& values)
{
    HKEY h = nullptr;
    if (RegCreateKeyExA(EntryRoot(), (UninstallKeyBase + key).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &h, nullptr) != ERROR_SUCCESS) {
        LogLine("UNINSTALLENTRIES::RestoreEntry %s cannot be opened\n", key.c_str());
        return false;
    }
    JOURNALVALUES now;
    // The current values are read through a second open of the same key. Names are compared
    // without case, as the registry does.
    ReadEntry(key, now);
    bool ok = true;
    for (const JOURNALVALUE& value : now) {
        bool wanted = false;
        for (const JOURNALVALUE& old : values)
            wanted = wanted || _stricmp(old.Name.c_str(), value.Name.c_str()) == 0;
        if (!wanted)
            ok = RegDeleteValueA(h, value.Name.c_str()) == ERROR_SUCCESS && ok;
    }
    // Each saved value is written back with its original type and bytes.
    for (const JOURNALVALUE& value : values)
        ok = RegSetValueExA(h, value.Name.c_str(), 0, value.Type, reinterpret_cast<const BYTE*>(value.Data.data()),
                            static_cast<DWORD>(value.Data.size())) == ERROR_SUCCESS &&
             ok;
    RegCloseKey(h);
    LogLine("UNINSTALLENTRIES::RestoreEntry %s: %d values, %s\n", key.c_str(), static_cast<int>(values.size()),
            ok ? "done" : "failed");
    return ok;
}

bool UninstallEntryExists(const char* iniKey, INSTALLSCOPE scope)
{
    // A null or empty key is false without touching the registry.
    if (!iniKey || !*iniKey)
        return false;
    HKEY h = nullptr;
    if (RegOpenKeyExA(scope == SCOPE_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                      (UninstallKeyBase + std::string(iniKey)).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

STRING UninstallEntryValue(const char* name)
{
    JOURNALVALUES values;
    if (!HasUninstallKey(SetupConfig) ||
        !UNINSTALLENTRIES().ReadEntry(static_cast<const char*>(SetupConfig.Value("IniKey")), values))
        return STRING();
    for (const JOURNALVALUE& value : values) {
        if (_stricmp(value.Name.c_str(), name) != 0)
            continue;
        // Text types are cut at the first NUL, so stored "abc" plus its terminator (size 4) gives
        // length 3. Other types keep all their bytes.
        size_t length = value.Data.size();
        if (value.Type == REG_SZ || value.Type == REG_EXPAND_SZ)
            length = strnlen(value.Data.data(), length);
        STRING text;
        text.Make(static_cast<int>(length), value.Data.data());
        return text;
    }
    // An absent name, like a missing IniKey or an unreadable entry, gives a default STRING.
    return STRING();
}
