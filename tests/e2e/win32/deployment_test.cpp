// What software-distribution tools rely on, end to end: /PASSIVE shows the
// progress and nothing else, /LOG:<file> collects every run in one file, and
// each exit code comes from its real cause. setup.exe runs from a real setup
// folder and is watched from outside the whole time.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside.h"
#include "setupfolder.h"
#include "silent.h"
#include "uidriver.h"
#include "win32/progresswindow.h"
#include "zipwriter.h"

namespace ui = uidriver;
using e2e::KeyValues;

namespace {

std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The first descendant of window of that class.
HWND ChildOfClass(HWND window, const char* className)
{
    for (HWND child : ui::Children(window))
        if (_stricmp(ui::ClassOf(child).c_str(), className) == 0)
            return child;
    return nullptr;
}

bool IsSetupWindow(HWND window, DWORD* pid)
{
    GetWindowThreadProcessId(window, pid);
    return e2e::ProgramName(*pid) == "setup.exe";
}

class DeploymentTest : public testing::Test {
protected:
    void SetUp() override
    {
        id = std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
        iniKey = "DeployTest" + id;
        group = "Torvo Deploy " + id;
        dest = e2e::TempFolder("deploy dest ");
        logs = e2e::TempFolder("deploy logs ");   // blanks in both paths
        config = {{"AppName", "Tool"},
                  {"AppVersion", "3.0"},
                  {"IniKey", iniKey},
                  {"InstallPath", "*" + dest},
                  {"StartmenuName", group},
                  {"StartmenuOpts", "Tool " + id + ";*bin\\tool.exe"},
                  {"AskOverwrite", "tool.ini;your settings"},
                  {"NoFinalPopup", "0"},
                  {"CopyToDest", "setup.exe|setupenglish.dll|setupgerman.dll|SETUPHOOK.DLL"}};
        ASSERT_TRUE(zipwriter::Write(folder.Path("setup.fil"), {{"bin/tool.exe", std::string(3000, 'T'), true},
                                                                 {"readme.txt", "Read me.\r\n"},
                                                                 {"tool.ini", "[Tool]\r\n"}}));
        go = logs + "\\go";
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("SAMPLEHOOK_WAITFOR", nullptr);
        folder.process.reset();
        e2e::DeleteUninstallEntry(iniKey);
        e2e::RemoveTree(ShellFolder(CSIDL_PROGRAMS) + "\\" + group);
        e2e::RemoveTree(dest);
        e2e::RemoveTree(logs);
    }

    // The run waits at the start of copying or removing until the test has
    // looked at its window.
    void HoldTheWork()
    {
        folder.AddHook("samplehook_wait");
        SetEnvironmentVariableA("SAMPLEHOOK_WAITFOR", go.c_str());
    }
    void LetTheWorkGoOn() const { e2e::SetupFolder::WriteFileAt(go, "go"); }

    // Runs a command line from folder `from` to its end; every window that
    // any setup.exe shows meanwhile must be a progress window (none at all
    // unless progressAllowed). -1 when it did not end in time.
    long Run(const std::string& commandLine, const std::string& from, bool progressAllowed = false)
    {
        ui::Process process;
        if (!process.Start(commandLine, from)) {
            ADD_FAILURE() << ui::LastError();
            return -1;
        }
        DWORD code = 0;
        for (int waited = 0; waited < 60000; waited += 20) {
            ExpectOnlyProgress(progressAllowed);
            if (process.Wait(&code, 20))
                return static_cast<long>(code);
        }
        return -1;
    }
    void ExpectOnlyProgress(bool progressAllowed)
    {
        for (HWND window : ui::TopWindows(ui::WindowQuery())) {
            DWORD pid = 0;
            if (!IsSetupWindow(window, &pid))
                continue;
            bool progress = ui::ClassOf(window) == PROGRESSWINDOW::ClassName;
            if (!progress || !progressAllowed)
                ADD_FAILURE() << "setup.exe (process " << pid << ") showed " << ui::Describe(window);
        }
    }
    // A progress window of any setup.exe: the installer, or the removal's copy.
    HWND WaitForProgressWindow()
    {
        HWND found = nullptr;
        ui::WaitFor(
            [&] {
                for (HWND window : ui::TopWindows(ui::WindowQuery::Class(PROGRESSWINDOW::ClassName))) {
                    DWORD pid = 0;
                    if (IsSetupWindow(window, &pid))
                        found = window;
                }
                return found != nullptr;
            },
            "a progress window of setup.exe", 90000);
        return found;
    }
    // Title, status line and a visible progress bar, nothing to press.
    void ExpectProgressWindow(HWND window, const std::string& title, const std::string& status)
    {
        ASSERT_TRUE(window) << ui::LastError();
        EXPECT_TRUE(ui::IsVisible(window));
        EXPECT_EQ(ui::Text(window), title);
        HWND bar = ChildOfClass(window, "msctls_progress32");
        ASSERT_TRUE(bar) << "no progress bar in " << ui::Describe(window);
        EXPECT_TRUE(ui::IsVisible(bar));
        HWND line = ChildOfClass(window, "Static");
        ASSERT_TRUE(line);
        EXPECT_EQ(ui::Text(line), status);
        EXPECT_FALSE(ChildOfClass(window, "Button")) << "a passive run offers nothing to press";
        EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & WS_SYSMENU, 0) << "no close box";
    }

