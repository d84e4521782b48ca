// Tests of REGISTRY and the Run key against Wine's real registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "assertlog.h"
#include "registry.h"
#include "torvo.h"
#include "stringtext.h"

namespace fs = std::filesystem;

namespace {

// A key below HKEY_CURRENT_USER\Software\Torvo for one test, removed afterwards.
class Registry : public ::testing::Test {
protected:
    // The process id in the name keeps runs that happen at the same time off each other's keys.
    void SetUp() override
    {
        app_ = "RegistryTest" + std::to_string(GetCurrentProcessId());
        path_ = "Software\\Torvo\\" + app_;
    }
    // Removes the test key and both places where the partner test may have created its key.
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Ovrin\\Quillgate" + app_).c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Torvo\\Quillgate" + app_).c_str());
    }

    // Opens read-only, so checking never creates the key.
    static bool KeyExists(const std::string& path)
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // Writes bytes and a size exactly as given, bypassing REGISTRY. This lets tests plant values
    // REGISTRY would not write itself, such as a string without its terminating zero. A failing
    // ASSERT here returns only from this helper.
    void SetRaw(const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, path_.c_str(), &key));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size));
        RegCloseKey(key);
    }

    std::string app_, path_;
};

} // namespace

TEST_F(Registry, OpeningCreatesTheKey)
{
    // The key must not exist beforehand, or the test could not show that the constructor creates
    // it.
    ASSERT_FALSE(KeyExists(path_));
    REGISTRY reg(app_.c_str(), "Software\\Torvo\\", REGISTRY::CURRENTUSER);
    EXPECT_NE(nullptr, reg.hkApp);
    EXPECT_TRUE(KeyExists(path_));
    STRING names;
    // A new key yields a count of 0 and an empty list.
    EXPECT_EQ(0, reg.EnumValues(names));
    EXPECT_EQ("", Text(names));

    // The root may also be an open key; a base without a backslash gets one.
    REGISTRY again(app_.c_str(), "Software\\Torvo", reinterpret_cast<intptr_t>(HKEY_CURRENT_USER));
    EXPECT_NE(nullptr, again.hkApp);
}

TEST_F(Registry, AReaderThatMustNotCreateLeavesAMissingKeyMissing)
{
    // Collects every assert raised while it is alive, so the test can show that none occurred.
    ASSERTLOG asserts;
    {
        // The trailing false forbids creation: a missing key leaves hkApp null.
        REGISTRY reader(app_.c_str(), "Software\\Torvo\\", REGISTRY::CURRENTUSER, false);
        EXPECT_EQ(nullptr, reader.hkApp);
        EXPECT_EQ("", Text(reader.Read("v")));
        EXPECT_FALSE(reader.DeleteKey("x"));
    }
    EXPECT_FALSE(KeyExists(path_));
    EXPECT_EQ("", asserts.Text());   // a missing key is an answer, not a fault

    // An existing key is opened for reading and for deleting its subkeys.
    SetRaw("v", REG_SZ, "1", 2);
    HKEY leaf = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, (path_ + "\\Leaf").c_str(), &leaf));
    RegCloseKey(leaf);
    // A base without its trailing backslash works for a reader as well.
    REGISTRY reader(app_.c_str(), "Software\\Torvo", REGISTRY::CURRENTUSER, false);
    ASSERT_NE(nullptr, reader.hkApp);
    EXPECT_EQ("1", Text(reader.Read("v")));
    EXPECT_TRUE(reader.DeleteKey("Leaf"));
    EXPECT_FALSE(KeyExists(path_ + "\\Leaf"));
}

TEST_F(Registry, PartnerProductsLiveUnderThePartnersKey)
{
    std::string partner = "Quillgate" + app_;
    {
        REGISTRY reg(partner.c_str(), "software\\torvo", REGISTRY::CURRENTUSER);
        ASSERT_TRUE(reg.Write("v", "1"));
    }
    EXPECT_TRUE(KeyExists("Software\\Ovrin\\" + partner));
    EXPECT_FALSE(KeyExists("Software\\Torvo\\" + partner));

    // Any other base key stays as it is.
    std::string other = "Software\\Torvo\\" + partner + "\\Sub";
    {
        // The base here is longer than Software\Torvo, so there is no redirect: QUILLGATE becomes
        // a subkey of the given base.
        REGISTRY reg("QUILLGATE", ("Software\\Torvo\\" + partner).c_str(), REGISTRY::CURRENTUSER);
        EXPECT_NE(nullptr, reg.hkApp);
    }
    EXPECT_TRUE(KeyExists("Software\\Torvo\\" + partner + "\\QUILLGATE"));
}

