// OSYS services that exist only on Win32, under Wine's real registry:
// string resources, system folders, Windows version, error and date texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "osys.h"
#include "torvo.h"

namespace fs = std::filesystem;

namespace {

// Every test that touches system folders edits values under this current-user key; the Desktop
// test shows that GetWin32SystemPath(SYSPATH_DESKTOP) reads its value from here.
const char* const SHELLFOLDERS = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Sets a value of the current user's Shell Folders key for one test and puts
// the old one (or its absence) back afterwards.
class SHELLFOLDERVALUE {
public:
    // Opens the key, creating it if needed, and saves the value's type, bytes and size. `had` is
    // true only if the query succeeded, and the destructor uses it to choose between restoring the
    // value and deleting it.
    explicit SHELLFOLDERVALUE(const char* name) : name(name)
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, SHELLFOLDERS, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        // The size goes in as the buffer's capacity and comes back as the number of bytes the
        // query stored.
        DWORD size = sizeof(saved);
        had = RegQueryValueExA(key, name, nullptr, &savedType, reinterpret_cast<BYTE*>(saved), &size) ==
              ERROR_SUCCESS;
        savedSize = size;
    }
    ~SHELLFOLDERVALUE()
    {
        if (had)
            RegSetValueExA(key, name, 0, savedType, reinterpret_cast<BYTE*>(saved), savedSize);
        else
            RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
    // The terminating zero is written too (size + 1). The caller picks the type, so the same value
    // can be stored as REG_EXPAND_SZ or REG_SZ.
    void Set(DWORD type, const std::string& value)
    {
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }
    void Remove() { RegDeleteValueA(key, name); }

private:
    const char* name;
    HKEY key = nullptr;
    bool had = false;
    DWORD savedType = 0, savedSize = 0;
    char saved[4096];
};

// Builds the expected path with the same system expansion the code under test is checked against.
std::string Expand(const char* text)
{
    char out[4096];
    ExpandEnvironmentStringsA(text, out, sizeof(out));
    return out;
}

TEST(OsysWin32, StringResources)
{
    void* self = GetModuleHandleA(nullptr);
    // The resources 47110 and 47111 are looked up in the test executable's own module. The
    // 255-character string must come back whole.
    EXPECT_EQ(std::string("Hello from the resource"), (const char*)OSYS::GetStringFromResource(47110, self));
    EXPECT_EQ(std::string(255, 'L'), (const char*)OSYS::GetStringFromResource(47111, self));
    // A missing string gives the same "<STR-ERR>" marker as a missing block.
    EXPECT_EQ(std::string("<STR-ERR>"), (const char*)OSYS::GetStringFromResource(47112, self));
    EXPECT_EQ(std::string("<STR-ERR>"), (const char*)OSYS::GetStringFromResource(47200, self));   // no such block
}

TEST(OsysWin32, SystemFolderIsExpandedAndEndsInOneBackslash)
{
    SHELLFOLDERVALUE desktop("Desktop");
    desktop.Set(REG_EXPAND_SZ, "%USERPROFILE%\\Desktop");
    // The expected text has a trailing backslash that the stored value lacks. The assert stops the
    // test if USERPROFILE was not expanded, because an unexpanded '%' would make the comparison
    // meaningless.
    std::string expanded = Expand("%USERPROFILE%\\Desktop\\");
    ASSERT_EQ(std::string::npos, expanded.find('%'));
    EXPECT_EQ(expanded, (const char*)GetWin32SystemPath(SYSPATH_DESKTOP));

    // A REG_SZ value that already ends in a backslash gets no second one.
    desktop.Set(REG_SZ, "C:\\Somewhere\\");
    EXPECT_EQ(std::string("C:\\Somewhere\\"), (const char*)GetWin32SystemPath(SYSPATH_DESKTOP));

    std::string programFiles = (const char*)GetWin32SystemPath(SYSPATH_PROGRAMFILES);
    // The path is longer than a drive root, ends in exactly one backslash and not two.
    ASSERT_GT(programFiles.size(), 3u);
    EXPECT_EQ('\\', programFiles.back());
    EXPECT_NE('\\', programFiles[programFiles.size() - 2]);
}

// Each test runs with a fresh temporary current directory, so the assert.log it reads holds only
// that test's reports. TearDown changes back to the old directory before removing the temporary
// one.
class OsysAssertTest : public testing::Test {
protected:
    void SetUp() override
    {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("osys_test_" + std::to_string(GetTickCount()));
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override
    {
        fs::current_path(old);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string AssertLog()
    {
        // Read in binary mode so the "\r\n" endings in the expected lines survive. A missing file
        // gives an empty string.
        std::ifstream in("assert.log", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path old, dir;
};

TEST_F(OsysAssertTest, MissingSystemFolderIsEmptyAndReportedQuietly)
{
    {
        // The inner scope puts the value back before the log is read.
        SHELLFOLDERVALUE pictures("My Pictures");
        pictures.Remove();
        EXPECT_EQ(0, GetWin32SystemPath(SYSPATH_MYPICTURES).Length());
    }
    std::string report = AssertLog();
    EXPECT_NE(std::string::npos, report.find("    Condition: rc==ERROR_SUCCESS\r\n"));
    EXPECT_NE(std::string::npos, report.find("    Add. Info: GetWin32SystemPath 7\r\n"));
}

TEST_F(OsysAssertTest, UnassignedKindAssertsAndGivesEmpty)
{
    // SetNoAssertDialog returns the previous setting, which is restored right after the call.
    bool dialogWasOff = SetNoAssertDialog(true);   // "FALSE" is an interactive check
    STRING path = GetWin32SystemPath(3);
    SetNoAssertDialog(dialogWasOff);
    // An unassigned kind gives a non-null, empty string.
    EXPECT_TRUE(path.NotNull());
    EXPECT_EQ(0, path.Length());
    std::string report = AssertLog();
    size_t unassigned = report.find("    Condition: FALSE\r\n");
    size_t missing = report.find("    Add. Info: GetWin32SystemPath 3\r\n");
    EXPECT_NE(std::string::npos, unassigned);
    EXPECT_NE(std::string::npos, missing);
    // The failed "FALSE" condition is reported before the line naming the kind.
    EXPECT_LT(unassigned, missing);
}

TEST(OsysWin32, WindowsVersionUnderWineIsNtButNot5)
{
    // Wine presents itself as a Windows NT version above 5 unless told otherwise.
    EXPECT_EQ(1, OSYS::GetWindowsVersion());
}

TEST(OsysWin32, ErrorTexts)
{
    EXPECT_EQ(std::string("File not found."), (const char*)OSYS::GetErrorText(ERROR_FILE_NOT_FOUND));
    // LASTERROR makes GetErrorText use the thread's last error, so it is set immediately before
    // the call.
    SetLastError(ERROR_ACCESS_DENIED);
    STRING last = OSYS::GetErrorText(OSYS::LASTERROR);
    EXPECT_EQ(std::string((const char*)OSYS::GetErrorText(ERROR_ACCESS_DENIED)), (const char*)last);
    ASSERT_GT(last.Length(), 0);
    EXPECT_NE('\n', last[last.Length() - 1]);
    // A code the system has no text for gives "<no error>".
    EXPECT_EQ(std::string("<no error>"), (const char*)OSYS::GetErrorText(0x2000ABCD));
}

TEST(OsysWin32, ShortDateFollowsTheLocale)
{
    char picture[80] = "";
    ASSERT_NE(0, GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, picture, sizeof(picture)));
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string date = (const char*)OSYS::GetDateString();
    std::string year = std::to_string(now.wYear);
    // Without "yyyy" in the locale's picture only the year's last two digits are expected.
    if (std::string(picture).find("yyyy") == std::string::npos)
        year = year.substr(2);
    EXPECT_NE(std::string::npos, date.find(year)) << date << " for " << picture;
    // No colon means the string holds a date only, with no time of day.
    EXPECT_EQ(std::string::npos, date.find(':'));
}

} // namespace
