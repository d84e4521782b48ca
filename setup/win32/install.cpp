// install: the installer's main flow. Reads setup.cfg, tells the hooks, finds
// the default destination, runs the seven wizard steps and tidies up.
#include "install.h"

#include <windows.h>
#include <shellapi.h>

#include "app.h"
#include "appstate.h"
#include "installpages.h"
#include "inusehost.h"
#include "jobs.h"
#include "elevation.h"
#include "main.h"
#include "osys.h"
#include "osysfile.h"
#include "messagebox.h"
#include "registration.h"
#include "registry.h"
#include "scope.h"
#include "setuplock.h"
#include "silent.h"
#include "silentinstall.h"
#include "torvo.h"

namespace {

const SETUPSTEP InstallSteps[] = {
    {1, 2912, 2913, 2001, nullptr, WelcomePage, 0},
    {2, 2904, 2905, 2003, nullptr, LicencePage, 0},
    {3, 2902, 2903, 2002, nullptr, DestinationPage, 0},
    {4, 2906, 2907, 2004, nullptr, CopyPage, 0},
    {5, 2916, 2917, 2005, nullptr, ShortcutPage, 0},
    {6, 2914, 2915, 2006, nullptr, AdvertisePage, 0},
    {7, 2918, 2919, 2009, nullptr, FinishPage, 0},
    {0, 0, 0, 0, nullptr, nullptr, 0},
};
const int LastInstallStep = 7;

// UninstallPath of a previous installation, when it still names a folder.
// Read without creating the key: a first installation that does not finish
// leaves no entry behind.
STRING PreviousInstallation()
{
    STRING path = UninstallEntryValue("UninstallPath");
    // A relative path would be the setup folder's own subfolder.
    return path.NotNull() && DestinationProblem(path) == 0 && FILENAME(path).IsDirectory() ? path : STRING();
}

void CallStartHooks()
{
    if (SetupHook)
        SetupHook(SETUPHOOK_CONFIGREAD, nullptr);
    if (NewSetupHook)
        NewSetupHook(NEWSETUPHOOK_START, AppLanguage(), 0, 0, 0, reinterpret_cast<intptr_t>(&SetupConfig));
}

void CallEndHooks(int result)
{
    if (SetupHook && result == 1)
        SetupHook(SETUPHOOK_INSTALLED, DestDir);
    if (NewSetupHook)
        NewSetupHook(NEWSETUPHOOK_WIZARDDONE, result, 0, 0, 0, 0);
}

void FinalMessage()
{
    STRING& appName = SetupConfig.Value("AppName");
    if (ConfigNumber(SetupConfig, "NoFinalPopup") == 0) {
        STRING text = LanguageString(2994);
        text.Replace("$PROGRAM", appName);
        OSYS::MessageInfo(nullptr, LanguageString(2900) || " " || appName, text);
    }
    // Without a program group (no shortcuts were made) there is nothing to
    // show; an empty name would open some other folder.
    if (ProgramGroupDir.Length() == 0)
        return;
    INT_PTR rc = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", ProgramGroupDir, nullptr, ProgramGroupDir, SW_SHOW));
    LogLine("RunInstaller opening %s: %d\n", static_cast<const char*>(ProgramGroupDir), static_cast<int>(rc));
}

INSTALLEDAT InstalledAt(const char* iniKey)
{
    if (UninstallEntryExists(iniKey, SCOPE_MACHINE))
        return INSTALLED_MACHINE;
    return UninstallEntryExists(iniKey, SCOPE_USER) ? INSTALLED_USER : INSTALLED_NOWHERE;
}

// The scope of this installation (Scope) and its default destination. True
// when the installation needs administrator rights that this run lacks: it
// has then run elevated, and its exit code is in code.
bool ChooseInstallScope(bool silent, STRING* destination, int* code)
{
    SCOPEPOLICY policy = ScopePolicy(SetupConfig.Value("InstallScope"));
    INSTALLEDAT installed = InstalledAt(SetupConfig.Value("IniKey"));
    Scope = ChooseScope(policy, ScopeSwitch(), installed);
    bool elevated = IsElevated();
    SCOPEPLAN plan = PlanScope(SETUP::JOB_INSTALL, Scope, elevated, TestArg("ELEVATED"), ScopeFolders(),
                               SetupConfig.Value("InstallPath"));
    *destination = plan.Destination;
    static const char* const policies[] = {"machine", "user", "choice"};
    LogLine("RunInstaller scope %s (InstallScope %s, installed %d), elevated %d\n",
            Scope == SCOPE_USER ? "user" : "machine", policies[policy], static_cast<int>(installed), elevated ? 1 : 0);
    // With the choice left to the user, the destination page asks first.
    ScopeOffered = !silent && ScopeIsOffered(policy, installed);
    if (!plan.Elevate || ScopeOffered)
        return false;
    const char* words[] = {ScopeSwitchWord(Scope)};
    if (!RunElevated(words, 1, code) && !silent && *code != SETUPEXIT_CANCELLED)
        OSYS::MessageError(nullptr, LanguageString(2900), OSYS::GetErrorText(OSYS::LASTERROR));
    return true;
}

// The user chose all users on the destination page, which needs the rights
// this run lacks: the elevated run goes on from that page with that folder.
int HandOverToElevatedRun(SETUPLOCK& lock)
{
    lock.Release();
    STRING dir = "/DIR:" || DestDir;
    const char* words[] = {ScopeSwitchWord(SCOPE_MACHINE), dir};
    int code = SETUPEXIT_OK;
    if (!RunElevated(words, 2, &code) && code != SETUPEXIT_CANCELLED)
        OSYS::MessageError(nullptr, LanguageString(2900), OSYS::GetErrorText(OSYS::LASTERROR));
    return code;
}

// The wizard's work without its windows; the end hooks and the tidying up as
// after the wizard. Nothing is deleted below a destination that was refused.
int RunSilently()
{
    int code = SilentInstall();   // SETUPEXIT_RESTART when files wait for the restart
    CallEndHooks(code == SETUPEXIT_OK || code == SETUPEXIT_RESTART ? 1 : 0);
    if (IsFullPath(DestDir))
        DeleteListedFiles(DestDir, SetupConfig.Value("DeleteAfterExtract"));
    LogLine("RunInstaller silent run ends with exit code %d\n", code);
    return code;
}

} // namespace

