// registration: the uninstall entry of an installed product, under
// UninstallKeyBase + IniKey of HKEY_LOCAL_MACHINE, or of HKEY_CURRENT_USER for
// a per-user installation (the process-wide Scope). The copy page writes it once
// the files are in place; the shortcut page adds the shortcuts it made; the
// uninstaller reads it back. All values are strings except the few DWORDs
// that Windows itself reads (size, no modify, no repair).
//
// The value lists are decided here without Windows; the writers live in
// win32/registration.cpp.
#pragma once

#include <string>
#include <vector>

#include "journal.h"
#include "scope.h"
#include "stringarray.h"
#include "strings.h"

// The maker's web address, a setting of the build.
#ifndef TORVO_URL_INFO_ABOUT
#define TORVO_URL_INFO_ABOUT "http://www.torvo.example/"
#endif

struct REGVALUE {
    STRING Name;
    STRING Text;          // for a string value
    bool IsNumber;        // a DWORD instead
    unsigned long Number;
};

// Without an IniKey there is no key of the product's own: the base key itself
// would be written. Such a setup.cfg gets no uninstall entry.
bool HasUninstallKey(STRINGARRAY& config);

// "<destDir>\Setup.exe" -remove "<iniKey>", both quoted; a per-user
// installation's command adds /CURRENTUSER, so that removal takes the user's
// entry even when the machine has one of the same name.
STRING UninstallCommand(const char* destDir, const char* iniKey, INSTALLSCOPE scope = SCOPE_MACHINE);

// The values written once the files are copied, in the order written:
// DisplayName, DisplayVersion, DisplayIcon, Publisher, URLInfoAbout, AppName,
// Version, UninstallString, UninstallFiles, UninstallPath, UninstallProtect,
// UninstallEmail (only when setup.cfg has it and it holds a ";"), then what
// Windows and deployment tools read beside them: InstallLocation,
// QuietUninstallString (the removal command with /SILENT), EstimatedSize
// (KiB), NoModify, NoRepair.
std::vector<REGVALUE> UninstallEntryValues(STRINGARRAY& config, const char* destDir, const STRING& installedFiles,
                                           const char* urlInfoAbout, unsigned long estimatedKiB,
                                           INSTALLSCOPE scope = SCOPE_MACHINE);

// The values the shortcut page writes: UninstallStartmenu and
// UninstallStartmenuFiles when names were made in the program group,
// UninstallDesktopFiles when names were made on the desktop. Empty lists
// write nothing, so what an earlier installation wrote stays.
std::vector<REGVALUE> ShortcutValues(const char* programGroupDir, const STRING& startmenuNames,
                                     const STRING& desktopNames);

// Bytes in KiB rounded up, as the uninstall entry's EstimatedSize holds them
// (at most 0xFFFFFFFF).
unsigned long SizeKiB(unsigned long long bytes);
// The size of one file, 0 when it is not there or is a folder. On Windows from
// the file's attribute data, without opening it or searching its folder
// (win32/registration.cpp).
unsigned long long InstalledFileSize(const char* path);

// Writes the uninstall entry (the values above) of the product that config
// describes, installed in destDir, its files taking installedKiB. The copy
// step calls it on its worker with its own job's values. False, with a log
// line, when setup.cfg has no IniKey or the key cannot be opened. Win32 only.
bool WriteUninstallEntry(STRINGARRAY& config, const char* destDir, const STRING& installedFiles,
                         unsigned long installedKiB);
// UninstallRestart of the product's entry: the files whose new versions wait
// for the restart ("|name;waiting name"); an empty list removes the value, so
// an earlier installation's list does not outlive its restart. Win32 only.
bool WriteRestartFiles(STRINGARRAY& config, const STRING& waiting);
// Writes the shortcut page's values into SetupConfig's uninstall entry;
// false without an IniKey. Win32 only.
bool WriteShortcutValues(const char* programGroupDir, const STRING& startmenuNames, const STRING& desktopNames);

// True when the product iniKey has an uninstall entry under the scope's root
// (read, never created). Win32 only.
bool UninstallEntryExists(const char* iniKey, INSTALLSCOPE scope);

// A value of the product's uninstall entry (SetupConfig's IniKey), read
// without creating the key; null when the key or the value is not there.
// Win32 only.
STRING UninstallEntryValue(const char* name);

// The uninstall entries as the copy step's journal sees them: a key below
// UninstallKeyBase, read (never created) before the entry is written, and
// removed or put back exactly as it was by a rollback. Win32 only.
class UNINSTALLENTRIES : public JOURNALREGISTRY {
public:
    bool ReadEntry(const std::string& key, JOURNALVALUES& values) override;
    bool RemoveEntry(const std::string& key) override;
    bool RestoreEntry(const std::string& key, const JOURNALVALUES& values) override;
};
