// privatefolder: the folder below TEMP that the uninstaller copies itself into
// and runs from (uninstall.h names it). Whatever lies in that folder is loaded
// by the copy (its language libraries, SETUPHOOK.DLL) with the rights the
// removal has, which may be SYSTEM's; and TEMP may be a folder where other
// users can create files (C:\Windows\Temp). So the folder is made new, under
// a name nobody can guess, with a DACL that admits only this user, SYSTEM and
// the Administrators, and nothing is ever copied over a file found in it.
#pragma once

#include <vector>

#include "strings.h"

#ifdef _WIN32
// A new private folder below temp; empty (and logged) when none could be made.
STRING MakePrivateFolder(const STRING& temp);

// Copies files (full paths) into folder under their own names, never over a
// file that is there already. False at the first file that could not be
// copied; planted then names a file that was found there before the copy
// (somebody else put it there), empty when the copy failed otherwise.
bool CopyIntoPrivateFolder(const std::vector<STRING>& files, const STRING& folder, STRING* planted);
#endif
