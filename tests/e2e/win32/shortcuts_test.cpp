// Whole installations end to end: setup.exe driven through every page, then
// checked from outside. The uninstall entry is read by reg.exe, the shell
// links by lnkinfo on the Linux side, the Internet shortcuts as the INI files
// they are.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside.h"
#include "setupfolder.h"
#include "uidriver.h"
#include "wizard.h"
#include "zipwriter.h"

namespace ui = uidriver;
using e2e::KeyValues;
using outside::LINKINFO;
using outside::REGENTRY;

namespace {

enum { WELCOME = 2001, LICENCE = 2003, SHORTCUTS = 2005, FINISH = 2009 };
enum { BACK = 10780, NEXT = 10781, CANCEL = 2 };
enum { RADIO_USER = 221, RADIO_ALLUSERS = 222, RADIO_NONE = 223, CHECK_DESKTOP = 241 };

const char* const Title = "Tool Setup";
const char* const ShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// Wine hands every new shell link to its menu builder, which copies it into
// the Linux desktop's menus and onto its desktop. A DLL override with an
// empty load order, in the prefix's registry, keeps the builder from running
// (the environment's WINEDLLOVERRIDES does not reach setup.exe's children).
void KeepLinksOutOfTheLinuxMenus()
{
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "winemenubuilder.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegCloseKey(key);
}

REGENTRY Sz(const std::string& text) { return REGENTRY{"REG_SZ", text}; }
REGENTRY Dword(unsigned long number)
{
    char text[16];
    snprintf(text, sizeof text, "0x%lx", number);
    return REGENTRY{"REG_DWORD", text};
}

class ShortcutTest : public testing::Test {
protected:
    void SetUp() override
    {
        KeepLinksOutOfTheLinuxMenus();
        id = std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
        iniKey = "LinksTest" + id;
        group = "Torvo Links " + id;
        dest = e2e::TempFolder("links_dest_");
        userPrograms = ShellFolder(CSIDL_PROGRAMS);
        commonPrograms = ShellFolder(CSIDL_COMMON_PROGRAMS);
        // Wine's desktop is the Linux home folder, shared by every prefix:
        // each test gets a desktop of its own.
        desktop = e2e::TempFolder("links_desktop_");
        OverrideShellFolder(HKEY_CURRENT_USER, "Desktop", desktop);
        base = {{"AppName", "Tool"},
                {"AppVersion", "2.1"},
                {"IniKey", iniKey},
                {"InstallPath", "*" + dest},
                {"NoFinalPopup", "1"},
                {"StartmenuName", group},
                {"UninstallIcon", "bin\\tool.exe"},
                {"ProtectedFiles", "tool.ini"},
                {"CopyToDest", "setup.exe|setupenglish.dll"}};
        ASSERT_TRUE(zipwriter::Write(folder.Path("setup.fil"), {{"bin/tool.exe", std::string(3000, 'T'), true},
                                                                 {"readme.txt", "Read me.\r\n"},
                                                                 {"tool.ini", "[Tool]\r\n"}}));
    }
    void TearDown() override
    {
        e2e::DeleteUninstallEntry(iniKey);
        RestoreShellFolders();
        folder.process.reset();
        CloseGroupWindows();
        RemoveGroup(userPrograms + "\\" + group);
        RemoveGroup(commonPrograms + "\\" + group);
        e2e::RemoveTree(desktop);
        e2e::RemoveTree(dest);
        if (started) {
            EXPECT_EQ(folder.AssertLog(), "") << "failed checks in setup.exe";
        }
    }

    // Writes setup.cfg (the base keys, changed or extended by more), starts
    // setup.exe in English and waits for the wizard.
    void Start(const KeyValues& more, const std::vector<std::string>& without = {})
    {
        KeyValues keys;
        for (const auto& kv : base) {
            bool dropped = false;
            for (const std::string& name : without) dropped = dropped || name == kv.first;
            if (!dropped) keys.push_back(kv);
        }
        folder.WriteConfig(e2e::Merged(keys, more));
        ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
        started = true;
        frame = ui::WaitForWindow(folder.Window(Title), 15000);
        ASSERT_TRUE(frame) << ui::LastError();
    }

    HWND Item(int id) { return ui::Control(frame, id); }
    int Check(int id) { return ui::CheckState(Item(id)); }

