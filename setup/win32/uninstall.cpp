// uninstall: the uninstall driver. The instance started from the installation
// folder asks, copies itself and its language libraries into a private folder
// below TEMP and starts that copy with FINAL; the copy (or, when copying is
// impossible, this instance) runs the three-page uninstall wizard, or with
// /SILENT the removal without windows (silentremove.h), and holds the
// product's setup lock while it does.
//
// The copy cannot delete the file it runs from. When it is done it deletes
// what it can of its private folder and has Windows delete the rest at the
// next start of the system (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT).
#include <windows.h>

#include <vector>

#include "app.h"
#include "dynarray.h"
#include "install.h"
#include "installpages.h"
#include "inusehost.h"
#include "jobs.h"
#include "main.h"
#include "osys.h"
#include "messagebox.h"
#include "osysfile.h"
#include "startprogram.h"
#include "registry.h"
#include "setuplock.h"
#include "silent.h"
#include "silentremove.h"
#include "torvo.h"
#include "uninstall.h"
#include "uninstallpages.h"

using namespace UNINSTALL;

namespace {

const SETUPSTEP UninstallSteps[] = {
    {11, STR_COMMENT_TITLE, STR_COMMENT_SUBTITLE, 2013, nullptr, FeedbackCommentPage, 0},
    {12, STR_CHOICE_TITLE, STR_CHOICE_SUBTITLE, 2014, nullptr, ChoicePage, 0},
    {7, STR_REMOVE_TITLE, STR_REMOVE_SUBTITLE, 2015, nullptr, RemovalPage, 0},
    {0, 0, 0, 0, nullptr, nullptr, 0},
};
const int LastUninstallStep = 7;


STRING Environment(const char* name)
{
    std::vector<char> buffer(MAX_PATH);
    for (int tries = 0; tries < 3; ++tries) {
        DWORD got = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0)
            return STRING();
        if (got < buffer.size())
            return STRING(buffer.data());
        buffer.resize(got + 1);
    }
    return STRING();
}

// The long form of a path, so that an 8.3 TEMP compares equal to its long name.
STRING LongPath(const STRING& path)
{
    char buffer[MAX_PATH * 2];
    DWORD got = GetLongPathNameA(path, buffer, sizeof buffer);
    return got > 0 && got < sizeof buffer ? STRING(buffer) : path;
}

// Reads UninstallPath and AppName without creating the key: an uninstall
// started for a product that is gone must not leave an empty entry.
void ReadEntry()
{
    InstallDir = STRING();
    ProductName = KeyName;
    if (!KeyName.NotNull())
        return;
    REGISTRY entry(KeyName, UninstallKeyBase, REGISTRY::LOCALMACHINE, false);
    if (entry.hkApp) {
        InstallDir = entry.Read("UninstallPath");
        ProductName = ChooseProductName(entry.Read("AppName"), KeyName);
    }
    LogLine("RunUninstaller key %s, folder %s, product %s\n", KeyName.Text(), InstallDir.Text(), ProductName.Text());
}

