// main: the program's entry point and the setup driver (see main.h).
#include "main.h"

#include <windows.h>

#include <string>

#include "app.h"
#include "jobs.h"
#include "osys.h"
#include "osysfile.h"
#include "silent.h"
#include "torvo.h"

namespace {

// SETUPHOOK.DLL is taken from the program's own folder and nowhere else; its
// own dependencies come from that folder or the system folder.
HMODULE LoadHookLibrary(const char* programPath)
{
    STRING path = OSYS::JoinPath(OSYS::GetPathDirectory(programPath), "SETUPHOOK.DLL");
    HMODULE library = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)   // no search flags before Windows 8
        library = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        LogLine("SETUP::Driver no hook library %s (%s)\n", static_cast<const char*>(path),
                static_cast<const char*>(OSYS::GetErrorText(OSYS::LASTERROR)));
        return nullptr;
    }

    // GetProcAddress hands out a generic function pointer; the exports have
    // the signatures of setuphook.h.
    void* fpSetupHook = reinterpret_cast<void*>(GetProcAddress(library, "SetupHook"));
    void* fpNewSetupHook = reinterpret_cast<void*>(GetProcAddress(library, "NewSetupHook"));
    SetupHook = reinterpret_cast<SETUPHOOK_PROC>(fpSetupHook);
    VERIFY(fpSetupHook);
    NewSetupHook = reinterpret_cast<NEWSETUPHOOK_PROC>(fpNewSetupHook);
    LogLine("SETUP::Driver hook library %s loaded, SetupHook %s, NewSetupHook %s\n", static_cast<const char*>(path),
            fpSetupHook != nullptr ? "present" : "missing", fpNewSetupHook != nullptr ? "present" : "missing");
    return library;
}

// The pointers into the library die with it: both are cleared so that nothing
// can call into unloaded code.
void UnloadHookLibrary(HMODULE library)
{
    SetupHook = nullptr;
    NewSetupHook = nullptr;
    FreeLibrary(library);
    LogLine("SETUP::Driver hook library unloaded\n");
}

int RunJob(SETUP::JOB job, const char* programPath)
{
    switch (job) {
    case SETUP::JOB_ORDER:
        return RunOrder();
    case SETUP::JOB_REMOVE:
        return RunUninstaller(programPath);
    default:
        return RunInstaller();
    }
}

} // namespace

namespace SETUP {

int Driver(int /*argc*/, char** argv)
{
    const char* programPath = argv[0];
    // Nobody is there to answer a failed check's question: it is only logged.
    if (SilentRun() && !SetNoAssertDialog(true))
        LogLine("SETUP::Driver silent run: failed checks are logged, never shown\n");
    APP::LoadLanguage(programPath, ProgramName, ProgramVersion);

    // Without AUTODIR the current directory stays the program directory that
    // start-up chose, which differs only for a development build folder.
    if (TestArg("AUTODIR")) {
        STRING dir = OSYS::GetPathDirectory(programPath);
        SetCurrentDirectoryA(dir);
        LogLine("SETUP::Driver AUTODIR current directory %s\n", static_cast<const char*>(dir));
    }

    HMODULE hookLibrary = LoadHookLibrary(programPath);
    JOB job = ChooseJob();
    LogLine("SETUP::Driver job %s\n", JobName(job));
    int code = RunJob(job, programPath);
    if (hookLibrary != nullptr)
        UnloadHookLibrary(hookLibrary);
    return code;
}

} // namespace SETUP

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR tail, int show)
{
    {
        // Taken before start-up makes the program's folder the current one;
        // the texts are copied, nothing here outlives the string pool.
        std::string version = std::string(SETUP::ProgramName) + " " + SETUP::ProgramVersion;
        STRING startFolder = OSYS::GetCurrentDir();
        SetLogRunInfo(version.c_str(), GetCommandLineA(), startFolder);
    }
    return APP::WinMain(instance, previous, tail, show, SETUP::Driver);
}
