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
#include "elevation.h"
#include "install.h"
#include "installpages.h"
#include "inusehost.h"
#include "jobs.h"
#include "main.h"
#include "osys.h"
#include "messagebox.h"
#include "osysfile.h"
#include "privatefolder.h"
#include "startprogram.h"
#include "registration.h"
#include "registry.h"
#include "scope.h"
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
    INSTALLEDAT at = FindEntry(ScopeSwitch(), UninstallEntryExists(KeyName, SCOPE_MACHINE),
                               UninstallEntryExists(KeyName, SCOPE_USER));
    Scope = at == INSTALLED_USER ? SCOPE_USER : SCOPE_MACHINE;
    REGISTRY entry(KeyName, UninstallKeyBase, UninstallRoot(Scope), false);
    if (entry.hkApp) {
        InstallDir = entry.Read("UninstallPath");
        ProductName = ChooseProductName(entry.Read("AppName"), KeyName);
    }
    LogLine("RunUninstaller key %s (%s), folder %s, product %s\n", KeyName.Text(),
            Scope == SCOPE_USER ? "the current user's" : "the machine's", InstallDir.Text(), ProductName.Text());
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
// waits for the copy and takes its exit code into copyCode. planted names a
// file that somebody put into the new private folder before the copy.
bool Relaunch(const char* programPath, bool silent, int* copyCode, STRING* planted)
{
    STRING temp = Environment("TEMP");
    DYNARRAY libraries;
    int count = OSYS::ListFiles(InstallDir, "setup*.dll", &libraries, false);
    bool tempIsDirectory = temp.NotNull() && FILENAME(temp).IsDirectory();
    LogLine("RunUninstaller TEMP %s (%s), %d libraries\n", temp.NotNull() ? temp.Text() : "<not set>",
            tempIsDirectory ? "a folder" : "no folder", count);
    if (!CanRelaunch(temp, tempIsDirectory, count))
        return false;
    STRING folder = MakePrivateFolder(temp);
    if (folder.Length() == 0)
        return false;

    std::vector<STRING> files{STRING(programPath)};
    for (int i = 0; i < libraries.Count(); ++i)
        files.push_back(STRING(libraries.Item(i)));
    bool copied = CopyIntoPrivateFolder(files, folder, planted);
    // The copy keeps the program's own file name, whatever it is.
    STRING copy = FILENAME(folder, FILENAME(programPath).NamePart());
    STRING arguments = CopyArguments(temp);
    if (copied && silent && RunCopyAndWait(copy, arguments, folder, copyCode))
        return true;
    if (copied && !silent && StartCopy(copy, arguments, folder))
        return true;
    RemovePrivateFolder(folder, false);
    return false;
}

// The message of a removal in place; it names a file somebody planted in the
// private folder, since that is worth telling.
STRING CannotCopyText(const STRING& planted)
{
    if (planted.Length() == 0)
        return STRING("Cannot copy to temp.  Local uninstall.");
    return "Cannot copy to temp: " || planted || " was put there by another program.  Local uninstall.";
}

// SETUPEXIT_OK when the wizard ran to its end, SETUPEXIT_CANCELLED when the
// user cancelled it.
int RunWizard(const STRING& title)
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
    if (result != 1)
        return SETUPEXIT_CANCELLED;
    if (!RestartNeeded())
        return SETUPEXIT_OK;
    OfferRestart(title, ProductName);
    return SETUPEXIT_RESTART;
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
    return RunWizard(title);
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
    // A per-user entry is the user's to write: with administrator rights it
    // is followed only into the user's own profile.
    STRING profile = Scope == SCOPE_USER && IsElevated() ? OSYS::UserProfileFolder() : STRING();
    if (profile.NotNull() && !OSYS::IsBelowFolder(InstallDir, profile)) {
        LogLine("RunUninstaller the current user's entry names %s, outside the profile %s: not removed with "
                "administrator rights\n",
                InstallDir.Text(), profile.Text());
        if (silent)
            return SETUPEXIT_FILES;
        OSYS::MessageError(nullptr, "Torvo Uninstall",
                           "This installation lies outside your user profile and cannot be removed with "
                           "administrator rights.");
        return SETUPEXIT_OK;
    }
    if (isCopy)
        return Remove(title, silent, first);

    // A machine's entry needs administrator rights: the elevated run asks
    // and removes, this one hands on its exit code.
    int elevatedCode = SETUPEXIT_OK;
    if (PlanScope(SETUP::JOB_REMOVE, Scope, IsElevated(), TestArg("ELEVATED"), SCOPEFOLDERS(), nullptr).Elevate) {
        if (!RunElevated(nullptr, 0, &elevatedCode) && !silent && elevatedCode != SETUPEXIT_CANCELLED)
            OSYS::MessageError(nullptr, title, OSYS::GetErrorText(OSYS::LASTERROR));
        return elevatedCode;
    }

    if (!Ask(nullptr, title, ProductText(STR_ASK_REMOVE), UNATTENDED_REMOVE)) {
        LogLine("RunUninstaller not confirmed\n");
        return SETUPEXIT_CANCELLED;
    }
    int copyCode = SETUPEXIT_OK;
    STRING planted;
    if (Relaunch(programPath, silent, &copyCode, &planted)) {
        // The copy has appended its own lines; this run's last ones follow.
        if (silent)
            LogReopen();
        LogLine(silent ? "RunUninstaller the copy is done\n" : "RunUninstaller the copy runs on\n");
        return copyCode;
    }
    LogLine("RunUninstaller cannot copy to TEMP: removing from here\n");
    if (!silent)
        OSYS::MessageInfo(nullptr, "Uninst", CannotCopyText(planted));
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
        // The first run ends with the reported code, before the files it
        // keeps can go: what will stay of them is in the code already.
        if (!first.DeferredCanGo() && code == SETUPEXIT_OK)
            code = SETUPEXIT_FILES;
        first.Report(code);
        if (!first.DeleteDeferred(InstallDir) && code == SETUPEXIT_OK)
            code = SETUPEXIT_FILES;
        STRING own = OwnPrivateFolder(programPath);
        if (own.Length() > 0)
            RemovePrivateFolder(own, true);
    }
    if (!silent) {
        LogLine("RunUninstaller ends with exit code %d\n", InteractiveExitCode(code));
        return InteractiveExitCode(code);
    }
    LogLine("RunUninstaller silent run ends with exit code %d\n", code);
    return code;
}