    std::string Setup() const { return "\"" + folder.Path("setup.exe") + "\""; }
    std::string InstalledSetup() const { return "\"" + dest + "\\Setup.exe\""; }
    outside::REGVALUES Entry() const { return outside::RegQuery("HKLM\\" + e2e::UninstallKey(iniKey)); }

    e2e::SetupFolder folder;
    std::string id, iniKey, group, dest, logs, go;
    KeyValues config;
};

TEST_F(DeploymentTest, PassiveInstallAndRemovalShowOnlyTheirProgress)
{
    HoldTheWork();
    folder.WriteConfig(config);
    // The user's own settings, which an interactive run would ask about.
    e2e::SetupFolder::WriteFileAt(dest + "\\tool.ini", "mine");
    std::string log = logs + "\\passive.log";

    ui::Process install;
    ASSERT_TRUE(install.Start(Setup() + " /LANG:ENGL /PASSIVE \"/LOG:" + log + "\"", folder.Path()))
        << ui::LastError();
    HWND window = WaitForProgressWindow();
    ExpectProgressWindow(window, "Tool Setup", "Copying files ...");
    LetTheWorkGoOn();
    DWORD code = 1;
    for (int waited = 0; waited < 60000 && !install.Wait(&code, 20); waited += 20)
        ExpectOnlyProgress(true);
    ASSERT_EQ(code, static_cast<DWORD>(SETUPEXIT_OK)) << e2e::ReadFile(log);
    EXPECT_FALSE(IsWindow(window));

    // It decided as a silent run: the user's file kept, no final message.
    EXPECT_EQ(e2e::ReadFile(dest + "\\tool.ini"), "mine");
    EXPECT_EQ(e2e::ReadFile(dest + "\\readme.txt"), "Read me.\r\n");
    EXPECT_TRUE(Contains(e2e::ReadFile(log), "unattended answer No, the user's file is kept")) << e2e::ReadFile(log);
    EXPECT_TRUE(Contains(e2e::ReadFile(log), "progress shown"));

    // The removal: the first run shows nothing and waits; the copy that
    // removes shows its progress.
    DeleteFileA(go.c_str());
    ui::Process remove;
    ASSERT_TRUE(remove.Start(InstalledSetup() + " -remove \"" + iniKey + "\" /PASSIVE /LANG:ENGL \"/LOG:" + log + "\"",
                             folder.Path()))
        << ui::LastError();
    window = WaitForProgressWindow();
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_NE(owner, remove.Id()) << "the progress belongs to the copy that removes";
    ExpectProgressWindow(window, "Tool Uninstall", "Please wait while the program is removed.");
    LetTheWorkGoOn();
    for (int waited = 0; waited < 60000 && !remove.Wait(&code, 20); waited += 20)
        ExpectOnlyProgress(true);
    ASSERT_EQ(code, static_cast<DWORD>(SETUPEXIT_OK)) << e2e::ReadFile(log);
    EXPECT_TRUE(Entry().empty());
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\bin\\tool.exe"));
}

