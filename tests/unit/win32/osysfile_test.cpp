// Win32 path rules: drives and shares in GetPathDirectory, and the folders a
// tree deletion must refuse, as Wine's shell names them.
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "assertlog.h"
#include "osysfile.h"
#include "stringtext.h"

namespace {

std::string KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR wide = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide))) {
        char text[MAX_PATH] = {0};
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
        path = text;
    }
    CoTaskMemFree(wide);
    return path;
}

std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = {0};
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

} // namespace

TEST(PathDirectory, DriveAndDirectoryOfThePath)
{
    char saved[MAX_PATH];
    GetCurrentDirectoryA(sizeof(saved), saved);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof(windows));   // C:\windows: a current directory on drive C
    ASSERT_TRUE(SetCurrentDirectoryA(windows));
    struct {
        const char *path, *directory;
    } cases[] = {
        {"\\tools\\setup.exe", "C:\\tools"},
        {"setup.exe", windows},
        {"C:\\setup.exe", "C:\\"},
        {"D:\\a\\b\\", "D:\\a\\b"},
        {"D:\\a\\b\\setup.exe", "D:\\a\\b"},
        {"C:setup.exe", "C:"},
        {"sub\\setup.exe", "C:sub"},
        {"\\\\server\\share\\setup.exe", "\\\\server\\share"},   // a share keeps its name, not the current drive
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.directory, Text(OSYS::GetPathDirectory(c.path))) << c.path;
    SetCurrentDirectoryA(saved);
}

TEST(ProtectedFolders, WellKnownFoldersAndRootsAreRefused)
{
    std::vector<std::string> refused = {"C:", "C:\\", "c:/", "Z:\\", "\\\\server\\share", "\\\\server\\share\\"};
    for (int csidl : {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_PROGRAM_FILES, CSIDL_COMMON_APPDATA, CSIDL_PROFILE,
                      CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_STARTMENU,
                      CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
        std::string folder = ShellFolder(csidl);
        ASSERT_FALSE(folder.empty()) << csidl;
        refused.push_back(folder);
    }
    // The user's and the public libraries of the known-folder list (OneDrive
    // only where the system has one).
    for (const KNOWNFOLDERID* id : {&FOLDERID_Pictures, &FOLDERID_Music, &FOLDERID_Videos, &FOLDERID_Downloads,
                                    &FOLDERID_Favorites, &FOLDERID_SavedGames, &FOLDERID_Links, &FOLDERID_Contacts,
                                    &FOLDERID_Public,
                                    &FOLDERID_PublicDesktop, &FOLDERID_PublicDocuments, &FOLDERID_PublicDownloads,
                                    &FOLDERID_PublicMusic, &FOLDERID_PublicPictures, &FOLDERID_PublicVideos}) {
        std::string folder = KnownFolder(*id);
        ASSERT_FALSE(folder.empty());
        refused.push_back(folder);
    }
    if (!KnownFolder(FOLDERID_SkyDrive).empty())
        refused.push_back(KnownFolder(FOLDERID_SkyDrive));
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    refused.push_back(temp);
    std::string profile = ShellFolder(CSIDL_PROFILE);
    refused.push_back(profile.substr(0, profile.rfind('\\')));   // the folder of all profiles
    char shortName[MAX_PATH] = {0};
    if (GetShortPathNameA(ShellFolder(CSIDL_PROGRAM_FILES).c_str(), shortName, sizeof(shortName)))
        refused.push_back(shortName);                           // C:\PROGRA~1
    refused.push_back(ShellFolder(CSIDL_PROGRAM_FILES) + "\\Product\\..");

    ASSERTLOG asserts;
    for (const std::string& folder : refused) {
        EXPECT_TRUE(OSYS::IsProtectedFolder(folder.c_str())) << folder;
        // A pattern that matches nothing: even a wrongly allowed call could
        // only try to remove the (non-empty) folder itself.
        EXPECT_EQ(0, OSYS::DeleteTree(folder.c_str(), "no-such-file.none", false)) << folder;
    }
    EXPECT_EQ(static_cast<int>(refused.size()), asserts.Count("mayDelete"));

    for (const std::string& allowed : {ShellFolder(CSIDL_PROGRAM_FILES) + "\\Product", ShellFolder(CSIDL_APPDATA) + "\\Vendor\\Product",
                                       std::string("C:\\Products\\Terminal")})
        EXPECT_FALSE(OSYS::IsProtectedFolder(allowed.c_str())) << allowed;
}

// The same file under its short 8.3 name and in other case.
TEST(FileSet, ShortNamesAndCaseNameTheSameFile)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    std::string folder = std::string(temp) + "fileset_test";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string file = folder + "\\A rather long file name.dll";
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    CloseHandle(handle);
    char shortName[MAX_PATH] = {0};
    ASSERT_GT(GetShortPathNameA(file.c_str(), shortName, sizeof(shortName)), 0u);
    ASSERT_NE(file, std::string(shortName));
    std::string upper = (const char*)STRING(file.c_str()).ToUpper();

    OSYS::FILESET set({STRING(file.c_str())});
    EXPECT_TRUE(set.Holds(shortName)) << shortName;
    EXPECT_TRUE(set.Holds(upper.c_str())) << upper;
    DeleteFileA(file.c_str());
    EXPECT_FALSE(set.Holds(shortName));   // gone: no file is held by that name
    RemoveDirectoryA(folder.c_str());
}
