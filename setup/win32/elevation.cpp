// elevation: the rights of this process and the elevated relaunch (see
// elevation.h).
#include "elevation.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "osys.h"
#include "osysfile.h"
#include "silent.h"
#include "torvo.h"

namespace {

// Returns an empty text when the shell cannot name the folder, after logging the CSIDL and the
// HRESULT, so callers test Length() rather than handling an error.
STRING ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    HRESULT rc = SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(rc)) {
        LogLine("ShellFolder %d unknown: %08lx\n", csidl, static_cast<unsigned long>(rc));
        return STRING("");
    }
    return STRING(path);
}

} // namespace

bool IsElevated()
{
    HANDLE token = nullptr;
    // A token that cannot be opened counts as not elevated.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation = {0};
    DWORD size = 0;
    // A failed GetTokenInformation also gives false, and the token is closed on both paths.
    bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                    elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

bool RunElevated(const char* const* extraWords, int count, int* exitCode)
{
    STRING program = OSYS::GetProgramPath();
    STRING arguments = ElevatedArguments(GetCommandLineA(), extraWords, count);
    STRING folder = OSYS::GetPathDirectory(program);
    LogLine("RunElevated starting %s %s with administrator rights\n", program.Text(), arguments.Text());
    LogOption("/LOGITCLOSE");

    SHELLEXECUTEINFOA run;
    ZeroMemory(&run, sizeof run);
    run.cbSize = sizeof run;
    // NOASYNC: the call returns only once the process exists, so a caller
    // without a message loop (a silent run) waits for the right thing.
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    run.lpVerb = "runas";
    // program, arguments and folder are locals that live until the return, so the pointers handed
    // to ShellExecuteExA stay valid for the whole call.
    run.lpFile = program;
    run.lpParameters = arguments;
    run.lpDirectory = folder;
    run.nShow = SW_SHOWNORMAL;
    // A success without a process handle is treated like a failure, because there would be nothing
    // to wait for.
    if (!ShellExecuteExA(&run) || run.hProcess == nullptr) {
        // ERROR_CANCELLED (the user refused the prompt) becomes SETUPEXIT_CANCELLED, and any other
        // error becomes SETUPEXIT_FILES.
        DWORD error = GetLastError();
        *exitCode = error == ERROR_CANCELLED ? SETUPEXIT_CANCELLED : SETUPEXIT_FILES;
        LogLine("RunElevated %s could not be started: %s\n", program.Text(), OSYS::GetErrorText(error).Text());
        // LogLine and GetErrorText may overwrite the last error, so it is set again for the
        // caller.
        SetLastError(error);
        return false;
    }
    WaitForSingleObject(run.hProcess, INFINITE);
    // If GetExitCodeProcess fails, code keeps SETUPEXIT_FILES.
    DWORD code = SETUPEXIT_FILES;
    GetExitCodeProcess(run.hProcess, &code);
    CloseHandle(run.hProcess);
    *exitCode = static_cast<int>(code);
    return true;
}

SCOPEFOLDERS ScopeFolders()
{
    SCOPEFOLDERS folders;
    folders.ProgramFiles = GetWin32SystemPath(SYSPATH_PROGRAMFILES);
    STRING local = ShellFolder(CSIDL_LOCAL_APPDATA);
    folders.UserPrograms = local.Length() > 0 ? OSYS::JoinPath(local, "Programs") : STRING("");
    return folders;
}