    // Presses Next on every page (ticking the licence) until the page with
    // the marker control runs.
    bool GoOnUntil(int marker)
    {
        HWND pressed = nullptr;
        for (int i = 0; i < 300; ++i) {
            HWND control = Item(marker);
            if (control && IsWindowVisible(control)) {
                DWORD_PTR unused = 0;
                SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &unused);
                return true;
            }
            HWND page = FindWindowExA(frame, nullptr, "#32770", nullptr);
            HWND licence = Item(LICENCE);
            if (licence && IsWindowVisible(licence) && ui::CheckState(Item(241)) != BST_CHECKED)
                ui::SetCheck(Item(241), true);
            HWND next = Item(NEXT);
            // A page is pressed on only once it shows: between its creation
            // and its showing it may be the marker's page, not yet visible.
            if (page && IsWindowVisible(page) && page != pressed && ui::IsEnabled(next) && ui::IsVisible(next) &&
                ui::Click(next))
                pressed = page;
            Sleep(100);
        }
        ADD_FAILURE() << "no page with control " << marker;
        return false;
    }

    // From the shortcut page on to the end of the wizard.
    void FinishFromShortcutPage()
    {
        ApplyShellFolders();
        ASSERT_TRUE(ui::Click(Item(NEXT))) << ui::LastError();
        ASSERT_TRUE(GoOnUntil(FINISH));
        ASSERT_TRUE(ui::Click(Item(CANCEL))) << ui::LastError();
        EXPECT_EQ(folder.WaitForExit(30000), 0);
    }

    outside::REGVALUES Entry() { return outside::RegQuery("HKLM\\" + e2e::UninstallKey(iniKey)); }
    std::string GroupFolder() { return userPrograms + "\\" + group; }

    // A shell link as lnkinfo reads it, compared field by field.
    void ExpectLink(const std::string& file, const std::string& target, const std::string& arguments,
                    const std::string& icon, int iconIndex)
    {
        SCOPED_TRACE(file);
        ASSERT_TRUE(e2e::FileExists(file));
        LINKINFO link = outside::ReadLink(file);
        ASSERT_TRUE(link.read) << link.report;
        std::string name = file.substr(file.rfind('\\') + 1);
        EXPECT_EQ(link.description, name.substr(0, name.size() - 4)) << link.report;
        EXPECT_EQ(link.path, target) << link.report;
        EXPECT_EQ(link.arguments, arguments) << link.report;
        EXPECT_EQ(link.workingDir, dest) << link.report;
        EXPECT_EQ(link.iconLocation, icon) << link.report;
        if (!icon.empty()) {
            EXPECT_EQ(link.iconIndex, iconIndex) << link.report;
        }
    }

    // Points a folder of the installer's Shell Folders at another path for
    // this test; TearDown puts it back.
    // Wine's shell writes the real paths back whenever it looks a folder up
    // (its desktop process does so when it starts), so the overrides are set
    // again just before the shortcut page reads them.
    void OverrideShellFolder(HKEY root, const char* name, const std::string& path)
    {
        char old[MAX_PATH] = "";
        DWORD size = sizeof old;
        RegGetValueA(root, ShellFolders, name, RRF_RT_REG_SZ, nullptr, old, &size);
        overrides.push_back({root, name, old, path});
        SetShellFolder(overrides.back().root, name, path);
    }
    static void SetShellFolder(HKEY root, const std::string& name, const std::string& path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, ShellFolders, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>(path.size() + 1));
        RegCloseKey(key);
    }
    void ApplyShellFolders()
    {
        for (const OVERRIDE& o : overrides)
            SetShellFolder(o.root, o.name, o.path);
    }
    void RestoreShellFolders()
    {
        for (auto it = overrides.rbegin(); it != overrides.rend(); ++it)
            SetShellFolder(it->root, it->name, it->old);
        overrides.clear();
    }

    // A closing shell window may hold the folder a moment longer.
    static void RemoveGroup(const std::string& path)
    {
        for (int i = 0; i < 30 && e2e::FileExists(path); ++i) {
            e2e::RemoveTree(path);
            if (e2e::FileExists(path)) Sleep(100);
        }
    }

    // At the end the installer opens the program group in the shell; that
    // window would keep the folder (and Wine's explorer) alive.
    void CloseGroupWindows()
    {
        if (!e2e::FileExists(userPrograms + "\\" + group) && !e2e::FileExists(commonPrograms + "\\" + group))
            return;
        ui::WindowQuery query = ui::WindowQuery::Title("*" + group + "*");
        query.visibleOnly = false;
        ui::WaitForWindow(query, 5000);
        for (HWND window : ui::TopWindows(query))
            PostMessageA(window, WM_CLOSE, 0, 0);
        ui::WaitForWindowGone(query, 5000);
    }

    e2e::SetupFolder folder;
    std::string id, iniKey, group, dest, userPrograms, commonPrograms, desktop;
    KeyValues base;
    HWND frame = nullptr;
    bool started = false;
    struct OVERRIDE {
        HKEY root;
        std::string name, old, path;
    };
    std::vector<OVERRIDE> overrides;
};

