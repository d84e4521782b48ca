// scope: whom an installation is for, the whole machine or the current user
// alone, and what follows from that: whether the job needs administrator
// rights, where the product goes by default and under which registry root its
// uninstall entry lives.
//
// A machine installation goes below Program Files and registers under
// HKEY_LOCAL_MACHINE, both of which need administrator rights; a user
// installation goes below the user's own %LOCALAPPDATA%\Programs and registers
// under HKEY_CURRENT_USER, which every user may write. The program itself
// starts with the rights of whoever started it and asks for more only when
// the job needs them: it starts itself again elevated ("runas") with the same
// arguments and ends with the elevated run's exit code.
#pragma once

#include <cstdint>

#include "main.h"
#include "strings.h"

enum INSTALLSCOPE { SCOPE_MACHINE, SCOPE_USER };

// The scope of this run's installation or removal; set once by the installer
// or the uninstaller before anything is read from or written to the registry.
extern INSTALLSCOPE Scope;

// setup.cfg's InstallScope: "machine" (also when missing or unknown), "user",
// or "choice" (the user picks it on the destination page).
enum SCOPEPOLICY { SCOPEPOLICY_MACHINE, SCOPEPOLICY_USER, SCOPEPOLICY_CHOICE };
SCOPEPOLICY ScopePolicy(const char* value);

// The command line's choice: /ALLUSERS or /CURRENTUSER (both: /ALLUSERS,
// logged), or none.
enum SCOPESWITCH { SCOPESWITCH_NONE, SCOPESWITCH_ALLUSERS, SCOPESWITCH_CURRENTUSER };
SCOPESWITCH ScopeSwitch();

// Where the product is installed already: the root of its uninstall entry.
enum INSTALLEDAT { INSTALLED_NOWHERE, INSTALLED_MACHINE, INSTALLED_USER };

// The installation's scope. A policy that fixes the scope wins over a switch
// (the vendor knows whether the product works per user). With "choice" an
// existing installation is updated where it is; otherwise the switch decides,
// and without one the machine (the user may still pick on the destination
// page).
INSTALLSCOPE ChooseScope(SCOPEPOLICY policy, SCOPESWITCH choice, INSTALLEDAT installed);
// True when the destination page lets the user pick the scope: the policy
// leaves the choice open and no installation fixes it.
bool ScopeIsOffered(SCOPEPOLICY policy, INSTALLEDAT installed);

// The uninstaller's scope: /CURRENTUSER and /ALLUSERS name the root of the
// entry; without either, the machine's entry is taken when it is there, else
// the user's. INSTALLED_NOWHERE when the named root has no entry.
INSTALLEDAT FindEntry(SCOPESWITCH choice, bool machineEntry, bool userEntry);

// The folders a default destination is built on.
struct SCOPEFOLDERS {
    STRING ProgramFiles;   // the machine's Program Files folder
    STRING UserPrograms;   // the user's %LOCALAPPDATA%\Programs
};

// What a job in a scope needs, for a process with or without administrator
// rights (elevated). relaunched: this process is already the elevated run
// (/ELEVATED); it never starts another, whatever its rights turned out to be.
struct SCOPEPLAN {
    bool Elevate;            // start again with administrator rights
    intptr_t UninstallRoot;  // REGISTRY::LOCALMACHINE or REGISTRY::CURRENTUSER
    STRING Destination;      // the installer's default destination (InstallPath); empty for other jobs
};
SCOPEPLAN PlanScope(SETUP::JOB job, INSTALLSCOPE scope, bool elevated, bool relaunched, const SCOPEFOLDERS& folders,
                    const char* installPath);

// The root selector of REGISTRY for a scope's uninstall entry.
intptr_t UninstallRoot(INSTALLSCOPE scope);
// The switch that names the scope to a later run (the removal command, an
// elevated installation).
const char* ScopeSwitchWord(INSTALLSCOPE scope);

// The arguments of the elevated run: the command line after the program's
// name exactly as this run got it, then the extra words (each quoted when it
// holds a blank) and "/ELEVATED", which keeps the elevated run from starting
// yet another one. commandLine: the whole command line, program name first.
STRING ElevatedArguments(const char* commandLine, const char* const* extraWords, int count);
