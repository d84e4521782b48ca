// removehost: the removal's host on a real system (see removehost.h).
#include "removehost.h"

#include <windows.h>
#include <psapi.h>

#include "app.h"
#include "elevation.h"
#include "install.h"
#include "osys.h"
#include "osysfile.h"
#include "scope.h"
#include "uninstall.h"

using namespace UNINSTALL;

// Fills Job from UNINSTALL's values for the product the uninstaller was started for.
SYSTEMREMOVEHOST::SYSTEMREMOVEHOST()
{
    Job.KeyName = KeyName;
    Job.InstallDir = InstallDir;
    // Only the exact text "1" removes everything; any other value, empty included, does not.
    Job.Everything = RemoveEverything == "1";
    Job.PerUser = Scope == SCOPE_USER;
    // A per-user removal that runs elevated is confined to the folder from
    // OSYS::UserProfileFolder.
    if (Job.PerUser && IsElevated())
        Job.ConfineTo = OSYS::UserProfileFolder();
    // One FilesInUse object serves both as the finder of held files and as the restart queue.
    Job.InUse = &FilesInUse;
    Job.Restart = &FilesInUse;
    Job.InUseOptions = InUseOptions();
    Job.InUseTexts = {WindowTitle(LanguageString(STR_TITLE), ProductName), LanguageString(INUSE_STRING_REMOVE),
                      ProductName, LanguageString(INUSE_STRING_UNNAMED)};
    FilesInUse.Ignore = [this](const std::string& path) { return IsOwnModule(STRING(path.c_str())); };
}

bool SYSTEMREMOVEHOST::IsOwnModule(const STRING& path)
{
    // The module list is built on the first call and kept in ownModules; later calls only look the
    // path up.
    if (!ownModules) {
        std::vector<STRING> files;
        std::vector<HMODULE> modules(256);
        DWORD needed = 0;
        if (EnumProcessModules(GetCurrentProcess(), modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                               &needed)) {
            // needed is in bytes; min keeps at most 256 handles, so 40 modules at 8 bytes give
            // needed 320 and 40 entries.
            modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
            for (HMODULE module : modules) {
                char name[MAX_PATH * 2];
                if (GetModuleFileNameA(module, name, sizeof name) > 0)
                    files.push_back(STRING(name));
            }
        }
        // A failed enumeration still stores an empty set, so no path counts as the process's own
        // and the enumeration does not run again.
        ownModules.emplace(files);
    }
    return ownModules->Holds(path);
}

STRING SYSTEMREMOVEHOST::EntryValue(const char* name)
{
    REGISTRY entry(Job.KeyName, UninstallKeyBase, UninstallRoot(Scope), false);
    return ValueOrNull(entry, name);
}

STRING SYSTEMREMOVEHOST::DataDirectory()
{
    // "Software\\Torvo\\" follows the vendor rule: the partner's key for its products.
    REGISTRY vendor(Job.KeyName, "Software\\Torvo\\", REGISTRY::CURRENTUSER, false);
    return ValueOrNull(vendor, "ApplicationDataDir");
}

STRING SYSTEMREMOVEHOST::UserProfile() { return OSYS::UserProfileFolder(); }

STRING SYSTEMREMOVEHOST::DesktopFolder() { return GetWin32SystemPath(SYSPATH_DESKTOP); }

bool SYSTEMREMOVEHOST::IsDirectory(const STRING& path) { return FILENAME(path).IsDirectory(); }

bool SYSTEMREMOVEHOST::DeleteOneFile(const STRING& path)
{
    if (DeleteFileA(path))
        return true;
    DWORD error = GetLastError();
    // A file or folder that is already gone counts as deleted, so repeating a removal still
    // succeeds.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool SYSTEMREMOVEHOST::RemoveEmptyFolder(const STRING& path) { return RemoveDirectoryA(path) != FALSE; }

void SYSTEMREMOVEHOST::DeleteTree(const STRING& path) { OSYS::DeleteTree(path, "*.*", true); }

bool SYSTEMREMOVEHOST::DeleteVendorKey(bool currentUser, const char* vendor, const STRING& keyName)
{
    REGISTRY key(vendor, "Software\\", currentUser ? REGISTRY::CURRENTUSER : REGISTRY::LOCALMACHINE, false);
    return key.DeleteKey(keyName);
}

bool SYSTEMREMOVEHOST::DeleteUninstallEntry(const STRING& keyName)
{
    REGISTRY uninstall(EntryFolder, EntryParent, UninstallRoot(Scope), false);
    return uninstall.DeleteKey(keyName);
}

bool SYSTEMREMOVEHOST::DeleteRunValue(const STRING& keyName) { return OSYS::SetAutoRun(keyName, nullptr); }

STRING SYSTEMREMOVEHOST::ValueOrNull(REGISTRY& key, const char* name)
{
    unsigned long size = 0;
    // The first read with a null buffer only asks for the size; a missing key or value gives a
    // null STRING, while an empty value is still read.
    if (!key.hkApp || !key.Read(name, nullptr, &size))
        return STRING();
    return key.Read(name);
}
