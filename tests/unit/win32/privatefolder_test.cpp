// The uninstaller's private folder below TEMP: nobody but the user, SYSTEM
// and the Administrators may put a file into it, and a file found in it
// stops the copy. Wine keeps a folder's DACL only as Unix mode bits, so a
// grant to Everyone shows here, the protected flag and the Administrators'
// entry do not.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "outside.h"
#include "privatefolder.h"
#include "uninstall.h"

namespace {

std::string TempRoot()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string root = std::string(temp) + "privatefolder_test_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(root.c_str(), nullptr);
    return root;
}

// The SIDs (string form) that the folder's DACL lets write.
std::vector<std::string> Writers(const std::string& folder)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::vector<std::string> writers;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return {"<no DACL readable>"};
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if (!(ace->Mask & (FILE_ADD_FILE | FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL)))
            continue;
        char* sid = nullptr;
        if (ConvertSidToStringSidA(&ace->SidStart, &sid)) {
            writers.push_back(sid);
            LocalFree(sid);
        }
    }
    LocalFree(descriptor);
    return writers;
}

std::string UserSid()
{
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    char buffer[256];
    DWORD size = 0;
    std::string sid;
    char* text = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        sid = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

bool Has(const std::vector<std::string>& list, const std::string& item)
{
    for (const std::string& entry : list)
        if (entry == item)
            return true;
    return false;
}

std::string UnixMode(const std::string& folder)
{
    std::string mode;
    outside::RunLinux("stat -c %a " + outside::ShellQuote(outside::UnixPath(folder)), &mode);
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r'))
        mode.pop_back();
    return mode;
}

void Write(const std::string& path, const std::string& text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string Read(const std::string& path) { return outside::ReadWholeFile(path); }

class PrivateFolder : public testing::Test {
protected:
    void SetUp() override { root = TempRoot(); }
    void TearDown() override
    {
        // The folders are the user's alone: Linux removes them whatever Wine
        // made of their permissions.
        std::string ignored;
        outside::RunLinux("rm -rf " + outside::ShellQuote(outside::UnixPath(root)), &ignored);
    }
    std::string root;
    std::vector<std::string> made;
};

} // namespace

TEST_F(PrivateFolder, OnlyTheUserMayWriteThere)
{
    std::string folder = static_cast<const char*>(MakePrivateFolder(STRING(root.c_str())));
    ASSERT_FALSE(folder.empty());
    made.push_back(folder);
    EXPECT_TRUE(UNINSTALL::IsPrivateFolder(STRING(folder.c_str()), STRING(root.c_str()))) << folder;

    std::vector<std::string> writers = Writers(folder);
    EXPECT_TRUE(Has(writers, UserSid())) << testing::PrintToString(writers);
    for (const char* other : {"S-1-1-0", "S-1-5-32-545", "S-1-5-11"})   // Everyone, Users, Authenticated Users
        EXPECT_FALSE(Has(writers, other)) << other << " may write: " << testing::PrintToString(writers);
    // Wine keeps the DACL as mode bits: the SYSTEM and Administrators entries
    // may show as the group's read access, never as anyone's write access.
    std::string mode = UnixMode(folder);
    ASSERT_EQ(mode.size(), 3u) << mode;
    EXPECT_EQ(mode[0], '7') << mode;
    EXPECT_EQ((mode[1] - '0') & 2, 0) << mode;
    EXPECT_EQ(mode[2], '0') << mode;

    // The same check sees the grants of a folder made the old way.
    std::string plain = root + "\\plain";
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    EXPECT_TRUE(Has(Writers(plain), "S-1-1-0") || UnixMode(plain) != "700") << UnixMode(plain);
}

TEST_F(PrivateFolder, NamesAreNewAndUnguessable)
{
    std::string first = static_cast<const char*>(MakePrivateFolder(STRING(root.c_str())));
    std::string second = static_cast<const char*>(MakePrivateFolder(STRING(root.c_str())));
    made = {first, second};
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    std::string name = first.substr(first.rfind('\\') + 1);
    EXPECT_EQ(0u, name.find("TorvoUninstall-")) << name;
    EXPECT_EQ(std::string("TorvoUninstall-").size() + 32, name.size()) << name;   // 128 random bits
    // Hex digits only: no process number or time in it. (Looking for the
    // process number's digits among 32 random ones finds them now and then.)
    std::string random = name.substr(std::string("TorvoUninstall-").size());
    EXPECT_EQ(std::string::npos, random.find_first_not_of("0123456789abcdef")) << name;
}

// A file that is in the folder before the copy (somebody guessed the name,
// or Wine let another user in) stops the copy: nothing is copied over it and
// the caller runs nothing from there.
TEST_F(PrivateFolder, APlantedFileStopsTheCopy)
{
    std::string folder = static_cast<const char*>(MakePrivateFolder(STRING(root.c_str())));
    ASSERT_FALSE(folder.empty());
    made.push_back(folder);
    std::string source = root + "\\source";
    CreateDirectoryA(source.c_str(), nullptr);
    Write(source + "\\setup.exe", "the program");
    Write(source + "\\setupenglish.dll", "english");
    Write(source + "\\SETUPHOOK.DLL", "the vendor's hook");
    Write(folder + "\\SETUPHOOK.DLL", "planted");

    std::vector<STRING> files = {STRING((source + "\\setup.exe").c_str()), STRING((source + "\\setupenglish.dll").c_str()),
                                 STRING((source + "\\SETUPHOOK.DLL").c_str())};
    STRING planted;
    EXPECT_FALSE(CopyIntoPrivateFolder(files, STRING(folder.c_str()), &planted));
    EXPECT_EQ(folder + "\\SETUPHOOK.DLL", std::string(static_cast<const char*>(planted)));
    EXPECT_EQ("planted", Read(folder + "\\SETUPHOOK.DLL"));

    // Into a clean folder every file goes.
    std::string clean = static_cast<const char*>(MakePrivateFolder(STRING(root.c_str())));
    made.push_back(clean);
    EXPECT_TRUE(CopyIntoPrivateFolder(files, STRING(clean.c_str()), &planted));
    EXPECT_EQ("", std::string(static_cast<const char*>(planted)));
    EXPECT_EQ("the vendor's hook", Read(clean + "\\SETUPHOOK.DLL"));
}
