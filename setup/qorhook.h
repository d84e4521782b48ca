// qorhook: the built-in new-style hook of the maker's terminal product QOR,
// used when setup.cfg names AppName "QOR" and no hook library brings a hook
// of its own. It carries a user's settings over from an earlier installation
// in another folder: when the destination page is left for a new folder, it
// offers to copy the old installation's options, scripts and phone book into
// it once the files are installed. Every completed copy step also switches
// off the REXX interpreter's GlobalSCBs option, which the product needs off.
//
// The decisions are here, without windows; SETUP::NewSetupHookQOR (win32/)
// gives them the registry, the files and the message box through a QORHOST.
#pragma once

#include <cstdint>

#include "strings.h"

enum {
    QOR_STRING_CAPTION = 2900,   // setup's message box caption
    QOR_STRING_MIGRATE = 2950    // a format with one "%s": the old installation's folder
};

class QORHOST {
public:
    virtual ~QORHOST() = default;
    // HomePath of HKEY_CURRENT_USER Software\Torvo\QOR4; empty when not recorded.
    virtual STRING HomePath() = 0;
    // The text of control id of a window, and a window's parent.
    virtual STRING ControlText(intptr_t window, int id) = 0;
    virtual intptr_t Parent(intptr_t window) = 0;
    virtual bool Exists(const STRING& path) = 0;
    virtual bool IsDirectory(const STRING& path) = 0;
    virtual STRING Text(int id) = 0;
    // True for Yes. Unattended answer: No (nothing is carried over).
    virtual bool AskYesNo(intptr_t owner, const STRING& caption, const STRING& text) = 0;
    // Copies, replacing what is there; failures are the host's to log.
    virtual void CopyTree(const STRING& from, const STRING& to) = 0;
    virtual void CopySingleFile(const STRING& from, const STRING& to) = 0;
    // HKEY_CURRENT_USER Software\Enterprise Alternatives\REXX\ExecOptions,
    // REG_DWORD GlobalSCBs := 0.
    virtual void ClearGlobalSCBs() = 0;
};

// The hook's state from event 0 to the end of the process.
struct QORSTATE {
    STRING OldHome{""};   // the earlier installation's folder; empty when not recorded
    STRING NewHome{""};   // the destination chosen last on the destination page
    int Migrate = 0;      // 1: the user wants the settings carried over
};

// Acts on events 0 (installation starts), 5 for step 3 (the destination page
// was left; a4 is that page) and 7 (files installed); ignores all others.
void QorHookEvent(QORHOST& host, QORSTATE& state, int event, intptr_t a2, intptr_t a4);

// left + "\\" + right, without a second backslash when left ends with one.
STRING QorPath(const STRING& left, const char* right);
