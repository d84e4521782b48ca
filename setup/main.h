// main: the setup driver. Loads the language library, honours AUTODIR, loads
// the optional hook library SETUPHOOK from the program's folder, runs exactly
// one job (order form, uninstaller or installer) and unloads the hook library.
//
// The hook pointers are process-wide. Every caller tests a pointer for null
// before calling it and ignores the result.
#pragma once

#include "setuphook.h"

// Old-style hook: a built-in function that returns 1 until a hook library is
// loaded; the library's "SetupHook" (null when missing) while it is loaded;
// null after it was unloaded.
extern SETUPHOOK_PROC SetupHook;
// New-style hook: SETUP::NewSetupHookDummy until a hook library is loaded
// (the installer may put the built-in product hook in its place); the
// library's "NewSetupHook" (null when missing) while it is loaded.
extern NEWSETUPHOOK_PROC NewSetupHook;

namespace SETUP {

// The program's name and version, as the language loading and the log name them.
constexpr const char* ProgramName = "setup";
constexpr const char* ProgramVersion = "1.00";

// The default new-style hook: logs the event, a2 and a6, returns 1.
int SETUPHOOK_CALL NewSetupHookDummy(int event, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6);

// The built-in hook of the maker's terminal product QOR (qorhook.h); logs
// every event, returns 1. Windows only.
int SETUPHOOK_CALL NewSetupHookQOR(int event, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6);

// The installer's choice of a product's own hook, made once setup.cfg is read:
// for AppName "QOR" (any case) productHook replaces the dummy. A hook
// library's NewSetupHook is never replaced, nor the null of a library without
// one. True when it replaced the hook.
bool UseProductHook(const char* appName, NEWSETUPHOOK_PROC productHook);

enum JOB { JOB_ORDER, JOB_REMOVE, JOB_INSTALL };

// The job the command line asks for: ORDER wins over REMOVE, both are prefix
// tests (/ORDERFORM, -remove:x); without either, the installer.
JOB ChooseJob();
const char* JobName(JOB job);

#ifdef _WIN32
// The driver APP::WinMain runs (argv[0] is the program's full path); returns
// the job's result, the process's exit code: 0, or for a silent run one of
// the codes of silent.h.
int Driver(int argc, char** argv);
#endif

} // namespace SETUP
