// check: reads a setup folder as the installer would and reports what would
// go wrong on a customer's machine: keys it does not know (with the nearest
// one it does), required keys missing, shortcuts, CopyToDest entries and the
// uninstall icon naming files that neither the archives nor the folder
// bring, member names the installer refuses, protect and ask lists that
// match no member.
#pragma once

#include <string>
#include <vector>

#include "findings.h"
#include "keyfile.h"

// The keys mksetup's own description adds to setup.cfg's (build reads them;
// they never reach setup.cfg).
extern const char* const DescriptionKeys[];

// Keys of config: unknown, misspelt, or language variants of unknown keys.
// extra: further keys that are known (null-terminated list; may be null).
void CheckKeys(KEYFILE& config, const char* const* extra, FINDINGS& findings);

// The whole folder. config: the setup.cfg that goes with it (as read from
// the folder, or the description it was made from, whose lines findings
// then name). folderLabel: how findings name the folder's files.
void CheckSetupFolder(const std::string& folder, KEYFILE& config, const std::string& folderLabel, FINDINGS& findings);

// check SETUPFOLDER: reads setup.cfg from the folder and runs both checks.
FINDINGS CheckSetupFolderAsInstalled(const std::string& folder);

// The names of the language libraries setup.exe loads, in a fixed order.
extern const char* const LanguageLibraries[];
