// removehost: the removal's host on a real system (registry and file system),
// shared by the removal page and the silent removal. It shows nothing; the
// page adds its windows on top.
#pragma once

#include <optional>

#include "inusehost.h"
#include "osysfile.h"
#include "registry.h"
#include "removefiles.h"

class SYSTEMREMOVEHOST : public REMOVEHOST {
public:
    // The job of the product the uninstaller was started for (UNINSTALL's values).
    SYSTEMREMOVEHOST();

    STRING EntryValue(const char* name) override;
    STRING DataDirectory() override;
    STRING UserProfile() override;
    STRING DesktopFolder() override;

    bool IsDirectory(const STRING& path) override;
    bool DeleteOneFile(const STRING& path) override;
    bool RemoveEmptyFolder(const STRING& path) override;
    void DeleteTree(const STRING& path) override;
    bool DeleteVendorKey(bool currentUser, const char* vendor, const STRING& keyName) override;
    bool DeleteUninstallEntry(const STRING& keyName) override;
    bool DeleteRunValue(const STRING& keyName) override;

    void SetProgress(int /*percent*/) override {}
    void Finished(bool /*everything*/) override {}
    intptr_t FrameWindow() override { return 0; }
    intptr_t ProgressWindow() override { return 0; }

    REMOVEJOB Job;
    // Finds held files and queues what waits for the restart; its Ignore
    // leaves out this process's own program file and libraries.
    SYSTEMFILESINUSE FilesInUse;

protected:
    // A value, or null when it is not there (an empty value is a value).
    static STRING ValueOrNull(REGISTRY& key, const char* name);
    // A file this process runs from (a removal that could not relaunch itself).
    bool IsOwnModule(const STRING& path);

private:
    std::optional<OSYS::FILESET> ownModules;
};
