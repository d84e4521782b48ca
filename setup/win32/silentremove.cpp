// silentremove: the uninstaller without any window (see silentremove.h).
#include "silentremove.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "installpages.h"
#include "main.h"
#include "osys.h"
#include "osysfile.h"
#include "progresswindow.h"
#include "removehost.h"
#include "setupdialog.h"
#include "silent.h"
#include "startprogram.h"
#include "torvo.h"
#include "uninstall.h"

using namespace UNINSTALL;

namespace {


// Deleting a file in use fails with one of these; anything else (no right to
// it, say) is not worth waiting for.
bool InUse(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// The program file and the libraries (language, hook) a process has loaded.
// One snapshot reads the process's module list in a single walk; asking for
// each module's name on its own walks the list again per module.
std::vector<STRING> ModuleFiles(HANDLE process)
{
    std::vector<STRING> files;
    DWORD id = GetProcessId(process);
    HANDLE snapshot = INVALID_HANDLE_VALUE;
    // A snapshot taken while the process loads a library fails for a moment.
    for (int tries = 0; tries < 3 && snapshot == INVALID_HANDLE_VALUE; ++tries) {
        snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, id);
        if (snapshot == INVALID_HANDLE_VALUE && GetLastError() != ERROR_BAD_LENGTH)
            break;
    }
    if (snapshot != INVALID_HANDLE_VALUE) {
        MODULEENTRY32 entry;
        entry.dwSize = sizeof entry;
        for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry))
            files.push_back(STRING(entry.szExePath));
        CloseHandle(snapshot);
        if (!files.empty())
            return files;
    }
    std::vector<HMODULE> modules(64);
    DWORD needed = 0;
    for (int tries = 0; tries < 3; ++tries) {
        DWORD size = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
        if (!EnumProcessModules(process, modules.data(), size, &needed))
            break;
        if (needed <= size) {
            modules.resize(needed / sizeof(HMODULE));
            for (HMODULE module : modules) {
                char path[MAX_PATH * 2];
                if (GetModuleFileNameExA(process, module, path, sizeof path) > 0)
                    files.push_back(STRING(path));
            }
            return files;
        }
        modules.resize(needed / sizeof(HMODULE) + 16);
    }
    // Without the list, at least the program file.
    LogLine("SilentRemove no module list of process %lu: %s\n", static_cast<unsigned long>(id),
            OSYS::GetErrorText(OSYS::LASTERROR).Text());
    char image[MAX_PATH * 2];
    DWORD size = sizeof image;
    if (QueryFullProcessImageNameA(process, 0, image, &size))
        files.push_back(STRING(image));
    return files;
}

// The removal with nobody to watch it. A file the waiting first run keeps is
// left to FIRSTRUN; the files of a run that could not relaunch itself (its
// program file and libraries) go at the next start of Windows.
class SILENTREMOVEHOST : public SYSTEMREMOVEHOST {
public:
    // progress: the passive run's window, null for a silent run.
    SILENTREMOVEHOST(FIRSTRUN& first, PROGRESSWINDOW* progress) : first(first), progress(progress)
    {
        FilesInUse.Ignore = [this](const std::string& path) {
            STRING name(path.c_str());
            return IsOwnModule(name) || this->first.Holds(name);
        };
    }

    void SetProgress(int percent) override
    {
        if (progress)
            progress->SetProgress(percent);
    }

    bool DeleteOneFile(const STRING& path) override
    {
        if (SYSTEMREMOVEHOST::DeleteOneFile(path))
            return true;
        DWORD error = GetLastError();
        if (!InUse(error))
            return false;
        if (first.Defer(path))
            return true;
        if (IsOwnFile(path) && MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            LogLine("SilentRemove %s is in use by this run: deleted at the next start of Windows\n", path.Text());
            return true;
        }
        return false;
    }

private:
    // Asked only for a file in use that no first run holds: rare enough to
    // read this run's modules then.
    bool IsOwnFile(const STRING& path)
    {
        if (!own)
            own.emplace(ModuleFiles(GetCurrentProcess()));
        return own->Holds(path);
    }

    FIRSTRUN& first;
    PROGRESSWINDOW* progress;
    std::optional<OSYS::FILESET> own;
};

// The wizard's page events, without windows: 4 before and 5 after each step.
void StepEvent(int event, int step, int result)
{
    if (NewSetupHook)
        NewSetupHook(event, step, 0, 0, 0, result);
}

