// A copy step that does not finish, end to end: setup.exe under Wine, driven
// by the UI driver, over an earlier installation or none, stopped by a member
// that will not extract, by a full disk, or killed; afterwards every file and
// the uninstall entry are compared with how they were before.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "setupfolder.h"
#include "uidriver.h"
#include "wizard.h"
#include "zipwriter.h"

namespace ui = uidriver;
using e2e::KeyValues;

namespace {

enum { WELCOME = 2001, DESTINATION = 2002, LICENCE = 2003, COPY = 2004 };
enum { BACK = 10780, NEXT = 10781, CANCEL = 2 };

const char* const Title = "Tool Setup";
const char* const Undone = "Setup was stopped before all files were copied. Everything it had changed has been "
                           "undone: Tool is as it was before.";

// Every file and folder below root with its bytes, times and attributes.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> all;
    std::vector<std::string> folders = {""};
    while (!folders.empty()) {
        std::string rel = folders.back();
        folders.pop_back();
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((root + rel + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string item = rel + "\\" + name;
            std::string value = "attributes " + std::to_string(data.dwFileAttributes);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                folders.push_back(item);
            } else {
                value += " written " + std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" +
                         std::to_string(data.ftLastWriteTime.dwLowDateTime) + " created " +
                         std::to_string(data.ftCreationTime.dwHighDateTime) + ":" +
                         std::to_string(data.ftCreationTime.dwLowDateTime) + " bytes " +
                         e2e::ReadFile(root + item);
            }
            all[item] = value;
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return all;
}

// Every value of the product's uninstall entry with its type; "<no key>"
// when the key is not there.
std::string EntrySnapshot(const std::string& iniKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    std::string all;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[16384];
        DWORD nameLength = sizeof name, size = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        all += std::string(name) + "(" + std::to_string(type) + ")=" +
               std::string(reinterpret_cast<char*>(data), size) + "\n";
    }
    RegCloseKey(key);
    return all;
}

void SetTime(const std::string& path, int daysAgo)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ULARGE_INTEGER t;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(daysAgo) * 24 * 3600 * 10000000ULL;
    FILETIME ft = {t.LowPart, t.HighPart};
    SetFileTime(h, &ft, &ft, &ft);
    CloseHandle(h);
}

