// silent: unattended installation and removal for administrators who deploy
// the product to many machines. "/SILENT" runs the installer or the
// uninstaller without any window; every question gets its unattended answer,
// which the trace log records. "/DIR:<folder>" (or "-DIR <folder>") names the
// destination. A silent run ends with one of the exit codes below; an
// interactive run always ends with 0 (99 without a language library).
#pragma once

#include "strings.h"

enum SETUPEXIT {
    SETUPEXIT_OK = 0,            // installed, or removed
    SETUPEXIT_NOCONFIG = 2,      // setup.cfg missing or unreadable; no uninstall entry to remove
    SETUPEXIT_DESTINATION = 3,   // destination refused (not a full path) or not writable
    SETUPEXIT_FILES = 4,         // the product's files could not be installed or removed
    SETUPEXIT_BUSY = 5,          // another setup of the same product is running
    SETUPEXIT_NOLANGUAGE = 99,   // no language library (APP::EXIT_NOLANGUAGE)
    SETUPEXIT_RESTART = 3010     // done; a restart completes it
};

// True when the command line holds "/SILENT" (or "-SILENT").
bool SilentRun();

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
