// copyfiles: the work of the installer's copy step, without windows. Extracts
// setup.fil and then custom.fil into the destination, copies the CopyToDest
// files, keeps the installed-files list and tells the hooks. Everything it
// shows or asks goes through a COPYHOST: the copy page answers with window
// messages on the user-interface thread, tests with a script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inuse.h"
#include "journal.h"
#include "stringarray.h"
#include "strings.h"
#include "unzipper.h"

// Language strings of the copy step.
enum {
    COPY_STRING_CAPTION = 2900,   // setup's message box caption
    COPY_STRING_UNDONE = 2908,    // the copy did not finish; nothing of $PROGRAM was changed
    COPY_STRING_COPYING = 2909,   // status while copying
    COPY_STRING_NOTUNDONE = 2910, // as 2908, but $FILES could not be put back
    COPY_STRING_COPIED = 2911,    // status once everything is in place
    COPY_STRING_RETRY = 2988      // "$FILE" could not be installed ("$PROGRAM"): try again?
};

// The files of the destination that the copy would replace: every member of
// the archives and every CopyToDest file that is there already (full paths).
std::vector<std::string> FilesToReplace(UNZIPQUESTION& texts, const struct COPYJOB& job);

// The copy step's surroundings. Text and AskYesNo (from UNZIPQUESTION) serve
// the replace question of the ask list too; the uninstall entries
// (JOURNALREGISTRY) are read before the entry is written and put back when the
// copy is undone.
class COPYHOST : public UNZIPQUESTION, public JOURNALREGISTRY {
public:
    virtual void SetStatus(const STRING& text) = 0;
    virtual void SetProgress(int percent) = 0;
    // A member could not be extracted; true: try again. Unattended answer: No.
    virtual bool AskRetry(const STRING& caption, const STRING& question) = 0;
    // Registers the installation (the uninstall entry) with its files and the
    // KiB they take; the entry's values come from the job, never from the
    // program's globals.
    virtual void RegisterInstallation(const struct COPYJOB& job, const STRING& installedFiles,
                                      unsigned long installedKiB) = 0;
    // After RegisterInstallation: the files whose new versions wait for the
    // restart, "|name;waiting name" for each (empty: none), kept with the
    // uninstall entry so that a removal before the restart finds them.
    virtual void RegisterRestartFiles(const struct COPYJOB& job, const STRING& waiting) = 0;
    // Everything is installed: Next and Cancel become usable; goOn presses
    // Next at once (NoCopyComplete), otherwise the user is told and Next is
    // made the default button.
    virtual void Completed(bool goOn) = 0;
    // The user gave up after a failed extraction: Back and Cancel become
    // usable, Next stays disabled.
    virtual void Aborted() = 0;
    // A message the user only acknowledges (that the copy was undone).
    virtual void Tell(const STRING& caption, const STRING& text) = 0;
    // The windows the hook events 6 and 7 name; 0 where there are none.
    virtual intptr_t FrameWindow() = 0;
    virtual intptr_t ProgressWindow() = 0;
};

// What the copy step reads.
struct COPYJOB {
    STRINGARRAY* Config;     // setup.cfg: AskOverwrite, ProtectedFiles, CopyToDest, NoCopyComplete, IniKey, AppName
    STRING SourceDir;        // the setup folder; empty: the current directory
    STRING DestDir;
    STRING InstallMode;      // "0", "1" or "2", told to hook event 6
    STRING PointerDir;       // where the next start looks for an unfinished copy (TEMP); empty: nowhere
    INUSEHOST* InUse = nullptr;        // finds the files running programs hold; null: nobody looks
    RESTARTQUEUE* Restart = nullptr;   // where replacements wait for the restart
    INUSEOPTIONS InUseOptions{};
};

// The archives in the order they are installed; only the first must exist.
extern const char* const CopyArchives[2];

// done of total bytes as a whole percentage, rounded down, 0 to 100. Any
// two counts work, however large: no product overflows.
int CopyPercent(unsigned long long done, unsigned long long total);

// A finished copy step, kept by the page for the rest of the wizard. The
// wizard shows the copy page again when the user cancels and then goes on, or
// closes the window; the files are in place by then, so the page must come
// back finished instead of installing, asking and telling the hooks again.
struct COPYDONE {
    bool Finished = false;
    STRING DestDir;
};

// The copy step as the page runs it: CopyProductFiles, unless done says it
// finished for this destination already; then only the finished state is
// shown again (bar at 100, Completed). A success is recorded in done.
bool RunCopyStep(COPYHOST& host, const COPYJOB& job, COPYDONE& done);

// The file in pointerDir through which the next start of setup finds an
// unfinished copy of the product of config (its IniKey, else its AppName).
std::string RollbackPointer(const STRING& pointerDir, STRINGARRAY& config);

// What the user is told after an unfinished copy was undone: string 2908, or
// 2910 naming the files that could not be put back.
STRING RollbackMessage(UNZIPQUESTION& texts, STRINGARRAY& config, const std::vector<std::string>& failed);

// Runs the copy step on the calling thread. Everything it changes is
// journaled; when it does not complete, the changes are undone and the user
// is told so. True when everything was
// installed (the list then also goes to *installedFiles when given), false
// when the user gave up on an archive or a member that would not extract.
bool CopyProductFiles(COPYHOST& host, const COPYJOB& job, STRING* installedFiles = nullptr);