TEST_F(Registry, StringValuesRoundTripAtAnySize)
{
    REGISTRY reg(app_.c_str(), "Software\\Torvo\\", REGISTRY::CURRENTUSER);
    std::string big;
    for (int i = 0; i < 3000; ++i)   // an installed-files list of 3000 names, about 70 KB
        big += (i ? "|" : "") + std::string("C:\\Program Files\\Product\\file") + std::to_string(i) + ".dll";
    struct {
        const char* name;
        std::string value;
    } cases[] = {{"five", "abcde"}, {"empty", ""}, {"UninstallFiles", big}, {"high", "\xe9t\xe9"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(reg.Write(c.name, c.value.c_str())) << c.name;
        STRING read = reg.Read(c.name);
        EXPECT_EQ(c.value, Text(read)) << c.name;
        // The length must match exactly, so no terminating zero or padding is counted.
        EXPECT_EQ(static_cast<int>(c.value.size()), read.Length()) << c.name;
    }
    STRING missing = reg.Read("missing");
    // A missing value reads as a non-null, empty string, not as null.
    EXPECT_TRUE(missing.NotNull());
    EXPECT_EQ(0, missing.Length());
}

TEST_F(Registry, LoggingALongValueStaysWithinTheLogLine)
{
    // The log's level mask only ever grows, so this runs in a process of its own.
    std::string app = app_;
    // The threadsafe style re-runs the test binary for the child process, so the level change
    // stays in the child. The child exits with 0 only if the value is written and read back whole,
    // no assert.log appears, and the log holds the truncated line. std::_Exit leaves without
    // running destructors or atexit handlers.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            fs::path dir = fs::temp_directory_path() / ("registry_log_" + app);
            fs::create_directories(dir);
            fs::current_path(dir);
            SetNoAssertDialog(true);
            LogOption("/LOG:2");
            REGISTRY reg(app.c_str(), "Software\\Torvo\\", REGISTRY::CURRENTUSER);
            bool written = reg.Write("UninstallFiles", std::string(20000, 'f').c_str());
            bool read = reg.Read("UninstallFiles").Length() == 20000;
            LogOption("/LOGITCLOSE");
            bool tripped = fs::exists(dir / "assert.log");
            std::ifstream log(dir / "logit.log");
            std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            bool logged = text.find("REGISTRY::Write String value= UninstallFiles; data=ffff") != std::string::npos;
            std::_Exit(written && read && !tripped && logged ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The parent removes the child's folder, because the child exits without cleaning up.
    fs::remove_all(fs::temp_directory_path() / ("registry_log_" + app));
}

TEST_F(Registry, TextReadKeepsEveryByteOfOtherValues)
{
    // Three bytes with no zero: Read must return exactly "abc" and not run past the data.
    SetRaw("unterminated", REG_SZ, "abc", 3);   // written without its zero
    SetRaw("binary", REG_BINARY, "\x00\x01\x00", 3);
    DWORD number = 0x01020304;
    SetRaw("dword", REG_DWORD, &number, sizeof(number));
    REGISTRY reg(app_.c_str(), "Software\\Torvo\\", REGISTRY::CURRENTUSER);
    EXPECT_EQ("abc", Text(reg.Read("unterminated")));
    EXPECT_EQ(std::string("\x00\x01\x00", 3), Text(reg.Read("binary")));
    // REG_DWORD comes back as its raw little-endian bytes: 0x01020304 gives 04 03 02 01.
    EXPECT_EQ(std::string("\x04\x03\x02\x01", 4), Text(reg.Read("dword")));
}

TEST_F(Registry, BufferReadReportsTheSize)
{
    REGISTRY reg(app_.c_str(), "Software\\Torvo\\", REGISTRY::CURRENTUSER);
    ASSERT_TRUE(reg.Write("path", "C:\\x"));
    char buffer[512];
    // count goes in as the capacity and comes back as the bytes read with the zero: "C:\x" is 4
    // characters plus 1, so 5.
    unsigned long count = sizeof(buffer);
    EXPECT_TRUE(reg.Read("path", buffer, &count));
    EXPECT_EQ(5u, count);
    EXPECT_STREQ("C:\\x", buffer);

    char small[2];
    count = sizeof(small);
    // A buffer that is too small makes the read fail and sets count to 0, the same as for a
    // missing value.
    EXPECT_FALSE(reg.Read("path", small, &count));
    EXPECT_EQ(0u, count);
    count = sizeof(buffer);
    EXPECT_FALSE(reg.Read("missing", buffer, &count));
    EXPECT_EQ(0u, count);
}

TEST_F(Registry, ValueNamesAreJoinedWithBars)
{
    REGISTRY reg(app_.c_str(), "Software\\Torvo\\", REGISTRY::CURRENTUSER);
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(reg.Write(name, "x"));
    STRING names;
    EXPECT_EQ(3, reg.EnumValues(names));
    // Names are joined with '|' in the order they were written.
    EXPECT_EQ("a|b|c", Text(names));

    std::string longName(400, 'n');   // longer than a 256-byte name buffer
    // The 400-character name must still show up in full in the joined list.
    ASSERT_TRUE(reg.Write(longName.c_str(), "x"));
    EXPECT_EQ(4, reg.EnumValues(names));
    EXPECT_NE(std::string::npos, Text(names).find(longName));
}

TEST_F(Registry, DeleteKeyTakesOnlyLeafSubkeys)
{
    REGISTRY reg(app_.c_str(), "Software\\Torvo\\", REGISTRY::CURRENTUSER);
    HKEY created;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, (path_ + "\\leaf").c_str(), &created));
    RegCloseKey(created);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, (path_ + "\\parent\\child").c_str(), &created));
    RegCloseKey(created);

    EXPECT_TRUE(reg.DeleteKey("leaf"));
    EXPECT_FALSE(KeyExists(path_ + "\\leaf"));
    // DeleteKey refuses a key that has subkeys and leaves the child in place.
    EXPECT_FALSE(reg.DeleteKey("parent"));   // has a subkey of its own
    EXPECT_TRUE(KeyExists(path_ + "\\parent\\child"));
    EXPECT_FALSE(reg.DeleteKey("missing"));
}