// A folder below temp that did not exist before: a name that is taken (by
// anyone) is never used, so nothing planted there can be loaded by the copy.
STRING MakePrivateFolder(const STRING& temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        STRING folder = PrivateFolderName(temp, GetCurrentProcessId(), GetTickCount(), attempt);
        if (CreateDirectoryA(folder, nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    LogLine("RunUninstaller no private folder below %s: %s\n", temp.Text(),
            OSYS::GetErrorText(OSYS::LASTERROR).Text());
    return STRING();
}

// Deletes the private folder's files and the folder now where possible, and
// schedules the rest for deletion at the next start of Windows.
void RemovePrivateFolder(const STRING& folder, bool scheduleRest)
{
    DYNARRAY files;
    OSYS::ListFiles(folder, "*", &files, false);
    int scheduled = 0;
    for (int i = 0; i < files.Count(); ++i) {
        const char* file = files.Item(i);
        if (!DeleteFileA(file) && scheduleRest && MoveFileExA(file, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
            ++scheduled;
    }
    if (!RemoveDirectoryA(folder) && scheduleRest && MoveFileExA(folder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        ++scheduled;
    LogLine("RunUninstaller private folder %s: %d entries left for the next start of Windows\n", folder.Text(),
            scheduled);
}

// The first run's words the copy must honour (language, logging).
STRING CopyArguments(const STRING& temp)
{
    std::vector<STRING> table;
    for (int i = 1; i < APP::ArgumentCount(); ++i)
        table.push_back(APP::Argument(i));
    std::vector<const char*> words;
    for (const STRING& word : table)
        words.push_back(word);
    return RelaunchArguments(KeyName, words.data(), static_cast<int>(words.size()), temp);
}

// Steps 6 to 11 of start-up: true when the copy was started. A silent run
// waits for the copy and takes its exit code into copyCode.
bool Relaunch(const char* programPath, bool silent, int* copyCode)
{
    STRING temp = Environment("TEMP");
    DYNARRAY files;
    int libraries = OSYS::ListFiles(InstallDir, "setup*.dll", &files, false);
    bool tempIsDirectory = temp.NotNull() && FILENAME(temp).IsDirectory();
    LogLine("RunUninstaller TEMP %s (%s), %d libraries\n", temp.NotNull() ? temp.Text() : "<not set>",
            tempIsDirectory ? "a folder" : "no folder", libraries);
    if (!CanRelaunch(temp, tempIsDirectory, libraries))
        return false;
    STRING folder = MakePrivateFolder(temp);
    if (folder.Length() == 0)
        return false;

    files.Insert(0, STRING(programPath));
    bool copied = true;
    for (int i = 0; i < files.Count(); ++i) {
        STRING target = FILENAME(folder, FILENAME(files.Item(i)).NamePart());
        if (!CopyFileA(files.Item(i), target, FALSE)) {
            LogLine("RunUninstaller copy %s failed: %s\n", files.Item(i).Text(), OSYS::GetErrorText(OSYS::LASTERROR).Text());
            copied = false;
        }
    }
    // The copy keeps the program's own file name, whatever it is.
    STRING copy = FILENAME(folder, FILENAME(programPath).NamePart());
    STRING arguments = CopyArguments(temp);
    LogLine("RunUninstaller starting %s %s\n", copy.Text(), arguments.Text());
    // The copy may be told to write the same log file, which stays locked
    // while this run has it open.
    if (copied)
        LogOption("/LOGITCLOSE");
    if (copied && silent && RunCopyAndWait(copy, arguments, folder, copyCode))
        return true;
    if (copied && !silent && OSYS::StartProgram(copy, arguments, folder, "", false))
        return true;
    RemovePrivateFolder(folder, false);
    return false;
}

void RunWizard(const STRING& title)
{
    auto* frame = new SETUPDIALOG(title, LanguageString(STR_CANCEL_QUESTION), -1);
    if (NewSetupHook)
        NewSetupHook(NEWSETUPHOOK_UNINSTALLSTART, 0, reinterpret_cast<intptr_t>(frame->hWnd), 0, 0,
                     reinterpret_cast<intptr_t>(KeyName.Text()));
    frame->StepCallback = NewSetupHook;
    int result = frame->RunSteps(UninstallSteps, LastUninstallStep);
    LogLine("RunUninstaller wizard result %d\n", result);
    if (NewSetupHook)
        NewSetupHook(NEWSETUPHOOK_UNINSTALLDONE, 0, 0, 0, 0, 0);
    delete frame;
    if (RestartNeeded())
        OfferRestart(title, ProductName);
}

// The copy's own folder, when it is one of ours below TEMP.
STRING OwnPrivateFolder(const char* programPath)
{
    STRING dir = LongPath(OSYS::GetPathDirectory(programPath));
    STRING temp = Environment("TEMP");
    return temp.NotNull() && IsPrivateFolder(dir, LongPath(temp)) ? dir : STRING();
}

} // namespace

namespace UNINSTALL {

bool Ask(HWND owner, const char* caption, const char* text, bool unattendedAnswer)
{
    if (Unattended) {
        LogLine("UNINSTALL::Ask unattended: %s for %.200s\n", unattendedAnswer ? "Yes" : "No", text);
        return unattendedAnswer;
    }
    return OSYS::MessageYesNo(owner, caption, text);
}

STRING ProductText(int id)
{
    STRING text = LanguageString(id);
    text.Replace("$PROGRAM", ProductName.Text());
    return text;
}

} // namespace UNINSTALL

namespace {

// The removal in the process that really removes: the copy, or a first run
// that could not relaunch itself. Holds the product's setup lock meanwhile.
int Remove(const STRING& title, bool silent, FIRSTRUN& first)
{
    SETUPLOCK lock;
    if (!lock.Acquire(KeyName))
        return AnotherSetupRuns(silent, ProductName);
    if (silent)
        return SilentRemove(first);
    RunWizard(title);
    return SETUPEXIT_OK;
}

int Uninstall(const char* programPath, bool silent, bool isCopy, FIRSTRUN& first)
{
    KeyName = GetArgValue("REMOVE", 0);
    ReadEntry();
    STRING title = WindowTitle(LanguageString(STR_TITLE), ProductName);
    if (KeyName.Length() == 0 || InstallDir.Length() == 0) {
        LogLine("RunUninstaller no uninstall entry for \"%s\"\n", KeyName.Text());
        if (silent)
            return SETUPEXIT_NOCONFIG;
        OSYS::MessageError(nullptr, "Torvo Uninstall", "Files missing or this software has already been uninstalled!");
        return SETUPEXIT_OK;
    }
    if (isCopy)
        return Remove(title, silent, first);

    if (!Ask(nullptr, title, ProductText(STR_ASK_REMOVE), UNATTENDED_REMOVE)) {
        LogLine("RunUninstaller not confirmed\n");
        return SETUPEXIT_OK;
    }
    int copyCode = SETUPEXIT_OK;
    if (Relaunch(programPath, silent, &copyCode)) {
        LogLine(silent ? "RunUninstaller the copy is done\n" : "RunUninstaller the copy runs on\n");
        return copyCode;
    }
    if (silent)
        LogLine("RunUninstaller cannot copy to TEMP: removing from here\n");
    else
        OSYS::MessageInfo(nullptr, "Uninst", "Cannot copy to temp.  Local uninstall.");
    return Remove(title, silent, first);
}

} // namespace

int RunUninstaller(const char* programPath)
{
    bool silent = SilentRun();
    Unattended = silent;
    bool isCopy = TestArg("FINAL");
    FIRSTRUN first;
    if (isCopy && silent)
        first.Open(GetArgValue("REPORT", 0));

    int code = Uninstall(programPath, silent, isCopy, first);
    if (isCopy) {
        first.Report(code);
        if (!first.DeleteDeferred(InstallDir) && code == SETUPEXIT_OK)
            code = SETUPEXIT_FILES;
        STRING own = OwnPrivateFolder(programPath);
        if (own.Length() > 0)
            RemovePrivateFolder(own, true);
    }
    if (!silent)
        return 0;
    LogLine("RunUninstaller silent run ends with exit code %d\n", code);
    return code;
}