TEST_F(ShortcutTest, WholeInstallationRegistersTheProductAndMakesEveryShortcut)
{
    Start({{"StartmenuOpts", "Tool;*bin\\tool.exe;-x;bin\\tool.exe:2|Home;https://www.example.test/tool|Read Me;readme.txt"},
           {"StartmenuUninstall", "1"},
           {"DesktopIcon", "2"},
           {"UninstallEmail", "support@example.test;Tool support"}});
    ASSERT_TRUE(GoOnUntil(SHORTCUTS));
    EXPECT_EQ(Check(RADIO_USER), BST_CHECKED);
    EXPECT_EQ(Check(RADIO_ALLUSERS), BST_UNCHECKED);
    EXPECT_EQ(Check(RADIO_NONE), BST_UNCHECKED);
    EXPECT_TRUE(ui::IsEnabled(Item(RADIO_ALLUSERS)));
    EXPECT_TRUE(ui::IsVisible(Item(CHECK_DESKTOP)));
    EXPECT_EQ(Check(CHECK_DESKTOP), BST_CHECKED);
    EXPECT_FALSE(ui::IsEnabled(Item(BACK)));   // the files are copied: no way back
    FinishFromShortcutPage();

    // The files.
    EXPECT_EQ(e2e::ReadFile(dest + "\\bin\\tool.exe"), std::string(3000, 'T'));
    EXPECT_TRUE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_TRUE(e2e::FileExists(dest + "\\setup.exe"));

    // The program group and the desktop.
    std::string tool = dest + "\\bin\\tool.exe";
    ExpectLink(GroupFolder() + "\\Tool.LNK", tool, "-x", tool, 2);
    ExpectLink(GroupFolder() + "\\Read Me.LNK", dest + "\\readme.txt", "", "", 0);
    ExpectLink(GroupFolder() + "\\Uninstall Tool.LNK", dest + "\\setup.exe", "-remove " + iniKey,
               dest + "\\setup.exe", 1);
    // The icon it asks for is there: the uninstall icon, the program's second.
    HICON icon = nullptr;
    EXPECT_EQ(ExtractIconExA((dest + "\\setup.exe").c_str(), 1, &icon, nullptr, 1), 1u);
    if (icon)
        DestroyIcon(icon);
    EXPECT_EQ(outside::UrlOf(GroupFolder() + "\\Home.URL"), "https://www.example.test/tool");
    ExpectLink(desktop + "\\Tool.LNK", tool, "-x", tool, 2);

    // Every value of the uninstall entry.
    unsigned long kib = (3000 + 10 + 8 + e2e::ReadFile(dest + "\\setup.exe").size() +
                         e2e::ReadFile(dest + "\\setupenglish.dll").size() + 1023) / 1024;
    outside::REGVALUES expected = {
        {"DisplayName", Sz(group)},
        {"DisplayVersion", Sz("2.1")},
        {"DisplayIcon", Sz(dest + "\\bin\\tool.exe")},
        {"Publisher", Sz("Torvo Software")},
        {"URLInfoAbout", Sz(TORVO_URL_INFO_ABOUT)},
        {"AppName", Sz("Tool")},
        {"Version", Sz("2.1")},
        {"UninstallString", Sz("\"" + dest + "\\Setup.exe\" -remove \"" + iniKey + "\"")},
        {"UninstallFiles", Sz("|bin/tool.exe|readme.txt|tool.ini|setup.exe|setupenglish.dll")},
        {"UninstallPath", Sz(dest)},
        {"UninstallProtect", Sz("tool.ini")},
        {"UninstallEmail", Sz("support@example.test;Tool support")},
        {"InstallLocation", Sz(dest)},
        {"QuietUninstallString", Sz("\"" + dest + "\\Setup.exe\" -remove \"" + iniKey + "\" /SILENT")},
        {"EstimatedSize", Dword(kib)},
        {"NoModify", Dword(1)},
        {"NoRepair", Dword(1)},
        {"UninstallStartmenu", Sz(GroupFolder())},
        {"UninstallStartmenuFiles", Sz("Tool|Home|Read Me|Uninstall Tool")},
        {"UninstallDesktopFiles", Sz("Tool")},
    };
    outside::REGVALUES entry = Entry();
    for (const auto& value : expected) {
        ASSERT_TRUE(entry.count(value.first)) << value.first;
        EXPECT_EQ(entry[value.first].type, value.second.type) << value.first;
        EXPECT_EQ(entry[value.first].data, value.second.data) << value.first;
    }
    EXPECT_EQ(entry.size(), expected.size());
}

