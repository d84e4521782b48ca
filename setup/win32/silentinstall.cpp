// silentinstall: the installer without any window (/SILENT), or with only a
// progress window (/PASSIVE). It takes what the wizard would have
// preselected: the destination chosen by the main flow, the install mode of an
// installed version, the program group for the current user and the desktop
// icon when DesktopIcon preselects it. The licence is not
// shown: accepting it is the deployer's act. Questions get their unattended
// answers, each one logged.
#include "silentinstall.h"

#include <windows.h>

#include "copyfiles.h"
#include "install.h"
#include "installpages.h"
#include "inusehost.h"
#include "main.h"
#include "osys.h"
#include "osysfile.h"
#include "progresswindow.h"
#include "registration.h"
#include "setupdialog.h"
#include "silent.h"
#include "torvo.h"

namespace {

// The copy step with nobody to ask and nothing to show.
class SILENTCOPYHOST : public COPYHOST {
public:
    // progress: the passive run's window, null for a silent run.
    explicit SILENTCOPYHOST(PROGRESSWINDOW* progress) : progress(progress) {}

    STRING Text(int id) override { return LanguageString(id); }
    bool AskYesNo(const STRING& /*caption*/, const STRING& question) override
    {
        LogLine("SilentInstall question \"%s\": unattended answer No, the user's file is kept\n",
                static_cast<const char*>(question));
        return false;
    }
    bool AskRetry(const STRING& /*caption*/, const STRING& question) override
    {
        LogLine("SilentInstall question \"%s\": unattended answer No, the installation gives up\n",
                static_cast<const char*>(question));
        return false;
    }
    void SetStatus(const STRING& text) override
    {
        if (progress)
            progress->SetStatus(text);
    }
    void SetProgress(int percent) override
    {
        if (progress)
            progress->SetProgress(percent);
    }
    void RegisterInstallation(const COPYJOB& job, const STRING& installedFiles, unsigned long installedKiB) override
    {
        WriteUninstallEntry(*job.Config, job.DestDir, installedFiles, installedKiB);
    }
    void RegisterRestartFiles(const COPYJOB& job, const STRING& waiting) override
    {
        WriteRestartFiles(*job.Config, waiting);
    }
    void Completed(bool /*goOn*/) override {}
    void Aborted() override {}
    void Tell(const STRING& /*caption*/, const STRING& text) override
    {
        LogLine("SilentInstall %s\n", static_cast<const char*>(text));
    }
    intptr_t FrameWindow() override { return 0; }
    intptr_t ProgressWindow() override { return 0; }

    bool ReadEntry(const std::string& key, JOURNALVALUES& values) override { return entries.ReadEntry(key, values); }
    bool RemoveEntry(const std::string& key) override { return entries.RemoveEntry(key); }
    bool RestoreEntry(const std::string& key, const JOURNALVALUES& values) override
    {
        return entries.RestoreEntry(key, values);
    }

