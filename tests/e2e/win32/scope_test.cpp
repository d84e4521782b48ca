// Installation scope and elevation end to end under Wine. Wine runs every
// program with administrator rights; a test takes them away by starting
// setup.exe with the limited token linked to its own (as User Account Control
// does for an administrator), so the elevated relaunch ("runas") is real.
// Checked from outside: the manifest in the built program, exit codes, the
// trace log both runs append to, files, and the uninstall entries (reg.exe).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside.h"
#include "setupfolder.h"
#include "testpaths.h"
#include "zipwriter.h"

using e2e::KeyValues;

namespace {

// Exit codes of setup.exe as these tests check them: success, a refused destination, and removal
// refusing to delete files.
enum { EXIT_OK = 0, EXIT_DESTINATION = 3, EXIT_FILES = 4 };

std::string ShellFolder(int csidl)
{
    // If SHGetFolderPathA fails the buffer stays empty, so the result is "".
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs a command line from folder, with administrator rights (as Wine runs
// everything) or with the limited token linked to this process's own; the
// exit code, or -1 when it did not end within a minute.
long RunCommandLine(const std::string& commandLine, const std::string& folder, bool limited)
{
    HANDLE own = nullptr, token = nullptr;
    // Wine gives this process an administrator token; TokenLinkedToken returns the limited one
    // linked to it, duplicated as a primary token because CreateProcessAsUserA needs one.
    if (limited) {
        TOKEN_LINKED_TOKEN linked;
        linked.LinkedToken = nullptr;
        DWORD size = 0;
        // The && chain stops at the first failure. LinkedToken was preset to null so the cleanup
        // below can tell whether it was filled.
        bool ok = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) &&
                  GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size) &&
                  DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                                   &token);
        if (linked.LinkedToken)
            CloseHandle(linked.LinkedToken);
        if (own)
            CloseHandle(own);
        if (!ok) {
            ADD_FAILURE() << "no limited token: " << GetLastError();
            return -1;
        }
    }
    // CreateProcess takes the command line as a non-const char*, so a writable NUL-terminated copy
    // is passed.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    // folder becomes the child's current directory in both branches.
    BOOL created = limited ? CreateProcessAsUserA(token, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                                  folder.c_str(), &startup, &process)
                           : CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                            &startup, &process);
    if (token)
        CloseHandle(token);
    if (!created) {
        ADD_FAILURE() << "cannot start " << commandLine << ": " << GetLastError();
        return -1;
    }
    CloseHandle(process.hThread);
    // On a timeout the child is killed and code keeps its initial all-ones value, which the cast
    // to long returns as -1.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

// Fixture for scope tests. SetUp builds a unique configuration and archive. RunSetup writes the
// configuration on every call, so a test may change config before running. TearDown removes both
// entries, both Start menu groups, both install locations and any folder listed in others.
class ScopeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // id makes the uninstall key, Start menu group and vendor folder unique to this run.
        id = std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
        iniKey = "ScopeTest" + id;
        group = "Torvo Scope " + id;
        vendorFolder = "Scope Vendor " + id;
        // InstallPath starting with a backslash is resolved against the scope: the tests expect
        // Program Files for a machine installation and LocalAppData\Programs for a per-user one.
        // CopyToDest puts setup.exe into the destination, where the uninstall string points.
        config = {{"AppName", "Tool"},
                  {"AppVersion", "1.0"},
                  {"IniKey", iniKey},
                  {"InstallPath", "\\" + vendorFolder + "\\Tool"},
                  {"StartmenuName", group},
                  {"StartmenuOpts", "Tool " + id + ";bin\\tool.exe"},
                  {"DesktopIcon", "0"},
                  {"StartmenuUninstall", "1"},
                  {"CopyToDest", "setup.exe|setupenglish.dll|setupgerman.dll"}};
        // tool.exe has the true flag in its member entry; readme.txt uses CRLF so the per-user
        // test can compare exact bytes.
        ASSERT_TRUE(zipwriter::Write(folder.Path("setup.fil"),
                                     {{"bin/tool.exe", std::string(2000, 'T'), true}, {"readme.txt", "Read me.\r\n"}}));
    }
    void TearDown() override
    {
        // The per-user entry is deleted here directly under HKEY_CURRENT_USER.
        RegDeleteKeyA(HKEY_CURRENT_USER, e2e::UninstallKey(iniKey).c_str());
        e2e::DeleteUninstallEntry(iniKey);
        e2e::RemoveTree(ShellFolder(CSIDL_PROGRAMS) + "\\" + group);
        e2e::RemoveTree(ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + group);
        e2e::RemoveTree(ShellFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\" + vendorFolder);
        e2e::RemoveTree(ShellFolder(CSIDL_PROGRAM_FILES) + "\\" + vendorFolder);
        for (const std::string& other : others)
            e2e::RemoveTree(other);
    }

    // setup.exe from the setup folder, English, every run appending to logit.log.
    long RunSetup(const std::string& words, bool limited)
    {
        folder.WriteConfig(config);
        // Both runs of an elevated relaunch append to logit.log, so one Log() call shows the first
        // run and the relaunched one.
        return RunCommandLine("\"" + folder.Path("setup.exe") + "\" /NOASSERT /LOGITKEEP /LANG:ENGL " + words, folder.Path(),
                   limited);
    }
    std::string Log() const { return folder.TraceLog(); }
    // Read through reg.exe from outside the process under test; an absent key gives an empty
    // result.
    outside::REGVALUES UserEntry() const { return outside::RegQuery("HKCU\\" + e2e::UninstallKey(iniKey)); }
    outside::REGVALUES MachineEntry() const { return outside::RegQuery("HKLM\\" + e2e::UninstallKey(iniKey)); }

    e2e::SetupFolder folder;
    std::string id, iniKey, group, vendorFolder;
    std::vector<std::string> others;
    KeyValues config;
};

} // namespace