TEST_F(Registry, AKeyThatCannotBeOpenedFailsEveryOperation)
{
    ASSERTLOG asserts;
    // 0x1234 is no valid root, so the open fails. The assert text joins app, base and root in
    // decimal: 0x1234 is 4660.
    REGISTRY reg(app_.c_str(), "Software\\Torvo\\", static_cast<intptr_t>(0x1234));   // no such root
    EXPECT_EQ(nullptr, reg.hkApp);
    EXPECT_TRUE(asserts.Raised("this->hkApp!=NULL"));
    EXPECT_NE(std::string::npos, asserts.Text().find(app_ + "/Software\\Torvo\\/4660"));
    // Every later call fails quietly: false, empty text, a count of 0.
    EXPECT_FALSE(reg.Write("v", "x"));
    EXPECT_EQ("", Text(reg.Read("v")));
    STRING names;
    EXPECT_EQ(0, reg.EnumValues(names));
    EXPECT_FALSE(reg.DeleteKey("x"));
    // Close is called on a key that was never opened.
    reg.Close();
}

TEST(AutoRun, SetsAndDeletesTheRunValue)
{
    const char* run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, run, &key));   // present on a real system
    std::string name = "TorvoAutoRunTest" + std::to_string(GetCurrentProcessId());

    ASSERT_TRUE(OSYS::SetAutoRun(name.c_str(), "<SELF>"));
    char value[MAX_PATH * 4] = {0}, self[MAX_PATH * 4] = {0};
    DWORD size = sizeof(value), type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size));
    GetModuleFileNameA(nullptr, self, sizeof(self));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    std::string quoted = std::string("\"") + self + "\"";   // a path with blanks stays one path
    EXPECT_STREQ(quoted.c_str(), value);
    EXPECT_EQ(static_cast<DWORD>(quoted.size() + 1), size);   // with its terminating zero

    ASSERT_TRUE(OSYS::SetAutoRun(name.c_str(), "\"C:\\x y\\tool.exe\" -tray"));
    size = sizeof(value);
    RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    EXPECT_STREQ("\"C:\\x y\\tool.exe\" -tray", value);

    // A null command deletes the value; deleting it a second time returns false.
    EXPECT_TRUE(OSYS::SetAutoRun(name.c_str(), nullptr));
    EXPECT_NE(ERROR_SUCCESS, RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(OSYS::SetAutoRun(name.c_str(), nullptr));   // nothing left to delete
    RegCloseKey(key);
}
