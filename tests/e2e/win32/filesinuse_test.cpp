// Files in use, end to end: setup.exe updates and removes a product while
// holdfile.exe (tools/) holds one of its files open without sharing, as a
// running program does. Checked from outside: exit codes, files, the
// system's pending renames, the uninstall entry, the trace log, and what
// Wine's restart (wineboot -r, which carries out the pending renames) does.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside.h"
#include "setupfolder.h"
#include "testpaths.h"
#include "uidriver.h"
#include "zipwriter.h"

namespace ui = uidriver;
using e2e::KeyValues;

namespace {

// The codes setup.exe must end with. 3010 is the Windows code for success that needs a restart.
// EXIT_FILES is what the rolled-back run below ends with.
enum { EXIT_OK = 0, EXIT_FILES = 4, EXIT_RESTART = 3010 };

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// PendingFileRenameOperations as one text, entries separated by "|".
std::string PendingOperations()
{
    HKEY key = nullptr;
    // Without the Session Manager key the result is empty, as it is when the value is missing, so
    // the "not contains" checks then pass.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return std::string();
    DWORD size = 0, type = 0;
    std::wstring data;
    // The first call only reports the size in bytes; the buffer then takes size / sizeof(wchar_t)
    // wide characters, and the second call fills it.
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        data.resize(size / sizeof(wchar_t));
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
    }
    RegCloseKey(key);
    std::string text;
    for (wchar_t c : data)
        text += c == L'\0' ? '|' : static_cast<char>(c);
    return text;
}

// Wine's restart: the pending renames are carried out.
void RestartWine()
{
    ui::Process boot;
    ASSERT_TRUE(boot.Start("wineboot.exe -r", "C:\\")) << ui::LastError();
    DWORD code = 0;
    // Only that wineboot ends within 60 seconds is asserted; its exit code is read but not
    // checked.
    ASSERT_TRUE(boot.Wait(&code, 60000));
}

class FilesInUseTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Tick count and process id make IniKey, and with it the uninstall entry, differ from run
        // to run, so an entry left by another run is never taken for this one's.
        id = std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
        iniKey = "InUseTest" + id;
        dest = e2e::TempFolder("inuse dest ");
        // The leading "*" makes InstallPath the folder itself rather than a path below Program
        // Files.
        config = {{"AppName", "Tool"},
                  {"IniKey", iniKey},
                  {"InstallPath", "*" + dest},
                  {"CopyToDest", "setup.exe|setupenglish.dll|setupgerman.dll"}};
        // Every test starts with version 1 in setup.fil; an update test writes version 2 over it
        // after the first run.
        Archive("1");
    }
    void TearDown() override
    {
        // The holder is ended first, because RemoveTree cannot delete a file that holdfile.exe
        // still holds.
        holder.reset();
        folder.process.reset();
        e2e::DeleteUninstallEntry(iniKey);
        e2e::RemoveTree(dest);
    }
    void Archive(const std::string& version, bool badReadme = false)
    {
        // The version text goes into both members, so each run's files can be told apart by
        // content. badReadme sets the readme's last flag, and that member comes after
        // bin/tool.exe.
        ASSERT_TRUE(zipwriter::Write(folder.Path("setup.fil"), {{"bin/tool.exe", "tool " + version, true},
                                                                 {"readme.txt", "readme " + version, false, badReadme}}));
    }
    long Run(const std::string& words)
    {
        // The config is written before every run, so changes to config between runs take effect.
        // -1 stands for a setup.exe that did not start, which matches no expected exit code.
        folder.WriteConfig(config);
        if (!folder.Start("/LANG:ENGL " + words))
            return -1;
        return folder.WaitForExit(60000);
    }
    long RunCommand(const std::string& commandLine)
    {
        ui::Process process;
        // Runs a whole command line, such as the entry's QuietUninstallString, in the setup
        // folder. Returns -1 if it does not start or does not end within 60 seconds.
        if (!process.Start(commandLine, folder.Path()))
            return -1;
        DWORD code = 0;
        return process.Wait(&code, 60000) ? static_cast<long>(code) : -1;
    }
    // holdfile.exe holds the file until the test ends it.
    void Hold(const std::string& path)
    {
        holder = e2e::Hold(path, folder.Path());
        ASSERT_TRUE(holder) << "holdfile.exe does not hold " << path;
    }
    void Release(const std::string& path)
    {
        holder.reset();
        // The hold may end a moment after the reset. Polling every 20 ms for up to 10 seconds
        // keeps the restart from finding the file still open.
        for (int waited = 0; e2e::IsHeld(path) && waited < 10000; waited += 20)
            Sleep(20);
    }
    // After a removal the key is gone and the result is empty.
    outside::REGVALUES Entry() const { return outside::RegQuery("HKLM\\" + e2e::UninstallKey(iniKey)); }
    std::string Tool() const { return dest + "\\bin\\tool.exe"; }
    std::string Log() const { return folder.TraceLog(); }

    e2e::SetupFolder folder;
    std::unique_ptr<ui::Process> holder;
    std::string id, iniKey, dest;
    KeyValues config;
};

} // namespace

