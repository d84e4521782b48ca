// install: the installer's configuration (setup.cfg), the values its wizard
// pages share, and the decisions of the main flow and the first pages that do
// not need Windows: language variants of keys, the default destination, the
// install mode, the licence text, the lists of setup.cfg.
//
// The values are process-wide. They belong to the user-interface thread,
// except while the copy worker runs, when the pages wait for it.
#pragma once

#include <algorithm>
#include <string>

#include "stringarray.h"
#include "strings.h"

// setup.cfg. Looking up a missing key creates it with a null value, which
// readers take as empty unless a default is given.
extern STRINGARRAY SetupConfig;
extern STRING ProductTitle;      // AppName, a blank, AppVersion
extern STRING DestDir;           // installation folder; no trailing backslash after the destination page
extern STRING InstallMode;       // "0" new, "1" same version installed, "2" older version installed
extern STRING ProgramGroupDir;   // Start-menu program group folder, once made

// AppName, a blank and AppVersion; without a version just the name (a
// missing key must not show as "<NULL>").
STRING MakeProductTitle(const char* appName, const char* appVersion);

// Where an installed product registers itself (HKEY_LOCAL_MACHINE), followed
// by its IniKey.
extern const char* const UninstallKeyBase;

// The key's value; a missing (null) value is stored as defaultValue first, so
// later readers see the default too.
STRING& ConfigDefault(STRINGARRAY& config, const char* key, const char* defaultValue);
// The key's value read as a number: leading decimal digits, 0 when there are none.
int ConfigNumber(STRINGARRAY& config, const char* key);
int TextNumber(const char* text);

// Rewrites the array for one language: a key that contains a "." and ends
// with suffix (any case) replaces the key without the suffix; every other key
// with a "." is removed. Keys without a "." are left alone.
void ApplyLanguageKeys(STRINGARRAY& array, const char* suffix);

// The elements of a "|" list in order, empty ones skipped. visit returns
// false to stop early. One pass over a copy of the list: Token(i) would scan
// from the start for every element (seconds for a 10,000-file product), and
// visit may change the string the list came from.
template <typename VISIT>
void ForEachListElement(const STRING& list, VISIT visit)
{
    if (!list.NotNull())
        return;
    const std::string text(static_cast<const char*>(list));
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('|', start), text.size());
        if (end > start && !visit(STRING(text.substr(start, end - start).c_str())))
            return;
        start = end + 1;
    }
}

// The default destination from InstallPath: "*" followed by a full path is
// that path; otherwise the text follows the Program Files folder, joined with
// exactly one backslash. Without InstallPath, the Program Files folder itself.
STRING InstallPathDestination(const char* installPath, const char* programFiles);

// Why the destination page cannot take a folder: the number of the language
// string that says so, 0 when the folder will do. Only a full path will do, a
// drive letter with ":\" or a network path "\\server\share": anything else
// would be taken relative to the setup folder, and the product installed there.
enum { DEST_STRING_EMPTY = 2962, DEST_STRING_NOTFULL = 2963 };
int DestinationProblem(const char* folder);

// What the welcome page does for an installed version: the mode to preselect
// ("" leaves InstallMode alone) and which of the radios 222 and 223 it offers.
struct INSTALLCHOICE {
    STRING Mode;
    bool Offer222;   // repair: the same version is installed
    bool Offer223;   // update: an older version is installed
};
// installed: the uninstall entry has an UninstallPath. installedVersion may be
// null (no DisplayVersion); versions compare as text, ignoring case.
INSTALLCHOICE ChooseInstallMode(bool installed, const STRING& installedVersion, const char* appVersion);

// The licence file for the language library's licence code (string 2984):
// 49 German, 12 French, anything else English.
const char* LicenceFileName(int licenceCode);
// The text shown: "$PROGRAM" replaced by program, every line ending CR LF.
STRING PrepareLicenceText(const STRING& text, const char* program);

// Deletes destDir\element for every element of the "|" list; returns how
// many were removed. A file that is not there is no error.
int DeleteListedFiles(const char* destDir, const STRING& list);
