// Unattended installation (/SILENT) end to end: setup.exe runs from a setup
// folder with no window ever shown, and is checked from outside: exit code,
// files, the uninstall entry (reg.exe), the shortcuts, the trace log.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside.h"
#include "setupfolder.h"
#include "uidriver.h"
#include "zipwriter.h"

namespace ui = uidriver;
using e2e::KeyValues;

namespace {

enum { EXIT_OK = 0, EXIT_NOCONFIG = 2, EXIT_DESTINATION = 3, EXIT_FILES = 4, EXIT_BUSY = 5, EXIT_NOLANGUAGE = 99 };

std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

class SilentTest : public testing::Test {
protected:
    void SetUp() override
    {
        id = std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
        iniKey = "SilentTest" + id;
        group = "Torvo Silent " + id;
        dest = e2e::TempFolder("silent dest ");   // a blank in the path
        config = {{"AppName", "Tool"},
                  {"AppVersion", "2.1"},
                  {"IniKey", iniKey},
                  {"InstallPath", "*" + dest},
                  {"StartmenuName", group},
                  {"StartmenuOpts", "Tool " + id + ";*bin\\tool.exe|Read me " + id + ";readme.txt"},
                  {"DesktopIcon", "2"},
                  {"StartmenuUninstall", "1"},
                  {"UninstallIcon", "bin\\tool.exe"},
                  {"CopyToDest", "setup.exe|setupenglish.dll"}};
        ASSERT_TRUE(zipwriter::Write(folder.Path("setup.fil"), {{"bin/tool.exe", std::string(3000, 'T'), true},
                                                                 {"readme.txt", "Read me.\r\n"},
                                                                 {"tool.ini", "[Tool]\r\n"}}));
    }
    void TearDown() override
    {
        folder.process.reset();
        e2e::DeleteUninstallEntry(iniKey);
        e2e::RemoveTree(ShellFolder(CSIDL_PROGRAMS) + "\\" + group);
        DeleteFileA(DesktopLink().c_str());
        e2e::RemoveTree(dest);
        for (const std::string& other : others)
            e2e::RemoveTree(other);
    }