TEST_F(FilesInUseTest, SilentUpdateOfAHeldFileEndsWith3010AndTheRestartPutsItInPlace)
{
    ASSERT_EQ(Run("/SILENT"), EXIT_OK) << Log();
    Hold(Tool());
    Archive("2");

    // Version 2 meets a held tool.exe. The readme is replaced at once, while the new tool waits
    // beside the old one under the .~setup1 name.
    EXPECT_EQ(Run("/SILENT"), EXIT_RESTART) << Log();
    EXPECT_EQ(e2e::ReadFile(dest + "\\readme.txt"), "readme 2");
    EXPECT_EQ(e2e::ReadFile(Tool() + ".~setup1"), "tool 2");
    std::string pending = PendingOperations();
    // The queued entry renames the .~setup1 file onto tool.exe; the '!' before the target marks a
    // rename that replaces an existing file.
    EXPECT_TRUE(Contains(pending, "\\??\\" + Tool() + ".~setup1|!\\??\\" + Tool() + "|")) << pending;
    // The entry records the waiting pair as relative paths, the file and its copy separated by
    // ';'.
    EXPECT_EQ(Entry()["UninstallRestart"].data, "|bin/tool.exe;bin/tool.exe.~setup1");
    // Wine's Restart Manager names nobody: the open handles name the holder.
    EXPECT_TRUE(Contains(Log(), "FilesInUse by holdfile.exe")) << Log();
    EXPECT_TRUE(Contains(Log(), "waits for the restart: bin/tool.exe;bin/tool.exe.~setup1")) << Log();

    Release(Tool());
    RestartWine();
    EXPECT_EQ(e2e::ReadFile(Tool()), "tool 2");
    EXPECT_FALSE(e2e::FileExists(Tool() + ".~setup1"));
    // The restart used up every entry for the destination.
    EXPECT_FALSE(Contains(PendingOperations(), dest)) << PendingOperations();
}

TEST_F(FilesInUseTest, RollbackAfterAQueuedReplacementLeavesNothingForTheRestart)
{
    ASSERT_EQ(Run("/SILENT"), EXIT_OK) << Log();
    Hold(Tool());
    Archive("2", true);   // the member after the held one will not extract

    // The readme fails to extract after tool.exe was already queued, so the run rolls back.
    EXPECT_EQ(Run("/SILENT"), EXIT_FILES) << Log();
    // The log shows the queued replacement, yet the checks below show that rollback took it back:
    // no pending entry, no .~setup1 file, the old readme and an empty UninstallRestart.
    EXPECT_TRUE(Contains(Log(), "JOURNAL::PlaceAtRestart")) << Log();
    EXPECT_FALSE(Contains(PendingOperations(), dest)) << PendingOperations();
    EXPECT_FALSE(e2e::FileExists(Tool() + ".~setup1"));
    EXPECT_EQ(e2e::ReadFile(dest + "\\readme.txt"), "readme 1");
    EXPECT_TRUE(Entry()["UninstallRestart"].data.empty());

    Release(Tool());
    RestartWine();
    // With nothing queued, the restart leaves version 1 in place.
    EXPECT_EQ(e2e::ReadFile(Tool()), "tool 1");
}

TEST_F(FilesInUseTest, SilentRemovalOfAHeldFileEndsWith3010AndTheRestartDeletesIt)
{
    ASSERT_EQ(Run("/SILENT"), EXIT_OK) << Log();
    // The uninstall command is taken from the entry that the first run wrote, as the system would
    // run it.
    std::string command = Entry()["QuietUninstallString"].data;
    ASSERT_FALSE(command.empty());
    Hold(Tool());

    EXPECT_EQ(RunCommand(command), EXIT_RESTART);
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_TRUE(e2e::FileExists(Tool()));
    std::string pending = PendingOperations();
    // A deletion is queued as the path with an empty target, hence the two separators.
    EXPECT_TRUE(Contains(pending, "\\??\\" + Tool() + "||")) << pending;
    // The uninstall entry is removed at once, not at the restart.
    EXPECT_TRUE(Entry().empty());

    Release(Tool());
    RestartWine();
    EXPECT_FALSE(e2e::FileExists(Tool()));
    // After the restart neither the file nor its bin folder remains.
    EXPECT_FALSE(e2e::FileExists(dest + "\\bin"));
}

TEST_F(FilesInUseTest, CloseApplicationsNeverEndsAProgramTheRestartManagerCannotAsk)
{
    ASSERT_EQ(Run("/SILENT"), EXIT_OK) << Log();
    Hold(Tool());
    Archive("2");

    // Even with /CLOSEAPPLICATIONS the run ends with 3010, because the holder is not ended and the
    // file stays held.
    EXPECT_EQ(Run("/SILENT /CLOSEAPPLICATIONS"), EXIT_RESTART) << Log();
    EXPECT_TRUE(e2e::IsHeld(Tool())) << "the holder still runs";
    // The holder is found only through its open handles and is counted as one program.
    EXPECT_TRUE(Contains(Log(), "FilesInUse open handles: 1 programs")) << Log();
    Release(Tool());
    RestartWine();
    EXPECT_EQ(e2e::ReadFile(Tool()), "tool 2");
}