// The Linux path of a Windows path, from Wine's own export.
std::string UnixPath(const std::string& path)
{
    using UNIXNAME = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<UNIXNAME>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix)
        return std::string();
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* unix = toUnix(wide);
    std::string result = unix ? unix : "";
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Runs a shell script on the Linux side (Wine starts Linux programs through
// "start /unix", without waiting for them) and waits for its end, which it
// marks with a file of its own.
bool RunShell(const std::string& script)
{
    std::string name = "Z:\\tmp\\rollback_test_" + std::to_string(GetCurrentProcessId());
    std::string file = name + ".sh", done = name + ".done";
    DeleteFileA(done.c_str());
    e2e::SetupFolder::WriteFileAt(file, script + "\ntouch '" + UnixPath(done) + "'\n");
    ui::Process shell;
    DWORD code = 1;
    bool ok = shell.Start("cmd.exe /c start /unix /bin/sh " + UnixPath(file)) && shell.Wait(&code, 30000) &&
              ui::WaitFor([&] { return e2e::FileExists(done); }, "the shell script", 30000);
    DeleteFileA(file.c_str());
    DeleteFileA(done.c_str());
    return ok;
}

// A small tmpfs (the tests run as root) mapped as drive R: of the prefix, so
// that a disk really fills up; unmounted when the object goes.
class FULLDISK {
public:
    explicit FULLDISK(const char* size)
    {
        std::string prefix = UnixPath("C:\\");   // .../dosdevices/c:/
        prefix = prefix.substr(0, prefix.rfind("/dosdevices/"));
        mount = "/tmp/rollback_disk_" + std::to_string(GetCurrentProcessId());
        link = prefix + "/dosdevices/r:";
        RunShell("mkdir -p " + mount + " && mount -t tmpfs -o size=" + size + " tmpfs " + mount + " && ln -sfn " +
                 mount + " '" + link + "'\n");
    }
    ~FULLDISK() { RunShell("rm -f '" + link + "'; umount " + mount + "; rmdir " + mount + "\n"); }
    // Free bytes of drive R:, 0 when it is not there.
    static ULONGLONG Free()
    {
        ULARGE_INTEGER free = {};
        return GetDiskFreeSpaceExA("R:\\", &free, nullptr, nullptr) ? free.QuadPart : 0;
    }

private:
    std::string mount, link;
};

class RollbackTest : public e2e::WizardTest {
protected:
    void SetUp() override
    {
        iniKey = "RollbackTest" + std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
        dest = folder.Path("dest");
    }
    void TearDown() override
    {
        e2e::DeleteUninstallEntry(iniKey);
        EXPECT_EQ(folder.AssertLog(), "") << "failed checks in setup.exe";
    }

    // Version 1 of the product as an earlier setup left it: files with old
    // times, one read-only and hidden, the user's own settings, the entry.
    void PreviousInstallation()
    {
        CreateDirectoryA(dest.c_str(), nullptr);
        CreateDirectoryA((dest + "\\bin").c_str(), nullptr);
        e2e::SetupFolder::WriteFileAt(dest + "\\bin\\app.exe", "version 1 program");
        e2e::SetupFolder::WriteFileAt(dest + "\\readme.txt", "version 1 readme");
        e2e::SetupFolder::WriteFileAt(dest + "\\user.ini", "the user's settings");
        SetTime(dest + "\\bin\\app.exe", 300);
        SetTime(dest + "\\readme.txt", 200);
        SetFileAttributesA((dest + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        e2e::WriteUninstallEntry(iniKey, {{"DisplayName", "Tool 1"},
                                          {"UninstallPath", dest},
                                          {"UninstallFiles", "|bin/app.exe|readme.txt"},
                                          {"Comments", "written by version 1"}});
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey).c_str(), 0, KEY_WRITE, &key),
                  ERROR_SUCCESS);
        DWORD size = 1234;
        RegSetValueExA(key, "EstimatedSize", 0, REG_DWORD, reinterpret_cast<BYTE*>(&size), sizeof size);
        RegCloseKey(key);
    }

    // Version 2: replaces both files, brings new ones in a new folder; the
    // member after them is damaged unless good is set.
    void NewVersion(bool good = false, const KeyValues& more = {})
    {
        std::vector<zipwriter::MEMBER> members = {{"bin/app.exe", "version 2 program", true},
                                                  {"readme.txt", "version 2 readme"},
                                                  {"data/big.dat", std::string(70000, 'd'), true},
                                                  {"data/more/deep.txt", "deep"},
                                                  {"zz.bin", std::string(3000, 'z'), true, !good}};
        ASSERT_TRUE(zipwriter::Write(folder.Path("setup.fil"), members));
        KeyValues keys = {{"AppName", "Tool"}, {"AppVersion", "2"}, {"IniKey", iniKey},
                          {"InstallPath", "*" + dest}, {"NoFinalPopup", "1"}};
        keys.insert(keys.end(), more.begin(), more.end());
        folder.WriteConfig(keys);
    }

    // setup.exe up to the copy page.
    void StartAndCopy()
    {
        ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
        WaitForFrame();
        GoToDestination();
        Press(NEXT);
        ASSERT_TRUE(Page(COPY));
    }
    // No to the retry question; then the one message that nothing changed.
    void GiveUp(const std::string& told = Undone)
    {
        HWND box = ui::WaitForMessageBox(folder.Window("Torvo Setup"), 30000);
        ASSERT_TRUE(box) << ui::LastError();
        EXPECT_NE(ui::MessageBoxText(box).find("could not be installed"), std::string::npos) << ui::MessageBoxText(box);
        ASSERT_TRUE(ui::AnswerMessageBox(box, "no")) << ui::LastError();
        ASSERT_TRUE(ui::WaitForWindowGone(box)) << ui::LastError();
        Acknowledge(told);
        ASSERT_TRUE(ui::WaitForEnabled(Item(CANCEL), true)) << ui::LastError();
        EXPECT_TRUE(ui::IsEnabled(Item(BACK)));
        EXPECT_FALSE(ui::IsEnabled(Item(NEXT)));
    }
    void Acknowledge(const std::string& told)
    {
        HWND box = ui::WaitForMessageBox(folder.Window("Torvo Setup"), 30000);
        ASSERT_TRUE(box) << ui::LastError();
        EXPECT_EQ(ui::MessageBoxText(box), told);
        EXPECT_EQ(ui::MessageBoxButtons(box), std::vector<std::string>{"OK"});
        ASSERT_TRUE(ui::AnswerMessageBox(box, "ok")) << ui::LastError();
        ASSERT_TRUE(ui::WaitForWindowGone(box)) << ui::LastError();
    }
    std::string iniKey, dest;
};

