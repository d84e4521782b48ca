// registration: writes the uninstall entry under HKEY_LOCAL_MACHINE (the
// values are decided in ../registration.cpp).
#include "registration.h"

#include <windows.h>

#include "install.h"
#include "registry.h"
#include "torvo.h"

namespace {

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
bool WriteEntryValues(const char* caller, const std::vector<REGVALUE>& values)
{
    if (!HasUninstallKey(SetupConfig)) {
        LogLine("%s setup.cfg has no IniKey: no uninstall entry is written\n", caller);
        return false;
    }
    REGISTRY key(SetupConfig.Value("IniKey"), UninstallKeyBase, REGISTRY::LOCALMACHINE);
    if (!key.hkApp) {
        LogLine("%s cannot open the uninstall entry %s\n", caller, static_cast<const char*>(SetupConfig.Value("IniKey")));
        return false;
    }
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

bool WriteUninstallEntry(const STRING& installedFiles)
{
    if (!HasUninstallKey(SetupConfig))
        return WriteEntryValues("WriteUninstallEntry", {});
    unsigned long kib = InstalledSizeKiB(DestDir, installedFiles);
    return WriteEntryValues("WriteUninstallEntry",
                            UninstallEntryValues(SetupConfig, DestDir, installedFiles, TORVO_URL_INFO_ABOUT, kib));
}

bool WriteShortcutValues(const char* programGroupDir, const STRING& startmenuNames, const STRING& desktopNames)
{
    return WriteEntryValues("WriteShortcutValues", ShortcutValues(programGroupDir, startmenuNames, desktopNames));
}
