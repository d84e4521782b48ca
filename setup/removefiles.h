// removefiles: the work of the uninstaller's removal step, without windows.
// Reads the lists of the uninstall entry, makes a plan of everything to be
// deleted (files, the folders the installation made, links, the whole tree
// and the data folder on request, the product's keys, the entry, the Run
// value), then carries it out step by step, moving the progress bar after
// each step. Everything it touches goes through a REMOVEHOST: the removal
// page answers with the registry, the file system and window messages; tests
// with real folders and a recording of the keys.
//
// The registry and the file lists are outside input: a field that is
// absolute, names a drive or climbs out with ".." is never deleted, and no
// folder a tree deletion must never touch is removed.
#pragma once

#include <cstdint>
#include <vector>

#include "inuse.h"
#include "strings.h"

class REMOVEHOST {
public:
    virtual ~REMOVEHOST() {}
    // A value of the uninstall entry; null when it is missing.
    virtual STRING EntryValue(const char* name) = 0;
    // ApplicationDataDir of the product's vendor key for the current user; null
    // when missing.
    virtual STRING DataDirectory() = 0;
    // The user's own profile folder: the data folder is deleted only below it.
    virtual STRING UserProfile() = 0;
    // The user's desktop folder; empty when unknown.
    virtual STRING DesktopFolder() = 0;

    virtual bool IsDirectory(const STRING& path) = 0;
    // True when the file is not there afterwards, also when it never was.
    virtual bool DeleteOneFile(const STRING& path) = 0;
    // Removes a folder only when it is empty.
    virtual bool RemoveEmptyFolder(const STRING& path) = 0;
    // The guarded tree deletion (OSYS::DeleteTree).
    virtual void DeleteTree(const STRING& path) = 0;
    // The subkey keyName below "Software\<vendor>" of HKEY_CURRENT_USER
    // (currentUser) or HKEY_LOCAL_MACHINE.
    virtual bool DeleteVendorKey(bool currentUser, const char* vendor, const STRING& keyName) = 0;
    virtual bool DeleteUninstallEntry(const STRING& keyName) = 0;
    // The value keyName of the current user's Run key.
    virtual bool DeleteRunValue(const STRING& keyName) = 0;

    virtual void SetProgress(int percent) = 0;
    // Everything is done: closing texts and the finish button.
    virtual void Finished(bool everything) = 0;
    // The windows hook events 8 and 9 name; 0 where there are none.
    virtual intptr_t FrameWindow() = 0;
    virtual intptr_t ProgressWindow() = 0;
    // The user cancelled before anything was removed (files in use): the
    // page lets the user leave. Windowless hosts have nothing to show.
    virtual void Stopped() {}
};

// What the removal reads besides the uninstall entry.
struct REMOVEJOB {
    STRING KeyName;
    STRING InstallDir;
    bool Everything = false;
    // A per-user installation's entry (HKEY_CURRENT_USER): the machine's
    // vendor key is not the installation's to delete.
    bool PerUser = false;
    // When not empty, nothing outside this folder is deleted. A per-user
    // entry removed with administrator rights is confined to the user's
    // profile: the user can write anything into that entry, and the rights
    // are not theirs to lend to it.
    STRING ConfineTo;
    INUSEHOST* InUse = nullptr;        // finds the files running programs hold; null: nobody looks
    RESTARTQUEUE* Restart = nullptr;   // where deletions wait for the restart
    INUSEOPTIONS InUseOptions{};
    INUSETEXTS InUseTexts{};
};

// The lists of the uninstall entry; a missing value is an empty list.
struct REMOVELISTS {
    STRING Files;              // UninstallFiles, relative to the installation folder
    STRING Startmenu;          // UninstallStartmenu, the program group folder
    STRING StartmenuFiles;     // UninstallStartmenuFiles, link names without extension
    STRING DesktopFiles;       // UninstallDesktopFiles, link names without extension
    STRING Protect;            // UninstallProtect, file names never deleted by the list
    STRING Restart;            // UninstallRestart, "name;waiting name": new versions waiting for the restart
};

enum REMOVEKIND {
    REMOVE_FILE,          // one file
    REMOVE_FOLDER,        // a folder, when empty
    REMOVE_TREE,          // a folder with everything in it (guarded)
    REMOVE_USERKEY,       // Software\<vendor>\<key> of the current user
    REMOVE_MACHINEKEY,    // the same for the machine
    REMOVE_ENTRY,         // the uninstall entry
    REMOVE_RUNVALUE,      // the Run value named by the key
    REMOVE_WAITING,       // a new version waiting for the restart: its rename taken back, the file deleted
    REMOVE_FILE_RESTART,  // a held file, deleted at the restart
    REMOVE_FOLDER_RESTART // a folder that keeps a held file, removed at the restart when empty
};

struct REMOVESTEP {
    REMOVEKIND Kind;
    STRING Target;   // the path, or the vendor name for a key
};

// True for a field of UninstallFiles that stays inside the installation
// folder: relative, no drive, no ".." part, no device name.
bool IsSafeListField(const STRING& field);
// True for a link name: a plain file name without folder or drive.
bool IsPlainLinkName(const STRING& name);

// The plan, in the order it is carried out. Guarded folders, and with
// job.ConfineTo everything not below that folder, are left out. startmenuExists: the program
// group folder is there; desktop: the user's desktop folder; dataDir: the
// product's data folder (only read for a full removal; may be null).
std::vector<REMOVESTEP> PlanRemoval(const REMOVEJOB& job, const REMOVELISTS& lists, bool startmenuExists,
                                    const STRING& desktop, const STRING& dataDir);

// The data folder a full removal deletes: dataDir when it lies below the
// user's profile (OSYS::IsBelowFolder), else null and a log line. Any program
// of the user can write ApplicationDataDir, and the removal may run with more
// rights than the user's programs (elevated): outside the profile it would
// delete another product's folder.
STRING AcceptedDataDirectory(const STRING& dataDir, const STRING& profile);
// The files of the plan that running programs may hold (full paths).
std::vector<std::string> FilesToRemove(const std::vector<REMOVESTEP>& plan);
// held files and the folders of the plan that hold them wait for the restart.
void DeferHeldFiles(std::vector<REMOVESTEP>& plan, const std::vector<std::string>& held);

// The percentage shown after done of total steps: 100 only for the last.
int RemovePercent(size_t done, size_t total);

// True when a failed step leaves the product behind: an installed file or
// link that is still there, or the uninstall entry. A folder that keeps the
// user's own files, a key or Run value that was never written, are not.
bool StepLeavesProduct(REMOVEKIND kind);

// Runs the removal on the calling thread: hooks 8 and 2, the plan, hooks 3
// and 9, then host.Finished. Returns the number of steps carried out; left,
// when given, receives the targets of the failed steps that leave the
// product behind (StepLeavesProduct).
size_t RemoveProduct(REMOVEHOST& host, const REMOVEJOB& job, std::vector<STRING>* left = nullptr);