// Over an earlier installation: every byte, time and attribute of it is back,
// nothing new is left, and its uninstall entry is as it was. Back then works
// as before, and a second attempt that succeeds installs version 2.
TEST_F(RollbackTest, AFailedUpdateLeavesThePreviousInstallation)
{
    PreviousInstallation();
    NewVersion();
    auto before = Snapshot(dest);
    std::string entry = EntrySnapshot(iniKey);

    StartAndCopy();
    GiveUp();
    EXPECT_EQ(Snapshot(dest), before);
    EXPECT_EQ(EntrySnapshot(iniKey), entry);

    Press(BACK);
    ASSERT_TRUE(Page(DESTINATION));
    NewVersion(true);
    Press(NEXT);
    ASSERT_TRUE(Page(COPY));
    ASSERT_TRUE(ui::WaitFor([&] { return ui::Text(Item(201)) == "All files have been copied. Click Next to continue."; },
                            "the copy to complete", 20000))
        << ui::LastError();
    EXPECT_EQ(e2e::ReadFile(dest + "\\readme.txt"), "version 2 readme");
    EXPECT_EQ(e2e::ReadFile(dest + "\\user.ini"), "the user's settings");
    EXPECT_FALSE(e2e::FileExists(dest + "\\~setup-rollback"));
    EXPECT_NE(EntrySnapshot(iniKey).find("|bin/app.exe|readme.txt|data/big.dat"), std::string::npos);
    CancelWizard();
}

// A first installation that fails: no destination, no entry.
TEST_F(RollbackTest, AFailedFirstInstallationLeavesNothing)
{
    std::string deep = dest + "\\new\\deeper";
    NewVersion(false, {{"InstallPath", "*" + deep}});
    StartAndCopy();
    GiveUp();
    EXPECT_FALSE(e2e::FileExists(dest));
    EXPECT_EQ(EntrySnapshot(iniKey), "<no key>");
    CancelWizard();
    EXPECT_EQ(EntrySnapshot(iniKey), "<no key>");
}

// The destination's disk fills up half way: the retry question, then
// everything undone, and the disk as empty as before.
TEST_F(RollbackTest, AFullDiskIsUndone)
{
    FULLDISK disk("2m");
    ULONGLONG free = FULLDISK::Free();
    ASSERT_GT(free, 1500000u) << "no tmpfs as drive R:";
    std::mt19937 random(20);
    std::vector<zipwriter::MEMBER> members;
    for (int i = 0; i < 4; ++i) {
        std::string noise(700000, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        members.push_back({"part" + std::to_string(i) + "/noise.bin", noise});
    }
    ASSERT_TRUE(zipwriter::Write(folder.Path("setup.fil"), members));
    folder.WriteConfig({{"AppName", "Tool"}, {"IniKey", iniKey}, {"InstallPath", "*R:\\Tool"}, {"NoFinalPopup", "1"}});

    StartAndCopy();
    GiveUp();
    EXPECT_EQ(Snapshot("R:"), (std::map<std::string, std::string>{}));
    EXPECT_EQ(FULLDISK::Free(), free);
    EXPECT_EQ(EntrySnapshot(iniKey), "<no key>");
    CancelWizard();
}

// setup.exe killed while the copy waits for a question, half way through:
// the next start of setup for the product undoes what it did before the
// wizard shows, and says so.
TEST_F(RollbackTest, AKilledSetupIsUndoneByTheNextStart)
{
    PreviousInstallation();
    e2e::SetupFolder::WriteFileAt(dest + "\\options.cfg", "my options");
    NewVersion(true, {{"AskOverwrite", "zz.bin;the z file"}});
    e2e::SetupFolder::WriteFileAt(dest + "\\zz.bin", "my z");
    auto before = Snapshot(dest);
    std::string entry = EntrySnapshot(iniKey);

    StartAndCopy();
    HWND box = ui::WaitForMessageBox(folder.Window("Replace File"), 30000);
    ASSERT_TRUE(box) << ui::LastError();
    EXPECT_EQ(e2e::ReadFile(dest + "\\readme.txt"), "version 2 readme");   // half way indeed
    folder.process->Kill();
    ASSERT_FALSE(folder.process->Running());
    EXPECT_NE(Snapshot(dest), before);

    ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
    Acknowledge(Undone);
    frame = ui::WaitForWindow(folder.Window(Title), 15000);
    ASSERT_TRUE(frame) << ui::LastError();
    EXPECT_EQ(Snapshot(dest), before);
    EXPECT_EQ(EntrySnapshot(iniKey), entry);
    CancelWizard();

    // Once undone, the next start has nothing to say.
    ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
    frame = ui::WaitForWindow(folder.Window(Title), 15000);
    ASSERT_TRUE(frame) << ui::LastError();
    EXPECT_FALSE(ui::FindMessageBox(folder.Window("Torvo Setup")));
    CancelWizard();
}

} // namespace
