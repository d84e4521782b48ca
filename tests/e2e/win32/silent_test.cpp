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
using e2e::ProgramName;

namespace {

enum { EXIT_OK = 0, EXIT_NOCONFIG = 2, EXIT_DESTINATION = 3, EXIT_FILES = 4, EXIT_BUSY = 1618, EXIT_NOLANGUAGE = 99 };

std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Visible top-level windows of any setup.exe but the one of process other:
// the first run and the copy it starts from TEMP alike.
void ExpectNoSetupWindow(DWORD other)
{
    for (HWND window : uidriver::TopWindows(uidriver::WindowQuery())) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid != other && ProgramName(pid) == "setup.exe")
            ADD_FAILURE() << "a silent run showed " << uidriver::Describe(window);
    }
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

    // Runs a command line as it stands (from the setup folder) and waits for
    // its end, watching every setup.exe (but process other) for windows the
    // whole time.
    long RunCommand(const std::string& commandLine, DWORD other = 0)
    {
        ui::Process process;
        if (!process.Start(commandLine, folder.Path())) {
            ADD_FAILURE() << ui::LastError();
            return -1;
        }
        DWORD code = 0;
        for (int waited = 0; waited < 60000; waited += 20) {
            ExpectNoSetupWindow(other);
            if (process.Wait(&code, 20))
                return static_cast<long>(code);
        }
        return -1;
    }

    // Installs silently with two language libraries, so that the removal
    // can relaunch itself from TEMP, and a trace log that both removal
    // processes append to. Returns the registered silent removal command.
    std::string InstallForRemoval()
    {
        config.push_back({"CopyToDest", "setup.exe|setupenglish.dll|setupgerman.dll"});
        if (RunSilently("/SILENT") != EXIT_OK) {
            ADD_FAILURE() << Log();
            return std::string();
        }
        removeLog = folder.Path("remove.log");
        e2e::SetupFolder::WriteFileAt(dest + "\\commandline.ini", "/LOGITKEEP:" + removeLog + "\r\n");
        return Entry()["QuietUninstallString"].data;
    }
    std::string RemoveLog() const { return e2e::ReadFile(removeLog); }

    outside::REGVALUES Entry() const { return outside::RegQuery("HKLM\\" + e2e::UninstallKey(iniKey)); }
    std::string Log() const { return folder.TraceLog(); }

    e2e::SetupFolder folder;
    std::string id, iniKey, group, dest, removeLog;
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
    EXPECT_EQ(entry["QuietUninstallString"].data, remove + " /SILENT");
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
    EXPECT_EQ(folder.WaitForExit(), EXIT_BUSY);

    // Once the first one has gone, the product can be installed again.
    first.process->Kill();
    EXPECT_EQ(RunSilently("/SILENT", false), EXIT_OK) << Log();
}

TEST_F(SilentTest, QuietUninstallStringRemovesEverythingInstalledAndWaitsForTheCopy)
{
    std::string quiet = InstallForRemoval();
    ASSERT_EQ(quiet, "\"" + dest + "\\Setup.exe\" -remove \"" + iniKey + "\" /SILENT");
    e2e::SetupFolder::WriteFileAt(dest + "\\mine.txt", "the user's own");
    std::string groupDir = ShellFolder(CSIDL_PROGRAMS) + "\\" + group;

    ASSERT_EQ(RunCommand(quiet), EXIT_OK) << RemoveLog();

    // By the time the first run ends, the copy has removed the product.
    EXPECT_TRUE(Entry().empty());
    EXPECT_FALSE(e2e::FileExists(dest + "\\bin"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\tool.ini"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\setupgerman.dll"));
    EXPECT_FALSE(e2e::FileExists(groupDir));
    EXPECT_FALSE(e2e::FileExists(DesktopLink()));
    EXPECT_EQ(e2e::ReadFile(dest + "\\mine.txt"), "the user's own");   // installed files only

    // The first run started the copy from TEMP with /SILENT; the copy
    // reported once it was done, then took the first run's program file.
    std::string log = RemoveLog();
    EXPECT_TRUE(Contains(log, "] Program Argument 3= -final\r\n")) << log;
    EXPECT_TRUE(Contains(log, "] Program Argument 4= /SILENT\r\n")) << log;
    size_t removed = log.find("SilentRemove done, 0 item(s) left");
    size_t reported = log.find("RunUninstaller exit code 0 reported to the first run");
    ASSERT_NE(removed, std::string::npos) << log;
    ASSERT_NE(reported, std::string::npos) << log;
    EXPECT_LT(removed, reported);
    EXPECT_TRUE(Contains(log, "UNINSTALL::Ask unattended: Yes for Do you want to remove Tool")) << log;
    EXPECT_TRUE(Contains(log, "never removes everything")) << log;
    EXPECT_FALSE(Contains(log, "SendFeedback")) << log;
    EXPECT_TRUE(Contains(log, "setupenglish.dll is in use by the first run")) << log;
    EXPECT_TRUE(ui::WaitFor([&] { return !e2e::FileExists(dest + "\\setup.exe"); }, "setup.exe deleted", 15000))
        << RemoveLog();
    EXPECT_EQ(e2e::ReadFile(dest + "\\assert.log") + folder.AssertLog(), "");
}

