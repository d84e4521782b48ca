// elevation: administrator rights for the jobs that need them, and the user
// folders of a per-user installation (see scope.h for the decisions).
#pragma once

#include "scope.h"
#include "strings.h"

// True when this process runs with administrator rights (an elevated token,
// or a system without User Account Control where an administrator has them
// always).
bool IsElevated();

// Starts this program again with administrator rights ("runas": User Account
// Control asks the user), with this run's own arguments followed by extra
// words and "/ELEVATED", and waits for it. This run's log is closed first so
// that the elevated run can write the same file; it stays closed. True, with the
// elevated run's exit code in exitCode, when it ran; false when it could not
// be started (GetLastError says why), with SETUPEXIT_CANCELLED in exitCode
// when the user refused.
bool RunElevated(const char* const* extraWords, int count, int* exitCode);

// The machine's Program Files folder and the user's %LOCALAPPDATA%\Programs.
SCOPEFOLDERS ScopeFolders();
