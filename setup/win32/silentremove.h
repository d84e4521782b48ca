// silentremove: the uninstaller without any window (-remove "<key>" /SILENT),
// or with only a progress window (/PASSIVE) in the process that removes.
// It removes the installed files, links and keys as the wizard's "installed
// files only" choice does, never everything, and mails nothing.
//
// The first run waits for its relaunched copy, so that a deployment tool that
// waits for the process it started sees the real outcome. That first run
// keeps its own program file (the installation's Setup.exe) in use until it
// ends, and its language and hook libraries with it, so the copy reports its
// exit code through a pipe as soon as the removal is done, lets the first run
// end with it, and only then deletes those files and the folders they kept.
#pragma once

#include <vector>

#include "osysfile.h"
#include "strings.h"

// The first run's side: starts the copy (program copy in folder) with the
// report handles added to its arguments and waits for its report, or for its
// end when it dies without one. False when the copy could not be started.
bool RunCopyAndWait(const STRING& copy, const STRING& arguments, const STRING& folder, int* exitCode);

// Starts the copy and lets it run on its own (the wizard). False when it
// could not be started.
bool StartCopy(const STRING& copy, const STRING& arguments, const STRING& folder);

// The copy's line back to a silent first run that waits for it (/REPORT).
class FIRSTRUN {
public:
    FIRSTRUN() = default;
    ~FIRSTRUN();
    FIRSTRUN(const FIRSTRUN&) = delete;
    FIRSTRUN& operator=(const FIRSTRUN&) = delete;

    // Takes the handles of a /REPORT value; nothing when there is none or
    // when they are not a pipe and a process.
    void Open(const STRING& reportValue);
    // True while a first run waits for this copy.
    bool Waiting() const;
    // True, and the file is deleted once the first run has ended, when path
    // is the program file or a loaded library of a first run that still waits.
    bool Defer(const STRING& path);
    // Before Report: true when every deferred file can be deleted once the
    // first run has let go of it (not read-only, and no other program holds
    // it without sharing its deletion). The first run's exit code must say
    // what will stay, and the first run has ended before the deletion.
    bool DeferredCanGo();
    // True when path is the program file or a loaded library of a first run
    // that still waits: Defer takes care of it, no question does.
    bool Holds(const STRING& path);
    // Hands the first run its exit code (once) and lets it end.
    void Report(int code);
    // After Report: waits for the first run to end, then deletes the
    // deferred files and the folders they kept, up to installDir. True when
    // all of them are gone.
    bool DeleteDeferred(const STRING& installDir);

private:
    void* pipe = nullptr;      // HANDLE, write end
    void* process = nullptr;   // HANDLE of the first run
    OSYS::FILESET modules;     // the first run's program file and libraries
    std::vector<STRING> deferred;
};

// Removes the product of the uninstaller's values without any window; the
// hooks are called with 0 for every window. Returns the exit code
// (SETUPEXIT_OK, or SETUPEXIT_FILES when a file, link or the entry stayed).
// A run that could not relaunch itself cannot delete its own program file and
// libraries: they go at the next start of Windows.
int SilentRemove(FIRSTRUN& first);