    std::string DesktopLink() const { return ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Tool " + id + ".lnk"; }

    // Runs setup.exe with the words (English, /NOASSERT /LOGIT) and waits for
    // its end, looking for windows of the process the whole time. Returns the
    // exit code, -1 when it did not end in time.
    long RunSilently(const std::string& words, bool writeConfig = true)
    {
        if (writeConfig)
            folder.WriteConfig(config);
        if (!folder.Start("/LANG:ENGL " + words)) {
            ADD_FAILURE() << ui::LastError();
            return -1;
        }
        ui::WindowQuery anyWindow;
        anyWindow.processId = folder.process->Id();
        DWORD code = 0;
        for (int waited = 0; waited < 60000; waited += 20) {
            for (HWND window : ui::TopWindows(anyWindow))
                ADD_FAILURE() << "a silent run showed " << ui::Describe(window);
            if (folder.process->Wait(&code, 20))
                return static_cast<long>(code);
        }
        return -1;
    }

    outside::REGVALUES Entry() const { return outside::RegQuery("HKLM\\" + e2e::UninstallKey(iniKey)); }
    std::string Log() const { return folder.TraceLog(); }

    e2e::SetupFolder folder;
    std::string id, iniKey, group, dest;
    std::vector<std::string> others;
    KeyValues config;
};

TEST_F(SilentTest, InstallsFilesEntryAndLinksWithoutAnyWindow)
{
    ASSERT_EQ(RunSilently("/SILENT"), EXIT_OK) << Log();

    EXPECT_EQ(e2e::ReadFile(dest + "\\readme.txt"), "Read me.\r\n");
    EXPECT_EQ(e2e::ReadFile(dest + "\\bin\\tool.exe"), std::string(3000, 'T'));
    EXPECT_TRUE(e2e::FileExists(dest + "\\setup.exe"));
    EXPECT_TRUE(e2e::FileExists(dest + "\\setupenglish.dll"));

    outside::REGVALUES entry = Entry();
    std::string remove = "\"" + dest + "\\Setup.exe\" -remove \"" + iniKey + "\"";
    EXPECT_EQ(entry["UninstallString"].data, remove);
    // No silent removal yet, so no command for one.
    EXPECT_EQ(entry.count("QuietUninstallString"), 0u);
    EXPECT_EQ(entry["UninstallPath"].data, dest);
    EXPECT_EQ(entry["UninstallFiles"].data, "|bin/tool.exe|readme.txt|tool.ini|setup.exe|setupenglish.dll");

    // The program group for the user, with the uninstall shortcut, and the
    // desktop icon that DesktopIcon 2 preselects.
    std::string groupDir = ShellFolder(CSIDL_PROGRAMS) + "\\" + group;
    outside::LINKINFO link = outside::ReadLink(groupDir + "\\Tool " + id + ".lnk");
    EXPECT_EQ(link.path, dest + "\\bin\\tool.exe") << link.report;
    EXPECT_TRUE(e2e::FileExists(groupDir + "\\Read me " + id + ".lnk"));
    EXPECT_TRUE(e2e::FileExists(groupDir + "\\Uninstall Tool.lnk"));
    link = outside::ReadLink(DesktopLink());
    EXPECT_EQ(link.path, dest + "\\bin\\tool.exe") << link.report;
    EXPECT_EQ(entry["UninstallStartmenu"].data, groupDir);
    EXPECT_EQ(folder.AssertLog(), "");
}

TEST_F(SilentTest, DirWithBlanksThenThePreviousInstallationWins)
{
    std::string chosen = e2e::TempFolder("silent chosen ") + "\\My Tool";
    others.push_back(chosen.substr(0, chosen.rfind('\\')));
    config.push_back({"DesktopIcon", "1"});
    ASSERT_EQ(RunSilently("/SILENT \"/DIR:" + chosen + "\\\""), EXIT_OK) << Log();
    EXPECT_TRUE(e2e::FileExists(chosen + "\\readme.txt"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_FALSE(e2e::FileExists(DesktopLink())) << "DesktopIcon 1 offers the icon without preselecting it";

    // Installed now: a second run updates that folder, whatever /DIR says.
    ASSERT_EQ(RunSilently("-SILENT -DIR \"" + dest + "\""), EXIT_OK) << Log();
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_EQ(Entry()["UninstallPath"].data, chosen);
    EXPECT_NE(Log().find("ignored: the product is installed in " + chosen), std::string::npos) << Log();
}

TEST_F(SilentTest, FileOnTheAskListIsKept)
{
    config.push_back({"AskOverwrite", "tool.ini;Tool settings"});
    e2e::SetupFolder::WriteFileAt(dest + "\\tool.ini", "user's own");
    ASSERT_EQ(RunSilently("/SILENT"), EXIT_OK) << Log();
    EXPECT_EQ(e2e::ReadFile(dest + "\\tool.ini"), "user's own");
    EXPECT_EQ(e2e::ReadFile(dest + "\\readme.txt"), "Read me.\r\n");
    EXPECT_NE(Log().find("unattended answer No, the user's file is kept"), std::string::npos) << Log();
}

TEST_F(SilentTest, FailuresEndWithTheirExitCodesAndNoWindow)
{
    // A destination that is not a full path.
    config.push_back({"InstallPath", "*relative\\folder"});
    EXPECT_EQ(RunSilently("/SILENT"), EXIT_DESTINATION) << Log();
    EXPECT_FALSE(e2e::FileExists(folder.Path("relative")));

    // No setup.cfg.
    DeleteFileA(folder.Path("setup.cfg").c_str());
    EXPECT_EQ(RunSilently("/SILENT", false), EXIT_NOCONFIG) << Log();

    // No language library.
    for (const char* library : {"setupenglish.dll", "setupgerman.dll", "setupfrench.dll", "setuphungarian.dll"})
        DeleteFileA(folder.Path(library).c_str());
    EXPECT_EQ(RunSilently("/SILENT"), EXIT_NOLANGUAGE);
}

TEST_F(SilentTest, MemberThatWillNotExtractGivesUpAndLeavesNothing)
{
    std::string deep = dest + "\\new\\deeper";
    config.push_back({"InstallPath", "*" + deep});
    ASSERT_TRUE(zipwriter::Write(folder.Path("setup.fil"), {{"readme.txt", "Read me.\r\n"},
                                                             {"bin/tool.exe", std::string(3000, 'T'), true, true}}));
    EXPECT_EQ(RunSilently("/SILENT"), EXIT_FILES) << Log();
    EXPECT_NE(Log().find("unattended answer No, the installation gives up"), std::string::npos) << Log();
    EXPECT_TRUE(Entry().empty());
    EXPECT_FALSE(e2e::FileExists(dest + "\\new")) << "the folders the installation made are gone again";
    EXPECT_FALSE(e2e::FileExists(ShellFolder(CSIDL_PROGRAMS) + "\\" + group));
}

TEST_F(SilentTest, OneSetupPerProductAtATime)
{
    // An interactive installer of the product waits on its first page...
    config.push_back({"NoFinalPopup", "1"});
    folder.WriteConfig(config);
    e2e::SetupFolder first;
    first.WriteConfig(config);
    ASSERT_TRUE(first.Start("/LANG:ENGL")) << ui::LastError();
    HWND frame = ui::WaitForWindow(first.Window("Tool Setup"), 15000);
    ASSERT_TRUE(frame) << ui::LastError();

    // ...so a silent one refuses with its exit code, and an interactive one
    // says so and ends.
    EXPECT_EQ(RunSilently("/SILENT", false), EXIT_BUSY) << Log();
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
    HWND box = ui::WaitForMessageBox(folder.Window("*"), 15000);
    ASSERT_TRUE(box) << ui::LastError();
    EXPECT_NE(ui::MessageBoxText(box).find("Setup of Tool is already running"), std::string::npos);
    ASSERT_TRUE(ui::AnswerMessageBox(box, "OK"));
    EXPECT_EQ(folder.WaitForExit(), 0);

    // Once the first one has gone, the product can be installed again.
    first.process->Kill();
    EXPECT_EQ(RunSilently("/SILENT", false), EXIT_OK) << Log();
}

} // namespace