TEST_F(DeploymentTest, LogFileCollectsEveryRunOfInstallAndRemoval)
{
    folder.WriteConfig(config);
    std::string log = logs + "\\deploy.log";
    // A name without a folder lands in the folder setup was started from,
    // not beside setup.exe.
    ASSERT_EQ(Run(Setup() + " /LANG:ENGL /SILENT /LOG:deploy.log", logs), SETUPEXIT_OK);
    ASSERT_EQ(Run(Setup() + " /LANG:ENGL /SILENT \"/LOG:" + log + "\"", folder.Path()), SETUPEXIT_OK);
    ASSERT_EQ(Run(InstalledSetup() + " -remove \"" + iniKey + "\" /SILENT /LOG:deploy.log", logs), SETUPEXIT_OK);

    std::string text = e2e::ReadFile(log);
    EXPECT_FALSE(e2e::FileExists(folder.Path("deploy.log")));
    EXPECT_FALSE(e2e::FileExists(folder.Path("logit.log")));
    EXPECT_FALSE(e2e::FileExists(dest + "\\deploy.log"));
    // Two installations, the removal's first run and its copy: a run line
    // each, in that order, appended to one another.
    std::vector<std::string> runs;
    for (const std::string& line : e2e::Lines(text))
        if (Contains(line, "] === RUN "))
            runs.push_back(line);
    ASSERT_EQ(runs.size(), 4u) << text;
    for (const std::string& run : runs) {
        EXPECT_TRUE(Contains(run, " setup 1.00, command line: ")) << run;
        EXPECT_TRUE(Contains(run, "/SILENT")) << run;
    }
    EXPECT_TRUE(Contains(runs[0], "/LOG:deploy.log")) << runs[0];
    EXPECT_TRUE(Contains(runs[2], "-remove")) << runs[2];
    EXPECT_TRUE(Contains(runs[3], "-final")) << runs[3];
    EXPECT_TRUE(Contains(runs[3], "\"/LOG:" + log + "\"")) << "the copy is handed the full path: " << runs[3];
    EXPECT_EQ(Count(text, "RunInstaller silent run ends with exit code 0"), 2u) << text;
    // The first run of the removal has the last word: the copy's outcome.
    size_t copyDone = text.rfind("SilentRemove done");
    size_t firstEnds = text.rfind("RunUninstaller silent run ends with exit code 0");
    ASSERT_NE(copyDone, std::string::npos) << text;
    ASSERT_NE(firstEnds, std::string::npos) << text;
    EXPECT_GT(firstEnds, copyDone);
}

TEST_F(DeploymentTest, ExitCodesComeFromTheirCauses)
{
    folder.WriteConfig(config);

    // Cancelled by the user: the wizard's Cancel, confirmed.
    ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
    HWND frame = ui::WaitForWindow(folder.Window("Tool Setup"), 90000);
    ASSERT_TRUE(frame) << ui::LastError();
    ASSERT_TRUE(ui::Click(ui::Control(frame, 2))) << ui::LastError();
    HWND box = ui::WaitForMessageBox(folder.Window("Tool Setup"));
    ASSERT_TRUE(box) << ui::LastError();
    ASSERT_TRUE(ui::AnswerMessageBox(box, "no")) << ui::LastError();
    EXPECT_EQ(folder.WaitForExit(), SETUPEXIT_CANCELLED);
    EXPECT_TRUE(Entry().empty());

    // Another setup of the product runs: a passive one says nothing, shows
    // nothing, and ends with "retry later".
    e2e::SetupFolder first;
    first.WriteConfig(config);
    ASSERT_TRUE(first.Start("/LANG:ENGL")) << ui::LastError();
    ASSERT_TRUE(ui::WaitForWindow(first.Window("Tool Setup"), 90000)) << ui::LastError();
    struct {
        const char* words;
        long code;
    } cases[] = {
        {"/PASSIVE", SETUPEXIT_BUSY},
        {"/SILENT", SETUPEXIT_BUSY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        ui::Process busy;
        ASSERT_TRUE(busy.Start(Setup() + " /LANG:ENGL /NOASSERT " + c.words, folder.Path())) << ui::LastError();
        ui::WindowQuery itsWindows;
        itsWindows.processId = busy.Id();
        DWORD code = 0;
        for (int waited = 0; waited < 30000 && !busy.Wait(&code, 20); waited += 20)
            for (HWND window : ui::TopWindows(itsWindows))
                ADD_FAILURE() << "the busy run showed " << ui::Describe(window);
        EXPECT_EQ(static_cast<long>(code), c.code);
    }
    first.process->Kill();

    // A passive run refuses a destination that is not a full path as a
    // silent one does.
    EXPECT_EQ(Run(Setup() + " /LANG:ENGL /PASSIVE /DIR:relative", folder.Path(), true), SETUPEXIT_DESTINATION);
    EXPECT_FALSE(e2e::FileExists(folder.Path("relative")));
}

} // namespace