TEST_F(ShortcutTest, DesktopIconZeroHidesTheChoiceAndMakesNoDesktopLink)
{
    Start({{"StartmenuOpts", "Tool;*bin\\tool.exe;-x;bin\\tool.exe:2"}, {"DesktopIcon", "0"}});
    ASSERT_TRUE(GoOnUntil(SHORTCUTS));
    EXPECT_FALSE(ui::IsVisible(Item(CHECK_DESKTOP)));
    EXPECT_EQ(Check(CHECK_DESKTOP), BST_UNCHECKED);
    FinishFromShortcutPage();
    EXPECT_TRUE(e2e::FileExists(GroupFolder() + "\\Tool.LNK"));
    EXPECT_FALSE(e2e::FileExists(desktop + "\\Tool.LNK"));
    outside::REGVALUES entry = Entry();
    EXPECT_EQ(entry["UninstallStartmenuFiles"], Sz("Tool"));
    EXPECT_EQ(entry.count("UninstallDesktopFiles"), 0u);
}

TEST_F(ShortcutTest, NoProgramGroupStillMakesTheCheckedDesktopIcon)
{
    // Offered but not preselected: the user ticks it. A "#" entry belongs to
    // the program group's set and is not made without one.
    Start({{"StartmenuOpts", "Tool;*bin\\tool.exe;-x;bin\\tool.exe:2|Doc;#readme.txt"}, {"DesktopIcon", "1"},
           {"StartmenuUninstall", "1"}});
    ASSERT_TRUE(GoOnUntil(SHORTCUTS));
    EXPECT_EQ(Check(CHECK_DESKTOP), BST_UNCHECKED);
    ASSERT_TRUE(ui::SetCheck(Item(RADIO_NONE), true)) << ui::LastError();
    ASSERT_TRUE(ui::SetCheck(Item(CHECK_DESKTOP), true)) << ui::LastError();
    FinishFromShortcutPage();

    EXPECT_FALSE(e2e::FileExists(GroupFolder()));
    EXPECT_FALSE(e2e::FileExists(desktop + "\\Doc.LNK"));
    std::string tool = dest + "\\bin\\tool.exe";
    ExpectLink(desktop + "\\Tool.LNK", tool, "-x", tool, 2);
    outside::REGVALUES entry = Entry();
    EXPECT_EQ(entry["UninstallDesktopFiles"], Sz("Tool"));
    EXPECT_EQ(entry.count("UninstallStartmenu"), 0u);
    EXPECT_EQ(entry.count("UninstallStartmenuFiles"), 0u);
    EXPECT_EQ(entry["UninstallPath"], Sz(dest));   // the copy step's values are there
}

TEST_F(ShortcutTest, ProgramGroupForAllUsersAndDesktopEntries)
{
    Start({{"StartmenuOpts", "Tool;bin\\tool.exe|Doc;#readme.txt;;bin\\tool.exe"}});
    ASSERT_TRUE(GoOnUntil(SHORTCUTS));
    EXPECT_FALSE(ui::IsVisible(Item(CHECK_DESKTOP)));   // nothing marked "*"
    ASSERT_TRUE(ui::SetCheck(Item(RADIO_ALLUSERS), true)) << ui::LastError();
    FinishFromShortcutPage();

    std::string allUsersGroup = commonPrograms + "\\" + group;
    ExpectLink(allUsersGroup + "\\Tool.LNK", dest + "\\bin\\tool.exe", "", "", 0);
    ExpectLink(desktop + "\\Doc.LNK", dest + "\\readme.txt", "", dest + "\\bin\\tool.exe", 0);
    EXPECT_FALSE(e2e::FileExists(GroupFolder()));
    outside::REGVALUES entry = Entry();
    EXPECT_EQ(entry["UninstallStartmenu"], Sz(allUsersGroup));
    EXPECT_EQ(entry["UninstallStartmenuFiles"], Sz("Tool"));
    EXPECT_EQ(entry["UninstallDesktopFiles"], Sz("Doc"));
}