// Deleting a file that a process which just ended had in use can fail for a
// moment while the system lets go of it.
bool DeleteSoon(const STRING& path)
{
    // The system lets go of an ended process's files a moment after the end:
    // short waits, five seconds in all.
    for (int tries = 0; tries < 500; ++tries) {
        if (DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
            return true;
        Sleep(10);
    }
    return false;
}

// The folders from path's own up to installDir, each only when empty.
void RemoveEmptiedFolders(const STRING& path, const STRING& installDir, const OSYS::PROTECTEDFOLDERS& guarded)
{
    STRING dir = OSYS::GetPathDirectory(path);
    while (dir.Length() >= installDir.Length() && dir.Length() > 0 &&
           lstrcmpiA(dir.Left(installDir.Length()), installDir) == 0) {
        if (guarded.Contains(dir) || !RemoveDirectoryA(dir))
            return;
        LogLine("SilentRemove %s removed\n", dir.Text());
        if (dir.Length() == installDir.Length())
            return;
        dir = OSYS::GetPathDirectory(dir);
    }
}

int ReadReport(HANDLE readEnd, HANDLE copy)
{
    char text[32];
    DWORD got = 0, total = 0;
    while (total < sizeof text - 1 && ReadFile(readEnd, text + total, sizeof text - 1 - total, &got, nullptr) &&
           got > 0)
        total += got;
    text[total] = '\0';
    if (total > 0) {
        LogLine("RunUninstaller the copy reports exit code %s\n", text);
        return std::atoi(text);
    }
    // The copy ended without a report: its own exit code is the outcome.
    WaitForSingleObject(copy, INFINITE);
    DWORD code = SETUPEXIT_FILES;
    GetExitCodeProcess(copy, &code);
    LogLine("RunUninstaller the copy ended without a report, exit code %lu\n", static_cast<unsigned long>(code));
    return static_cast<int>(code);
}

} // namespace

namespace {

// Creates the copy's process suspended. The copy may be told to write the
// same log file, which stays locked while this run has it open; so the log
// is closed only once the copy exists, and a copy that cannot be started
// leaves it open for the removal in place that follows.
bool CreateCopy(const STRING& commandLineText, const STRING& folder, bool inheritHandles, PROCESS_INFORMATION* process)
{
    std::vector<char> commandLine(commandLineText.Buffer, commandLineText.Buffer + commandLineText.Length() + 1);
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    std::memset(process, 0, sizeof *process);
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles, CREATE_SUSPENDED, nullptr, folder,
                        &startup, process)) {
        LogLine("RunUninstaller the copy did not start: %s\n", OSYS::GetErrorText(OSYS::LASTERROR).Text());
        return false;
    }
    LogLine("RunUninstaller the copy is process %lu; the log is closed for it\n",
            static_cast<unsigned long>(process->dwProcessId));
    LogOption("/LOGITCLOSE");
    if (ResumeThread(process->hThread) == static_cast<DWORD>(-1)) {
        TerminateProcess(process->hProcess, SETUPEXIT_FILES);
        CloseHandle(process->hThread);
        CloseHandle(process->hProcess);
        return false;
    }
    CloseHandle(process->hThread);
    process->hThread = nullptr;
    return true;
}

} // namespace

bool StartCopy(const STRING& copy, const STRING& arguments, const STRING& folder)
{
    PROCESS_INFORMATION process;
    STRING line = OSYS::ProgramCommandLine(copy, arguments);
    LogLine("RunUninstaller starting %s\n", line.Text());
    if (!CreateCopy(line, folder, false, &process))
        return false;
    CloseHandle(process.hProcess);
    return true;
}

bool RunCopyAndWait(const STRING& copy, const STRING& arguments, const STRING& folder, int* exitCode)
{
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr, self = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        LogLine("RunUninstaller no pipe for the copy's report: %s\n", OSYS::GetErrorText(OSYS::LASTERROR).Text());
        return false;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                    SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, TRUE, 0);

    STRING line = OSYS::ProgramCommandLine(
        copy,
        arguments || " " || ReportArgument(reinterpret_cast<uintptr_t>(writeEnd), reinterpret_cast<uintptr_t>(self)));
    LogLine("RunUninstaller starting %s and waiting for it\n", line.Text());
    PROCESS_INFORMATION process;
    // The copy inherits the pipe's write end and this process's handle; only
    // the copy holds the write end from here on, so the read below ends when
    // the copy reports or dies.
    bool created = CreateCopy(line, folder, true, &process);
    CloseHandle(writeEnd);
    if (self)
        CloseHandle(self);
    if (!created) {
        CloseHandle(readEnd);
        return false;
    }
    *exitCode = ReadReport(readEnd, process.hProcess);
    CloseHandle(readEnd);
    CloseHandle(process.hProcess);
    return true;
}

FIRSTRUN::~FIRSTRUN()
{
    if (pipe)
        CloseHandle(static_cast<HANDLE>(pipe));
    if (process)
        CloseHandle(static_cast<HANDLE>(process));
}

void FIRSTRUN::Open(const STRING& reportValue)
{
    uintptr_t pipeValue = 0, processValue = 0;
    if (!reportValue.NotNull() || !ParseReportValue(reportValue, &pipeValue, &processValue))
        return;
    HANDLE pipeHandle = reinterpret_cast<HANDLE>(pipeValue);
    HANDLE processHandle = reinterpret_cast<HANDLE>(processValue);
    // The values come from the command line: only a pipe and a process of
    // this run's parent are taken.
    if (GetFileType(pipeHandle) != FILE_TYPE_PIPE || GetProcessId(processHandle) == 0) {
        LogLine("RunUninstaller /REPORT:%s is not a pipe and a process: no report\n", reportValue.Text());
        return;
    }
    modules = OSYS::FILESET(ModuleFiles(processHandle));
    pipe = pipeHandle;
    process = processHandle;
    LogLine("RunUninstaller the first run (process %lu, %d files in use) waits for this copy\n",
            static_cast<unsigned long>(GetProcessId(processHandle)), modules.Count());
}