TEST_F(SilentTest, RemovalEndsWithItsExitCodeWithoutAnyWindow)
{
    // No uninstall entry for the key: 2, and nothing to say on screen.
    std::string setup = "\"" + folder.Path("setup.exe") + "\"";
    EXPECT_EQ(RunCommand(setup + " /LANG:ENGL -remove \"NoSuch " + id + "\" /SILENT"), EXIT_NOCONFIG);
    EXPECT_TRUE(outside::RegQuery("HKLM\\" + e2e::UninstallKey("NoSuch " + id)).empty());

    // An installed file that something else holds open without sharing its
    // deletion waits for the next start of Windows; the rest goes, and the
    // code says that a restart completes the removal.
    std::string quiet = InstallForRemoval();
    ASSERT_FALSE(quiet.empty());
    HANDLE held = CreateFileA((dest + "\\readme.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunCommand(quiet), 3010) << RemoveLog();
    CloseHandle(held);
    EXPECT_TRUE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\bin\\tool.exe"));
    EXPECT_TRUE(Entry().empty());
    EXPECT_TRUE(Contains(RemoveLog(), "readme.txt waits for the restart")) << RemoveLog();
}

// The first run keeps its program file and language library until it ends,
// and it ends with the code the copy reports: a file of those that will not
// go once it has ended is in that code already.
TEST_F(SilentTest, FileOfTheFirstRunThatCannotGoIsInItsExitCode)
{
    std::string quiet = InstallForRemoval();
    ASSERT_FALSE(quiet.empty());
    std::string library = dest + "\\setupenglish.dll";
    ASSERT_TRUE(SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(RunCommand(quiet), EXIT_FILES) << RemoveLog();
    std::string log = RemoveLog();
    EXPECT_TRUE(Contains(log, "setupenglish.dll cannot be deleted after the first run has ended: it is read-only"))
        << log;
    EXPECT_TRUE(Contains(log, "RunUninstaller exit code 4 reported to the first run")) << log;
    EXPECT_TRUE(Entry().empty());
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    // The log went to the copy only once it had been started.
    size_t started = log.find("RunUninstaller the copy is process ");
    size_t copyRuns = log.find("] Program Argument 3= -final");
    ASSERT_NE(started, std::string::npos) << log;
    EXPECT_LT(started, copyRuns) << log;
    SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SilentTest, RemovalWhileAnotherSetupOfTheProductRuns)
{
    std::string quiet = InstallForRemoval();
    ASSERT_FALSE(quiet.empty());
    // An interactive installer of the product waits on its first page...
    config.push_back({"NoFinalPopup", "1"});
    e2e::SetupFolder first;
    first.WriteConfig(config);
    ASSERT_TRUE(first.Start("/LANG:ENGL")) << ui::LastError();
    ASSERT_TRUE(ui::WaitForWindow(first.Window("Tool Setup"), 15000)) << ui::LastError();

    // ...so the silent removal's copy refuses, and the first run ends with its code.
    EXPECT_EQ(RunCommand(quiet, first.process->Id()), EXIT_BUSY) << RemoveLog();
    EXPECT_TRUE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_FALSE(Entry().empty());
    EXPECT_TRUE(Contains(RemoveLog(), "RunUninstaller exit code 1618 reported to the first run")) << RemoveLog();

    // An interactive removal says so once the user has confirmed it.
    ui::Process interactive;
    ASSERT_TRUE(interactive.Start(Entry()["UninstallString"].data, folder.Path())) << ui::LastError();
    HWND question = ui::WaitForMessageBox(ui::WindowQuery::Title("Tool Uninstall"), 15000);
    ASSERT_TRUE(question) << ui::LastError();
    ASSERT_TRUE(ui::AnswerMessageBox(question, "yes")) << ui::LastError();
    ASSERT_TRUE(ui::WaitForWindowGone(question)) << ui::LastError();
    HWND box = ui::WaitForMessageBox(ui::WindowQuery::Title("*"), 15000);
    ASSERT_TRUE(box) << ui::LastError();
    EXPECT_TRUE(Contains(ui::MessageBoxText(box), "Setup of Tool is already running")) << ui::MessageBoxText(box);
    ASSERT_TRUE(ui::AnswerMessageBox(box, "OK")) << ui::LastError();
    ASSERT_TRUE(ui::WaitForWindowGone(box)) << ui::LastError();
    EXPECT_TRUE(e2e::FileExists(dest + "\\readme.txt"));

    // Once the installer has gone, the silent removal goes through.
    first.process->Kill();
    EXPECT_EQ(RunCommand(quiet), EXIT_OK) << RemoveLog();
    EXPECT_TRUE(Entry().empty());
}

TEST_F(SilentTest, RemovalThatCannotRelaunchItselfRemovesInPlace)
{
    // One language library: no copy in TEMP, so the run removes from the
    // installation folder and leaves its own files to the next start of Windows.
    ASSERT_EQ(RunSilently("/SILENT"), EXIT_OK) << Log();
    removeLog = folder.Path("remove.log");
    e2e::SetupFolder::WriteFileAt(dest + "\\commandline.ini", "/LOGITKEEP:" + removeLog + "\r\n");
    EXPECT_EQ(RunCommand(Entry()["QuietUninstallString"].data), EXIT_OK) << RemoveLog();
    EXPECT_TRUE(Entry().empty());
    EXPECT_FALSE(e2e::FileExists(dest + "\\bin"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_FALSE(e2e::FileExists(DesktopLink()));
    std::string log = RemoveLog();
    EXPECT_TRUE(Contains(log, "cannot copy to TEMP: removing from here")) << log;
    EXPECT_TRUE(Contains(log, "setup.exe is in use by this run: deleted at the next start of Windows")) << log;
    EXPECT_FALSE(Contains(log, "Program Argument 3= -final")) << log;
}

} // namespace