TEST(Manifest, AsInvokerAndTheWindowsVersionsFromVistaToEleven)
{
    // Loaded only as a data and resource image, so none of the program's code runs.
    HMODULE program = LoadLibraryExA(testpaths::Binary("setup/setup.exe").c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    // Resource 1 of type 24 is the application manifest of an .exe.
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */);
    ASSERT_NE(found, nullptr);
    // The manifest is not NUL-terminated, so SizeofResource gives its length. It is copied before
    // FreeLibrary invalidates the resource pointer.
    std::string manifest(static_cast<const char*>(LockResource(LoadResource(program, found))),
                         SizeofResource(program, found));
    FreeLibrary(program);

    EXPECT_TRUE(Contains(manifest, "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>")) << manifest;
    EXPECT_TRUE(Contains(manifest, "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">"));
    EXPECT_TRUE(Contains(manifest, "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">"));
    // Each supportedOS id is checked on its own, so a failure names the one that is missing.
    for (const char* os : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                           "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                           "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
        EXPECT_TRUE(Contains(manifest, std::string("<supportedOS Id=\"{") + os + "}\"/>")) << os;
}

TEST_F(ScopeTest, MachineInstallationRelaunchesElevatedWithTheSameArgumentsAndItsExitCode)
{
    // A refused destination: the elevated run ends with its own exit code,
    // which the first run hands on.
    ASSERT_EQ(RunSetup("/SILENT \"/DIR:relative folder\"", true), EXIT_DESTINATION) << Log();
    // The limited token makes a machine installation relaunch elevated; the refused relative
    // destination makes that run exit with 3, which the first run returns.
    std::string log = Log();
    EXPECT_TRUE(Contains(log, "RunInstaller scope machine (InstallScope machine, installed 0), elevated 0")) << log;
    EXPECT_TRUE(Contains(log, "/SILENT \"/DIR:relative folder\" /ALLUSERS /ELEVATED with administrator rights")) << log;
    // Wine 8's "runas" does not raise a limited token: the relaunched run
    // still lacks the rights, and /ELEVATED keeps it from starting another.
    size_t relaunch = log.find("RunElevated starting");
    // Searching again from relaunch + 1 finds any second relaunch.
    ASSERT_NE(relaunch, std::string::npos) << log;
    EXPECT_EQ(log.find("RunElevated starting", relaunch + 1), std::string::npos) << "a second relaunch: " << log;
    // Quoted arguments survive the relaunch: "/DIR:relative folder" arrives as one argument, and
    // /ELEVATED is added after /ALLUSERS.
    EXPECT_TRUE(Contains(log, "Program Argument 5= /DIR:relative folder")) << log;
    EXPECT_TRUE(Contains(log, "Program Argument 7= /ELEVATED")) << log;

    // Done for real: the elevated run installs, the first run ends with 0.
    DeleteFileA(folder.Path("logit.log").c_str());
    // The old log was deleted first, so the checks below see only this pair of runs.
    ASSERT_EQ(RunSetup("/SILENT", true), EXIT_OK) << Log();
    std::string dest = ShellFolder(CSIDL_PROGRAM_FILES) + "\\" + vendorFolder + "\\Tool";
    EXPECT_TRUE(e2e::FileExists(dest + "\\bin\\tool.exe"));
    EXPECT_EQ(MachineEntry()["UninstallPath"].data, dest);
    // A machine installation must not write a per-user entry.
    EXPECT_TRUE(UserEntry().empty());

    // Already elevated: no second process.
    DeleteFileA(folder.Path("logit.log").c_str());
    // Without the limited token the process already has the rights, so setup must install in
    // place.
    ASSERT_EQ(RunSetup("/SILENT", false), EXIT_OK) << Log();
    EXPECT_FALSE(Contains(Log(), "RunElevated")) << Log();
}

TEST_F(ScopeTest, PerUserInstallationAndRemovalWithoutAdministratorRights)
{
    // A per-user scope needs no administrator rights, so even the limited token installs without
    // relaunching.
    config.push_back({"InstallScope", "user"});
    ASSERT_EQ(RunSetup("/SILENT", true), EXIT_OK) << Log();
    std::string log = Log();
    EXPECT_TRUE(Contains(log, "RunInstaller scope user (InstallScope user, installed 0), elevated 0")) << log;
    EXPECT_FALSE(Contains(log, "RunElevated")) << log;

    std::string dest = ShellFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\" + vendorFolder + "\\Tool";
    EXPECT_EQ(e2e::ReadFile(dest + "\\readme.txt"), "Read me.\r\n");
    EXPECT_TRUE(e2e::FileExists(dest + "\\bin\\tool.exe"));
    EXPECT_TRUE(MachineEntry().empty()) << "no machine key for a per-user installation";
    outside::REGVALUES entry = UserEntry();
    // The removal command runs the setup.exe copied into dest, not the one in the setup folder,
    // and carries /CURRENTUSER.
    std::string remove = "\"" + dest + "\\Setup.exe\" -remove \"" + iniKey + "\" /CURRENTUSER";
    EXPECT_EQ(entry["UninstallString"].data, remove);
    EXPECT_EQ(entry["QuietUninstallString"].data, remove + " /SILENT");
    EXPECT_EQ(entry["UninstallPath"].data, dest);
    std::string userGroup = ShellFolder(CSIDL_PROGRAMS) + "\\" + group;
    EXPECT_EQ(entry["UninstallStartmenu"].data, userGroup);
    EXPECT_TRUE(e2e::FileExists(userGroup + "\\Tool " + id + ".lnk"));
    outside::LINKINFO link = outside::ReadLink(userGroup + "\\Uninstall Tool.lnk");
    // The shortcut's arguments carry the ini key unquoted, unlike UninstallString.
    EXPECT_EQ(link.arguments, "-remove " + iniKey + " /CURRENTUSER") << link.report;
    EXPECT_FALSE(e2e::FileExists(ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + group));

    // The registered command removes it, still without administrator rights.
    DeleteFileA(folder.Path("logit.log").c_str());
    // A log path outside dest, since removal deletes dest's contents; commandline.ini beside the
    // copied setup.exe supplies it.
    e2e::SetupFolder::WriteFileAt(dest + "\\commandline.ini", "/LOGITKEEP:" + folder.Path("remove.log") + "\r\n");
    // The exact registered QuietUninstallString is run with the limited token.
    ASSERT_EQ(RunCommandLine(entry["QuietUninstallString"].data, folder.Path(), true), EXIT_OK)
        << e2e::ReadFile(folder.Path("remove.log"));
    std::string removeLog = e2e::ReadFile(folder.Path("remove.log"));
    EXPECT_FALSE(Contains(removeLog, "RunElevated")) << removeLog;
    EXPECT_TRUE(Contains(removeLog, "(the current user's)")) << removeLog;
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\bin\\tool.exe"));
    EXPECT_FALSE(e2e::FileExists(userGroup));
    EXPECT_TRUE(UserEntry().empty()) << removeLog;
}

TEST_F(ScopeTest, UserEntryIsNotFollowedOutOfTheProfileWithAdministratorRights)
{
    // An entry any user can write, naming a folder outside the profile.
    std::string outsideFolder = "C:\\ScopeOutside" + id;
    // The folder is added to others so TearDown removes it.
    others.push_back(outsideFolder);
    CreateDirectoryA(outsideFolder.c_str(), nullptr);
    e2e::SetupFolder::WriteFileAt(outsideFolder + "\\keep.txt", "keep");
    // Copies of setup.exe and its language DLLs make the outside folder look like a real
    // installation.
    for (const char* file : {"setup.exe", "setupenglish.dll", "setupgerman.dll"})
        CopyFileA(folder.Path(file).c_str(), (outsideFolder + "\\" + file).c_str(), FALSE);
    HKEY key = nullptr;
    // An HKEY_CURRENT_USER entry, which the user can write without rights, points removal at a
    // folder outside the profile.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, e2e::UninstallKey(iniKey).c_str(), &key), ERROR_SUCCESS);
    for (const auto& v : KeyValues{{"UninstallPath", outsideFolder}, {"UninstallFiles", "|keep.txt"}})
        RegSetValueExA(key, v.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.second.c_str()),
                       static_cast<DWORD>(v.second.size() + 1));
    RegCloseKey(key);

    // With administrator rights the removal must refuse to follow that entry: exit 4, keep.txt
    // untouched, entry left in place.
    EXPECT_EQ(RunSetup("-remove \"" + iniKey + "\" /SILENT", false), EXIT_FILES) << Log();
    EXPECT_TRUE(Contains(Log(), "outside the profile")) << Log();
    EXPECT_EQ(e2e::ReadFile(outsideFolder + "\\keep.txt"), "keep");
    EXPECT_FALSE(UserEntry().empty());

    // The same entry removed with the user's own rights is the user's business.
    EXPECT_EQ(RunSetup("-remove \"" + iniKey + "\" /SILENT", true), EXIT_OK) << Log();
    // Run with the user's own limited token, the same removal deletes the file and the entry.
    EXPECT_FALSE(e2e::FileExists(outsideFolder + "\\keep.txt"));
    EXPECT_TRUE(UserEntry().empty());
}