TEST_F(ShortcutTest, WithoutAnAllUsersFolderTheGroupIsTheUsersOwn)
{
    OverrideShellFolder(HKEY_LOCAL_MACHINE, "Common Programs", dest + "\\no such folder");
    Start({{"StartmenuOpts", "Tool;bin\\tool.exe"}});
    ASSERT_TRUE(GoOnUntil(SHORTCUTS));
    EXPECT_FALSE(ui::IsEnabled(Item(RADIO_ALLUSERS)));
    EXPECT_TRUE(ui::IsEnabled(Item(RADIO_USER)));
    FinishFromShortcutPage();
    EXPECT_TRUE(e2e::FileExists(GroupFolder() + "\\Tool.LNK"));
    EXPECT_EQ(Entry()["UninstallStartmenu"], Sz(GroupFolder()));
}

TEST_F(ShortcutTest, SameVersionAgainPreselectsNoGroupAndNoDesktopIcon)
{
    // An earlier installation of this version; its shortcut values stay
    // when this run makes none.
    e2e::WriteUninstallEntry(iniKey, {{"UninstallPath", dest},
                                      {"DisplayVersion", "2.1"},
                                      {"UninstallStartmenu", "earlier group"},
                                      {"UninstallStartmenuFiles", "Earlier"}});
    Start({{"StartmenuOpts", "Tool;*bin\\tool.exe"}, {"DesktopIcon", "2"}});
    ASSERT_TRUE(GoOnUntil(SHORTCUTS));
    EXPECT_EQ(Check(RADIO_NONE), BST_CHECKED);
    EXPECT_EQ(Check(RADIO_USER), BST_UNCHECKED);
    EXPECT_TRUE(ui::IsVisible(Item(CHECK_DESKTOP)));
    EXPECT_EQ(Check(CHECK_DESKTOP), BST_UNCHECKED);
    FinishFromShortcutPage();

    EXPECT_FALSE(e2e::FileExists(GroupFolder()));
    EXPECT_FALSE(e2e::FileExists(desktop + "\\Tool.LNK"));
    outside::REGVALUES entry = Entry();
    EXPECT_EQ(entry["UninstallStartmenu"], Sz("earlier group"));
    EXPECT_EQ(entry["UninstallStartmenuFiles"], Sz("Earlier"));
    EXPECT_EQ(entry.count("UninstallDesktopFiles"), 0u);
    EXPECT_EQ(entry["DisplayVersion"], Sz("2.1"));
}

// A double click on Next on the page before the last: the finish page shows
// and waits for the user; the second press never runs the wizard past it.
TEST_F(ShortcutTest, DoubleClickOnNextBeforeTheLastPageShowsTheFinishPage)
{
    Start({{"StartmenuOpts", "Tool;*bin\\tool.exe"}});
    ASSERT_TRUE(GoOnUntil(SHORTCUTS));
    ApplyShellFolders();
    // Both presses are queued before the wizard takes the first.
    ASSERT_TRUE(SendNotifyMessageA(Item(NEXT), BM_CLICK, 0, 0));
    ASSERT_TRUE(SendNotifyMessageA(Item(NEXT), BM_CLICK, 0, 0));
    HWND finish = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (finish = Item(FINISH)) && IsWindowVisible(finish); }, "the finish page", 20000))
        << ui::LastError();
    Sleep(500);
    EXPECT_TRUE(IsWindow(finish) && IsWindowVisible(finish)) << "the finish page went by itself";
    ASSERT_TRUE(ui::Click(Item(CANCEL))) << ui::LastError();
    EXPECT_EQ(folder.WaitForExit(30000), 0);
}

TEST_F(ShortcutTest, WithoutIniKeyShortcutsButNoUninstallEntry)
{
    std::string uninstallBase = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    outside::REGVALUES before = outside::RegQuery(uninstallBase);
    Start({{"StartmenuOpts", "Tool;bin\\tool.exe"}}, {"IniKey"});
    ASSERT_TRUE(GoOnUntil(SHORTCUTS));
    FinishFromShortcutPage();
    EXPECT_TRUE(e2e::FileExists(GroupFolder() + "\\Tool.LNK"));
    EXPECT_TRUE(e2e::FileExists(dest + "\\bin\\tool.exe"));
    // Nothing written into the base key itself.
    EXPECT_EQ(outside::RegQuery(uninstallBase), before);
    std::string log = folder.TraceLog();
    EXPECT_NE(log.find("setup.cfg has no IniKey: no uninstall entry"), std::string::npos) << log;
}

} // namespace
