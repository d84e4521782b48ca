// silent: unattended installation and removal for administrators who deploy
// the product to many machines. "/SILENT" runs the installer or the
// uninstaller without any window, "/PASSIVE" with only a progress window;
// every question gets its unattended answer, which the trace log records.
// "/DIR:<folder>" (or "-DIR <folder>") names the destination. A run ends
// with one of the exit codes below: a silent or passive one with any of them,
// an interactive one with 0, SETUPEXIT_CANCELLED, SETUPEXIT_BUSY,
// SETUPEXIT_RESTART or SETUPEXIT_NOLANGUAGE (it tells the user the rest).
//
// The enum is the table deployment tools are told about: each code's comment
// ends with the response a winget manifest declares for it.
#pragma once

#include "strings.h"

enum SETUPEXIT {
    SETUPEXIT_OK = 0,            // installed, or removed
    SETUPEXIT_NOCONFIG = 2,      // no setup.cfg that can be read; no uninstall entry to remove (winget: contactSupport)
    SETUPEXIT_DESTINATION = 3,   // destination refused (not a full path) or not writable (winget: invalidParameter)
    SETUPEXIT_FILES = 4,         // the product's files could not be installed or removed (winget: contactSupport)
    SETUPEXIT_NOLANGUAGE = 99,   // no language library (APP::EXIT_NOLANGUAGE) (winget: missingDependency)
    SETUPEXIT_CANCELLED = 1602,  // the user cancelled (winget: cancelledByUser)
    SETUPEXIT_BUSY = 1618,       // another setup of the same product is running (winget: installInProgress)
    SETUPEXIT_RESTART = 3010     // done; a restart completes it (winget: rebootRequiredToFinish)
};

// The exit code of an interactive run whose job ended with code: the user
// was told everything else, so only a cancel, a busy product and a restart
// still needed are passed on (a tool that started the run interactively
// learns those); 0 else.
int InteractiveExitCode(int code);

// True when the command line holds "/SILENT" or "/PASSIVE" (or their "-"
// forms): every question takes its unattended answer, nothing is asked.
bool SilentRun();

// True for "/PASSIVE" without "/SILENT": the run decides as a silent one but
// shows its progress (a small window, no buttons) while it works.
bool PassiveRun();

// The value of "/DIR:<folder>" or "-DIR <folder>", trailing backslashes
// removed (a drive root keeps its own); null when there is none.
STRING DirArgument();

// "X:\..." or "\\server\share\...": the only destinations an installation
// may go to. A relative or empty path would land in the setup folder.
bool IsFullPath(const char* path);

// The installation's destination, the destination page's initial value: the
// folder of a previous installation (an installed product is always updated
// where it is), else the /DIR folder, else the InstallPath default.
STRING ChooseDestination(const STRING& previous, const STRING& dirArgument, const STRING& installPathDefault);

// The name of the system-wide lock that one setup of a product holds while it
// installs or removes it. Keys compare without regard to case, so the name is
// made from the lower-cased key; a backslash (not allowed in such names past
// the namespace) becomes "_".
STRING SetupLockName(const char* iniKey);
