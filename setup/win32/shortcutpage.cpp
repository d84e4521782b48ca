// shortcutpage: step 5 of the installer. The user chooses where the program
// group goes (radios 221 for the user, 222 for all users, 223 none) and
// whether a desktop icon is made (check box 241); Next makes the shortcuts of
// StartmenuOpts and records them in the uninstall entry.
#include "installpages.h"

#include <io.h>
#include <objbase.h>

#include "install.h"
#include "osys.h"
#include "osysfile.h"
#include "registration.h"
#include "scope.h"
#include "shortcuts.h"
#include "torvo.h"

namespace {

enum { RADIO_USER = 221, RADIO_ALLUSERS = 222, RADIO_NONE = 223, CHECK_DESKTOP = 241 };

STRING FolderWithoutBackslash(unsigned kind)
{
    STRING folder = GetWin32SystemPath(kind);
    if (!folder.NotNull())
        return STRING("");
    folder.Trim('R', "\\");
    return folder;
}

bool IsChecked(DATADIALOG* page, int id) { return IsDlgButtonChecked(page->hWnd, id) == BST_CHECKED; }

// Preselects the program group and the desktop icon; false when there is no
// programs folder for all users (the choice is then disabled).
bool PreparePage(DATADIALOG* page, const DESKTOPOFFER& offer)
{
    bool sameVersion = InstallMode == "1";
    CONTROL group(page->hWnd, sameVersion ? RADIO_NONE : RADIO_USER);
    group.SetCheck(BST_CHECKED);
    SetFocus(group.hWnd);

    CONTROL desktop(page->hWnd, CHECK_DESKTOP);
    desktop.Show(offer.Offer != 0 ? SW_SHOW : SW_HIDE);
    desktop.SetCheck(offer.Offer >= 2 && !sameVersion ? BST_CHECKED : BST_UNCHECKED);

    // A per-user installation is the user's alone: no links for anyone else.
    if (Scope == SCOPE_USER) {
        LogLine("ShortcutPage installation for the current user: the user's program group only\n");
        EnableWindow(GetDlgItem(page->hWnd, RADIO_ALLUSERS), FALSE);
        return false;
    }
    STRING allUsers = FolderWithoutBackslash(SYSPATH_COMMONPROGRAMS);
    if (allUsers.Length() == 0 || _access(allUsers, 4) != 0) {
        LogLine("ShortcutPage no programs folder for all users (%s)\n", static_cast<const char*>(allUsers));
        EnableWindow(GetDlgItem(page->hWnd, RADIO_ALLUSERS), FALSE);
        return false;
    }
    return true;
}

STRING UninstallShortcut()
{
    if (TextNumber(ConfigDefault(SetupConfig, "StartmenuUninstall", "0")) == 0)
        return STRING();
    return UninstallShortcutEntry(LanguageString(2998), SetupConfig.Value("AppName"), SetupConfig.Value("IniKey"),
                                  Scope == SCOPE_USER ? ScopeSwitchWord(Scope) : nullptr);
}

// Makes the planned files; the names of those made, for the uninstall entry.
SHORTCUTLISTS MakeShortcuts(const std::vector<SHORTCUTFILE>& plan)
{
    SHORTCUTLISTS made;
    HRESULT com = CoInitialize(nullptr);
    for (const SHORTCUTFILE& file : plan)
        if (MakeShortcutFile(file))
            ListShortcut(made, file);
    if (SUCCEEDED(com))
        CoUninitialize();
    return made;
}

} // namespace

int ShortcutPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    bool allUsersPossible = PreparePage(page, DesktopOffer());

    int result = frame->Run();
    if (result != PAGE_NEXT)
        return result;

    bool startmenu = !IsChecked(page, RADIO_NONE);
    bool allUsers = allUsersPossible && IsChecked(page, RADIO_ALLUSERS) && !IsChecked(page, RADIO_USER);
    MakeProductShortcuts(startmenu, allUsers, IsChecked(page, CHECK_DESKTOP));
    return result;
}

DESKTOPOFFER DesktopOffer()
{
    return FindDesktopCandidate(SetupConfig.Value("StartmenuOpts"),
                                TextNumber(ConfigDefault(SetupConfig, "DesktopIcon", "1")));
}

void MakeProductShortcuts(bool startmenu, bool allUsers, bool wantDesktop)
{
    STRING options = SetupConfig.Value("StartmenuOpts");
    DESKTOPOFFER offer = DesktopOffer();
    STRING programs = FolderWithoutBackslash(allUsers && Scope != SCOPE_USER ? SYSPATH_COMMONPROGRAMS : SYSPATH_PROGRAMS);
    STRING group = OSYS::JoinPath(programs, SetupConfig.Value("StartmenuName"));
    // Without a program group there is no folder to open at the end or to
    // remove later.
    ProgramGroupDir = startmenu ? group : STRING("");
    LogLine("ShortcutPage group %s, desktop %d\n", static_cast<const char*>(group), wantDesktop ? 1 : 0);

    STRING uninstall;
    if (startmenu) {
        OSYS::MakeDirectories(group);
        uninstall = UninstallShortcut();
    }
    STRING entries = ShortcutEntries(startmenu, options, uninstall, wantDesktop ? offer.Entry : STRING());
    std::vector<SHORTCUTFILE> plan =
        PlanShortcutFiles(entries, startmenu, group, FolderWithoutBackslash(SYSPATH_DESKTOP), DestDir);
    SHORTCUTLISTS made = MakeShortcuts(plan);

    if (HasUninstallKey(SetupConfig))
        WriteShortcutValues(group, made.Startmenu, made.Desktop);
    else
        LogLine("ShortcutPage setup.cfg has no IniKey: no uninstall entry, the shortcuts are not recorded for removal\n");
}
