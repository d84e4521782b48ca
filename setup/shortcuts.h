// shortcuts: which shortcut files the installer's shortcut page makes. The
// page (win32/shortcutpage.cpp) asks the user, builds the list of entries
// from StartmenuOpts, turns it into a plan of files here, without Windows,
// and has the shell write them (win32/shortcuts.cpp).
//
// An entry is "name;target;arguments;icon":
//   name       file name without extension, also the description
//   target     path relative to the installation folder, or a web address
//              (http:// or https://, any case); a leading "*" offers the entry
//              as the desktop icon, a leading "#" puts it on the desktop
//   arguments  command-line arguments (may be absent)
//   icon       icon file relative to the installation folder, optionally
//              followed by ":" and an icon index; no icon when absent
#pragma once

#include <vector>

#include "strings.h"

struct SHORTCUTENTRY {
    STRING Name;
    STRING Target;      // without the leading "*" and "#" marks
    STRING Arguments;   // "" when absent
    STRING IconFile;    // null when there is no icon field
    int IconIndex;      // 0 when the icon field names no index
    bool Candidate;     // marked "*"
    bool Desktop;       // marked "#"
    bool Web;           // an Internet shortcut
};

SHORTCUTENTRY ParseShortcutEntry(const STRING& element);

// http:// or https://, ignoring case.
bool IsWebAddress(const char* text);

// The desktop icon on offer: Offer is the DesktopIcon number (0 none, 1
// offered, 2 or more offered and preselected) when StartmenuOpts marks an
// entry with "*", else 0; Entry is that entry moved to the desktop ("#"),
// the last marked one when there are several. Web addresses are not offered:
// a desktop Internet shortcut could not be removed again by the uninstaller.
struct DESKTOPOFFER {
    int Offer;
    STRING Entry;
};
DESKTOPOFFER FindDesktopCandidate(const STRING& startmenuOpts, int desktopIcon);

// The uninstall shortcut: name;setup.exe;-remove <iniKey>;setup.exe:1, where
// name is string 2998 with "$PROGRAM" replaced by appName. The key is quoted
// only when it holds a blank, so that it stays one word for -remove. A
// per-user installation's link adds /CURRENTUSER (scopeWord), so that removal
// takes the user's entry even when the machine has one of the same name.
STRING UninstallShortcutEntry(const char* uninstallName, const char* appName, const char* iniKey,
                              const char* scopeWord = nullptr);

// The entries to make, "|"-separated: with startmenu, StartmenuOpts and the
// uninstall shortcut (when not null); with the desktop entry (when not null).
STRING ShortcutEntries(bool startmenu, const STRING& startmenuOpts, const STRING& uninstallEntry,
                       const STRING& desktopEntry);

// One file to write.
struct SHORTCUTFILE {
    STRING File;          // full path of the .LNK or .URL file
    STRING Name;          // listed in the uninstall entry
    bool Web;             // Internet shortcut: only Target is used
    bool Desktop;         // listed in UninstallDesktopFiles, else UninstallStartmenuFiles
    STRING Target;        // full path of the program, or the web address
    STRING Arguments;
    STRING WorkingDir;
    STRING IconPath;      // null: no icon
    int IconIndex;
};

// The files for the entries, in order. Desktop entries go to desktopDir;
// the others to groupDir, and only with startmenu.
std::vector<SHORTCUTFILE> PlanShortcutFiles(const STRING& entries, bool startmenu, const char* groupDir,
                                            const char* desktopDir, const char* destDir);

// The names made, for UninstallStartmenuFiles and UninstallDesktopFiles.
struct SHORTCUTLISTS {
    STRING Startmenu;   // names in the program group, "|"-separated
    STRING Desktop;     // names on the desktop
};
// Adds a made file's name to its list.
void ListShortcut(SHORTCUTLISTS& lists, const SHORTCUTFILE& file);

// Writes the file: a shell link (.LNK) with description, target, arguments,
// working folder and icon, or an Internet shortcut (.URL). False when the
// shell object could not be made: the file is then not made and must not be
// listed. A failed save is logged but still counts as made, since an earlier
// installation may have left the file there. The caller initialises COM on
// its thread. Win32 only (win32/shortcuts.cpp).
bool MakeShortcutFile(const SHORTCUTFILE& file);
