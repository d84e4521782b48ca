// Installer logic without windows: language variants of setup.cfg keys, the
// default destination, the install mode from an installed version, the
// licence text and the DeleteAfterExtract list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "install.h"
#include "stringtext.h"

namespace fs = std::filesystem;

namespace {

// Collects the array's keys as std::string in the order Keys() returns them. The tests compare the
// result against fixed vectors, so they depend on that order.
std::vector<std::string> KeysOf(STRINGARRAY& array)
{
    std::vector<std::string> keys;
    DYNARRAY copy = array.Keys();
    for (int i = 0; i < copy.Count(); ++i)
        keys.push_back(Text(copy.Item(i)));
    return keys;
}

// With suffix ".ger", the value of "FinishMsg.ger" ("B") replaces "FinishMsg" and the suffixed key
// goes. "WelcomeMsg.GER" matches the suffix regardless of case and creates "WelcomeMsg".
// "FinishMsg.eng" and "Readme.txt" carry some other dotted ending and are removed. "AppName" has
// no dot and stays untouched.
TEST(ApplyLanguageKeys, SuffixedKeyReplacesItsBaseOthersWithADotGo)
{
    STRINGARRAY config;
    config.Value("FinishMsg") = "A";
    config.Value("FinishMsg.ger") = "B";
    config.Value("FinishMsg.eng") = "C";
    config.Value("Readme.txt") = "r";
    config.Value("WelcomeMsg.GER") = "upper-case suffix";
    config.Value("AppName") = "Tool";
    ApplyLanguageKeys(config, ".ger");
    EXPECT_EQ(KeysOf(config), (std::vector<std::string>{"AppName", "FinishMsg", "WelcomeMsg"}));
    EXPECT_EQ(Text(config.Value("FinishMsg")), "B");
    EXPECT_EQ(Text(config.Value("WelcomeMsg")), "upper-case suffix");
    EXPECT_EQ(Text(config.Value("AppName")), "Tool");
}

// A variant with no base key creates the base key. An empty variant value is copied as an empty
// value rather than being treated as absent.
TEST(ApplyLanguageKeys, VariantOfAMissingKeyCreatesItAndKeepsEmptyValues)
{
    STRINGARRAY config;
    config.Value("Teaser1.eng") = "";
    config.Value("Url.eng") = "http://example.test/en";
    ApplyLanguageKeys(config, ".eng");
    EXPECT_EQ(KeysOf(config), (std::vector<std::string>{"Teaser1", "Url"}));
    EXPECT_EQ(Text(config.Value("Teaser1")), "");
    EXPECT_EQ(Text(config.Value("Url")), "http://example.test/en");
}

// The suffix is longer than the key, so "a.b" can never end in it. As a dotted key that is not the
// chosen language, it is dropped and the array ends up empty.
TEST(ApplyLanguageKeys, SuffixLongerThanTheKeyRemovesIt)
{
    STRINGARRAY config;
    config.Value("a.b") = "x";
    ApplyLanguageKeys(config, ".hungarian");
    EXPECT_TRUE(KeysOf(config).empty());
}

// ConfigDefault stores the default only when the key is absent and returns the stored value
// otherwise. ConfigNumber takes the leading digits, so "12abc" gives 12, while an empty or missing
// value gives 0.
TEST(SetupConfigValues, StoredDefaultsAndNumbers)
{
    STRINGARRAY config;
    config.Value("NoFinalPopup") = "";
    EXPECT_EQ(Text(ConfigDefault(config, "DesktopIcon", "1")), "1");
    EXPECT_TRUE(config.Has("DesktopIcon"));
    EXPECT_EQ(Text(ConfigDefault(config, "NoFinalPopup", "0")), "");   // present, even if empty
    EXPECT_EQ(ConfigNumber(config, "NoFinalPopup"), 0);
    config.Value("IdIcon") = "12abc";
    EXPECT_EQ(ConfigNumber(config, "IdIcon"), 12);
    EXPECT_EQ(ConfigNumber(config, "Missing"), 0);
}

// Elements are split at '|', empty elements are skipped, and a callback returning false ends the
// walk.
TEST(ForEachListElement, VisitsTheNonEmptyElementsInOrder)
{
    struct CASE {
        const char* list;
        std::vector<std::string> elements;
    } cases[] = {
        {"", {}},
        {"|||", {}},
        {"a", {"a"}},
        {"a|b|c", {"a", "b", "c"}},
        {"|a||b|", {"a", "b"}},
        {"dir\\file.txt|dir\\|x y", {"dir\\file.txt", "dir\\", "x y"}},
    };
    for (const CASE& c : cases) {
        std::vector<std::string> seen;
        ForEachListElement(STRING(c.list), [&seen](const STRING& e) {
            seen.emplace_back(static_cast<const char*>(e));
            return true;
        });
        EXPECT_EQ(seen, c.elements) << "list \"" << c.list << "\"";
    }

    int visits = 0;
    // A null STRING is walked like an empty list: the callback is never called.
    ForEachListElement(STRING(), [&visits](const STRING&) { return ++visits, true; });
    EXPECT_EQ(visits, 0) << "a null list has no elements";

    std::vector<std::string> firstTwo;
    // After "a" the size is 1 and the callback returns true. After "b" it is 2 and returns false,
    // so "c" and "d" are never visited.
    ForEachListElement(STRING("a|b|c|d"), [&firstTwo](const STRING& e) {
        firstTwo.emplace_back(static_cast<const char*>(e));
        return firstTwo.size() < 2;
    });
    EXPECT_EQ(firstTwo, (std::vector<std::string>{"a", "b"}));
}

TEST(ForEachListElement, LongListsAndAVisitThatChangesTheSource)
{
    // An installed-files list of a large product: every element, once.
    STRING list("");
    // Builds "f0|f1|...|f19999": the first element gets no leading separator.
    for (int i = 0; i < 20000; ++i)
        list.Append(i ? "|f" : "f").Append(STRING(std::to_string(i).c_str()));
    int count = 0;
    bool inOrder = true;
    ForEachListElement(list, [&](const STRING& e) {
        // Element number count must read "f" followed by count. A skipped, repeated or reordered
        // element clears the flag for good.
        inOrder = inOrder && std::string(static_cast<const char*>(e)) == "f" + std::to_string(count);
        ++count;
        list.Append("|grown");   // the walk goes over the list as it was
        return true;
    });
    EXPECT_EQ(count, 20000);
    EXPECT_TRUE(inOrder);
}

// A leading '*' marks the rest as the whole destination. Otherwise the path is joined under the
// program-files folder with exactly one backslash between them, whether either side brings its
// own. An empty or null path yields the program-files folder without its trailing backslash, and a
// lone "*" yields an empty destination.
TEST(InstallPathDestination, StarPathProgramFilesAndJoins)
{
    struct Case {
        const char* installPath;
        const char* programFiles;
        const char* expected;
    } cases[] = {
        {"*D:\\Tools", "C:\\Program Files\\", "D:\\Tools"},
        {"\\Vendor\\Tool", "C:\\Program Files\\", "C:\\Program Files\\Vendor\\Tool"},
        {"\\Vendor\\Tool", "C:\\Program Files", "C:\\Program Files\\Vendor\\Tool"},
        {"Vendor\\Tool", "C:\\Program Files\\", "C:\\Program Files\\Vendor\\Tool"},
        {"", "C:\\Program Files\\", "C:\\Program Files"},
        {nullptr, "C:\\Program Files\\", "C:\\Program Files"},
        {"*", "C:\\Program Files\\", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(InstallPathDestination(c.installPath, c.programFiles)), c.expected)
            << (c.installPath ? c.installPath : "<null>");
}

// Only a full path is a destination: anything else would be taken relative
// to the setup folder and the product installed into it.
TEST(DestinationProblem, OnlyAFullPathWillDo)
{
    // 0 means the folder is a full path. Whitespace alone counts as empty. A drive needs a letter,
    // a colon and a backslash or slash. A UNC path needs both a server and a share name.
    struct {
        const char* folder;
        int problem;
    } cases[] = {
        {"C:\\Program Files\\Tool", 0},
        {"d:/tools", 0},
        {"C:\\", 0},
        {"\\\\server\\share\\Tool", 0},
        {"\\\\server\\share", 0},
        {nullptr, DEST_STRING_EMPTY},
        {"", DEST_STRING_EMPTY},
        {"   ", DEST_STRING_EMPTY},
        {"Tool", DEST_STRING_NOTFULL},
        {".", DEST_STRING_NOTFULL},
        {"..\\Tool", DEST_STRING_NOTFULL},
        {"\\Program Files\\Tool", DEST_STRING_NOTFULL},   // the current drive's
        {"C:", DEST_STRING_NOTFULL},                         // the drive's current folder
        {"C:Tool", DEST_STRING_NOTFULL},
        {" C:\\Tool", DEST_STRING_NOTFULL},
        {"1:\\Tool", DEST_STRING_NOTFULL},
        {"\\\\server", DEST_STRING_NOTFULL},
        {"\\\\server\\", DEST_STRING_NOTFULL},
        {"\\\\\\share", DEST_STRING_NOTFULL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DestinationProblem(c.folder), c.problem) << (c.folder ? c.folder : "(null)");
}

TEST(MakeProductTitle, NameAndVersionOrJustTheName)
{
    // The version is appended after one space only when it is neither null nor empty. A null name
    // gives an empty title.
    EXPECT_STREQ(MakeProductTitle("Tool", "2.1"), "Tool 2.1");
    EXPECT_STREQ(MakeProductTitle("Tool", nullptr), "Tool");
    EXPECT_STREQ(MakeProductTitle("Tool", ""), "Tool");
    EXPECT_STREQ(MakeProductTitle(nullptr, nullptr), "");
}

// The installed version is compared as text with the application's version, ignoring case. Equal
// gives mode "1" and older gives "2", each with one offer flag set. A newer installed version, or
// none at all, presets no mode and sets both flags. "10.0" against "9.0" counts as older because
// '1' sorts before '9'.
TEST(ChooseInstallMode, NotInstalledOlderSameNewerAndNoVersion)
{
    struct Case {
        bool installed;
        const char* installed_version;   // nullptr: no DisplayVersion
        const char* app_version;
        const char* mode;
        bool offer222, offer223;
    } cases[] = {
        {false, nullptr, "2.1", "", false, false},
        {true, "2.0", "2.1", "2", false, true},
        {true, "2.1", "2.1", "1", true, false},
        {true, "2.1a", "2.1A", "1", true, false},     // ignoring case
        {true, "10.0", "9.0", "2", false, true},      // compared as text
        {true, "3.0", "2.1", "", true, true},         // newer installed: nothing preset
        {true, nullptr, "2.1", "", true, true},       // "<NULL>" sorts after digits
    };
    for (const Case& c : cases) {
        // A null installed_version becomes a null STRING, the case the last row checks.
        INSTALLCHOICE choice = ChooseInstallMode(c.installed, STRING(c.installed_version), c.app_version);
        SCOPED_TRACE(c.installed_version ? c.installed_version : "<null>");
        EXPECT_EQ(Text(choice.Mode), c.mode);
        EXPECT_EQ(choice.Offer222, c.offer222);
        EXPECT_EQ(choice.Offer223, c.offer223);
    }
}

TEST(Licence, FileByCodeProgramNameAndLineEnds)
{
    // Code 49 and code 12 choose their own files; any other code, 0 included, falls back to
    // LICENSE.TXT.
    EXPECT_STREQ(LicenceFileName(49), "LIZENZ.TXT");
    EXPECT_STREQ(LicenceFileName(12), "LICENSEFR.TXT");
    EXPECT_STREQ(LicenceFileName(44), "LICENSE.TXT");
    EXPECT_STREQ(LicenceFileName(0), "LICENSE.TXT");

    // Bare "\n" line ends become "\r\n", while an existing "\r\n" is not doubled. Each "$PROGRAM"
    // becomes the product title, and a null text gives "".
    STRING bare("Licence for $PROGRAM.\nLine two\r\nLine three\n\n$PROGRAM ends");
    EXPECT_EQ(Text(PrepareLicenceText(bare, "Tool 2.1")),
              "Licence for Tool 2.1.\r\nLine two\r\nLine three\r\n\r\nTool 2.1 ends");
    EXPECT_EQ(Text(PrepareLicenceText(STRING(), "x")), "");
}

// Each test gets its own temporary folder with a random numeric suffix. The folder is removed with
// everything left in it afterwards.
class DeleteListedFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        dir = fs::temp_directory_path() / ("install_test_" + std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Creates or overwrites a one-byte file in the test folder.
    void Touch(const char* name) { std::ofstream(dir / name) << "x"; }
    fs::path dir;
};

TEST_F(DeleteListedFilesTest, SkipsEmptyElementsStopsAtTheEndAndIgnoresMissingFiles)
{
    Touch("a.tmp");
    Touch("b.tmp");
    Touch("keep.txt");
    // "a.tmp" and "b.tmp" are deleted and counted. The empty element between them is skipped, and
    // "missing.tmp" is neither counted nor stops the call. "keep.txt" is not listed and survives.
    EXPECT_EQ(DeleteListedFiles(dir.string().c_str(), STRING("a.tmp||b.tmp|missing.tmp")), 2);
    EXPECT_FALSE(fs::exists(dir / "a.tmp"));
    EXPECT_FALSE(fs::exists(dir / "b.tmp"));
    EXPECT_TRUE(fs::exists(dir / "keep.txt"));
    // Null and empty lists both delete nothing and return 0.
    EXPECT_EQ(DeleteListedFiles(dir.string().c_str(), STRING()), 0);
    EXPECT_EQ(DeleteListedFiles(dir.string().c_str(), STRING("")), 0);
}

} // namespace