int RunInstaller()
{
    bool silent = SilentRun();
    if (!SetupConfig.Load("setup.cfg")) {
        LogLine("RunInstaller setup.cfg not found in %s\n", static_cast<const char*>(OSYS::GetCurrentDir()));
        if (silent)
            return SETUPEXIT_NOCONFIG;
        OSYS::MessageError(nullptr, LanguageString(2900), "File SETUP.CFG not found.\r(Program already installed?)");
        return 0;
    }
    ConfigDefault(SetupConfig, "AppName", "");
    STRING destination;
    int elevatedCode = SETUPEXIT_OK;
    if (ChooseInstallScope(silent, &destination, &elevatedCode))
        return silent ? elevatedCode : 0;
    SETUPLOCK lock;
    if (!lock.Acquire(SetupConfig.Value("IniKey")))
        return AnotherSetupRuns(silent, SetupConfig.Value("AppName"));
    SETUP::UseProductHook(SetupConfig.Value("AppName"), SETUP::NewSetupHookQOR);
    CallStartHooks();
    ApplyLanguageKeys(SetupConfig, LanguageString(2980));
    // The language's variant may have replaced AppName.
    ProductTitle = MakeProductTitle(ConfigDefault(SetupConfig, "AppName", ""), SetupConfig.Value("AppVersion"));
    ConfigDefault(SetupConfig, "Advertise", "");

    RecoverUnfinishedCopy(silent);
    DestDir = ChooseDestination(PreviousInstallation(), DirArgument(), destination);
    LogLine("RunInstaller %s, destination %s\n", static_cast<const char*>(ProductTitle),
            static_cast<const char*>(DestDir));
    if (silent)
        return RunSilently();

    auto* frame = new SETUPDIALOG(LanguageString(2900), LanguageString(2987), -1);
    STRING title = frame->GetText();
    title.Replace("Torvo", SetupConfig.Value("AppName"));
    frame->SetText(title);

    frame->StepCallback = NewSetupHook;
    // An elevated run that the destination page started goes on from there:
    // the user has seen the pages before it.
    const SETUPSTEP* first = ScopeOffered && TestArg("ELEVATED") ? InstallSteps + 2 : InstallSteps;
    int result = frame->RunSteps(first, LastInstallStep);
    LogLine("RunInstaller wizard result %d, destination %s\n", result, static_cast<const char*>(DestDir));
    if (ElevateForMachine) {
        delete frame;
        return HandOverToElevatedRun(lock);
    }
    CallEndHooks(result);

    DeleteListedFiles(DestDir, SetupConfig.Value("DeleteAfterExtract"));
    frame->Show(SW_HIDE);
    if (result == 1) {
        ConfigDefault(SetupConfig, "NoFinalPopup", "0");
        FinalMessage();
        if (RestartNeeded())
            OfferRestart(title, SetupConfig.Value("AppName"));
    }
    delete frame;
    int code = result == 1 ? SETUPEXIT_OK : SETUPEXIT_CANCELLED;
    LogLine("RunInstaller ends with exit code %d\n", code);
    return code;
}