bool FIRSTRUN::Waiting() const
{
    return process && pipe && WaitForSingleObject(static_cast<HANDLE>(process), 0) == WAIT_TIMEOUT;
}

bool FIRSTRUN::Defer(const STRING& path)
{
    if (!Waiting())
        return false;
    if (!modules.Holds(path))
        return false;
    LogLine("SilentRemove %s is in use by the first run: deleted once that run has ended\n", path.Text());
    deferred.push_back(path);
    return true;
}

bool FIRSTRUN::DeferredCanGo()
{
    bool all = true;
    for (const STRING& path : deferred) {
        DWORD attributes = GetFileAttributesA(path);
        // Deletion access that shares everything: refused only when another
        // program holds the file without sharing its deletion, or no right.
        HANDLE probe = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        DWORD error = GetLastError();
        if (probe != INVALID_HANDLE_VALUE)
            CloseHandle(probe);
        if (probe != INVALID_HANDLE_VALUE && attributes != INVALID_FILE_ATTRIBUTES &&
            !(attributes & FILE_ATTRIBUTE_READONLY))
            continue;
        all = false;
        LogLine("SilentRemove %s cannot be deleted after the first run has ended: %s\n", path.Text(),
                probe == INVALID_HANDLE_VALUE ? OSYS::GetErrorText(error).Text() : "it is read-only");
    }
    return all;
}
bool FIRSTRUN::Holds(const STRING& path) { return Waiting() && modules.Holds(path); }

void FIRSTRUN::Report(int code)
{
    if (!pipe)
        return;
    char text[16];
    DWORD length = static_cast<DWORD>(std::snprintf(text, sizeof text, "%d", code)), written = 0;
    if (WriteFile(static_cast<HANDLE>(pipe), text, length, &written, nullptr))
        LogLine("RunUninstaller exit code %d reported to the first run\n", code);
    else
        LogLine("RunUninstaller report to the first run failed: %s\n", OSYS::GetErrorText(OSYS::LASTERROR).Text());
    CloseHandle(static_cast<HANDLE>(pipe));
    pipe = nullptr;
}

bool FIRSTRUN::DeleteDeferred(const STRING& installDir)
{
    if (deferred.empty())
        return true;
    // Bounded: a first run that hangs must not keep the copy forever.
    if (process && WaitForSingleObject(static_cast<HANDLE>(process), 60000) != WAIT_OBJECT_0)
        LogLine("SilentRemove the first run has not ended\n");
    bool all = true;
    const OSYS::PROTECTEDFOLDERS guarded;   // looked up once for all the folders
    for (const STRING& path : deferred) {
        if (DeleteSoon(path)) {
            LogLine("SilentRemove %s deleted after the first run ended\n", path.Text());
            RemoveEmptiedFolders(path, installDir, guarded);
            continue;
        }
        all = false;
        bool scheduled = MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
        LogLine("SilentRemove %s could not be deleted: %s\n", path.Text(),
                scheduled ? "deleted at the next start of Windows" : "left");
    }
    return all;
}

int SilentRemove(FIRSTRUN& first)
{
    RemoveEverything = "0";
    LogLine("SilentRemove %s from %s: the installed files only (a silent removal never removes everything), "
            "no feedback mail\n",
            KeyName.Text(), InstallDir.Text());
    if (NewSetupHook)
        NewSetupHook(NEWSETUPHOOK_UNINSTALLSTART, 0, 0, 0, 0, reinterpret_cast<intptr_t>(KeyName.Text()));
    // The comment and choice pages: no comment, installed files only.
    for (int step : {11, 12})
        StepEvent(NEWSETUPHOOK_BEFOREPAGE, step, 0), StepEvent(NEWSETUPHOOK_AFTERPAGE, step, PAGE_NEXT);

    StepEvent(NEWSETUPHOOK_BEFOREPAGE, 7, 0);
    PROGRESSWINDOW window;
    bool shown = PassiveRun() && window.Open(WindowTitle(LanguageString(STR_TITLE), ProductName),
                                             LanguageString(STR_REMOVE_SUBTITLE));
    SILENTREMOVEHOST host(first, shown ? &window : nullptr);
    std::vector<STRING> left;
    RemoveProduct(host, host.Job, &left);
    StepEvent(NEWSETUPHOOK_AFTERPAGE, 7, PAGE_CANCEL);   // the finish button
    if (NewSetupHook)
        NewSetupHook(NEWSETUPHOOK_UNINSTALLDONE, 0, 0, 0, 0, 0);
    LogLine("SilentRemove done, %d item(s) left\n", static_cast<int>(left.size()));
    if (!left.empty())
        return SETUPEXIT_FILES;
    return EndingWithRestart(RestartNeeded(), true, true, SETUPEXIT_OK).ExitCode;
}