    SYSTEMFILESINUSE FilesInUse;

private:
    PROGRESSWINDOW* progress;
    UNINSTALLENTRIES entries;
};

// The wizard's page events, without windows: 4 before and 5 after each step.
void StepEvent(int event, int step, int result)
{
    if (NewSetupHook)
        NewSetupHook(event, step, 0, 0, 0, result);
}

bool FolderWritable(const char* folder)
{
    char probe[MAX_PATH + 16];
    if (GetTempFileNameA(folder, "set", 0, probe) == 0)
        return false;
    DeleteFileA(probe);
    return true;
}

// The destination, or the nearest folder above it that exists.
STRING ExistingFolder(STRING path)
{
    while (!FILENAME(path).IsDirectory()) {
        STRING parent = OSYS::GetPathDirectory(path);
        if (parent.Length() == 0 || parent.Length() >= path.Length())
            break;
        path = parent;
    }
    return path;
}

int CheckDestination()
{
    if (!IsFullPath(DestDir)) {
        LogLine("SilentInstall destination \"%s\" refused: not a full path\n", static_cast<const char*>(DestDir));
        return SETUPEXIT_DESTINATION;
    }
    // The copy step makes a missing destination itself, so that its journal
    // can take the folders away again when the copy does not finish; here
    // only the folder it will make them in must take files.
    STRING existing = ExistingFolder(DestDir);
    if (!FolderWritable(existing)) {
        LogLine("SilentInstall destination %s cannot be written in %s: %s\n", static_cast<const char*>(DestDir),
                static_cast<const char*>(existing), static_cast<const char*>(OSYS::GetErrorText(OSYS::LASTERROR)));
        return SETUPEXIT_DESTINATION;
    }
    return SETUPEXIT_OK;
}

int CopyStep(PROGRESSWINDOW* progress)
{
    SILENTCOPYHOST host(progress);
    COPYJOB job;
    job.Config = &SetupConfig;
    job.SourceDir = "";
    job.DestDir = DestDir;
    job.InstallMode = InstallMode;
    job.PointerDir = RollbackPointerFolder();
    job.InUse = &host.FilesInUse;
    job.Restart = &host.FilesInUse;
    job.InUseOptions = InUseOptions();
    job.InUseOptions.Silent = true;
    return CopyProductFiles(host, job) ? SETUPEXIT_OK : SETUPEXIT_FILES;
}

void ShortcutStep()
{
    // The page preselects the user's program group, none for the same
    // version, and the offered desktop icon when DesktopIcon is 2 or more.
    bool sameVersion = InstallMode == "1";
    bool desktop = DesktopOffer().Offer >= 2 && !sameVersion;
    LogLine("SilentInstall program group %s, desktop icon %s\n", sameVersion ? "none" : "for the user",
            desktop ? "yes" : "no");
    MakeProductShortcuts(!sameVersion, false, desktop);
}

} // namespace

int SilentInstall()
{
    ChooseInstallModeFromEntry();
    LogLine("SilentInstall %s into %s, mode %s%s\n", static_cast<const char*>(ProductTitle),
            static_cast<const char*>(DestDir), static_cast<const char*>(InstallMode),
            PassiveRun() ? ", progress shown" : "");
    // The wizard's own title, so that a passive run looks like the product's.
    PROGRESSWINDOW window;
    PROGRESSWINDOW* progress = nullptr;
    if (PassiveRun()) {
        STRING title = LanguageString(2900);
        title.Replace("Torvo", SetupConfig.Value("AppName"));
        if (window.Open(title, LanguageString(COPY_STRING_COPYING)))
            progress = &window;
    }

    // Welcome, licence and destination: the choices above.
    for (int step = 1; step <= 3; ++step)
        StepEvent(NEWSETUPHOOK_BEFOREPAGE, step, 0), StepEvent(NEWSETUPHOOK_AFTERPAGE, step, PAGE_NEXT);
    int code = CheckDestination();
    if (code != SETUPEXIT_OK)
        return code;

    StepEvent(NEWSETUPHOOK_BEFOREPAGE, 4, 0);
    code = CopyStep(progress);
    StepEvent(NEWSETUPHOOK_AFTERPAGE, 4, code == SETUPEXIT_OK ? PAGE_NEXT : PAGE_CANCEL);
    if (code != SETUPEXIT_OK)
        return code;

    StepEvent(NEWSETUPHOOK_BEFOREPAGE, 5, 0);
    ShortcutStep();
    StepEvent(NEWSETUPHOOK_AFTERPAGE, 5, PAGE_NEXT);
    // The advertisement and finish pages have nothing to decide.
    for (int step = 6; step <= 7; ++step)
        StepEvent(NEWSETUPHOOK_BEFOREPAGE, step, 0), StepEvent(NEWSETUPHOOK_AFTERPAGE, step, PAGE_NEXT);
    LogLine("SilentInstall done\n");
    // Never restarts by itself: the deployment tool decides when.
    return EndingWithRestart(RestartNeeded(), true, true, SETUPEXIT_OK).ExitCode;
}
