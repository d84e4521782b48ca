// The uninstall entry's values: their order and contents, the shortcut
// values, and the size of the installed files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "registration.h"

namespace fs = std::filesystem;

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

Values Flatten(const std::vector<REGVALUE>& values)
{
    Values flat;
    for (const REGVALUE& v : values)
        flat.emplace_back(std::string(v.Name),
                          v.IsNumber ? "dword:" + std::to_string(v.Number) : std::string(v.Text));
    return flat;
}

STRINGARRAY ToolConfig()
{
    STRINGARRAY config;
    config.Value("AppName") = "Tool";
    config.Value("AppVersion") = "2.1";
    config.Value("IniKey") = "Tool";
    config.Value("StartmenuName") = "Torvo Tool";
    config.Value("UninstallIcon") = "bin\\tool.exe";
    config.Value("ProtectedFiles") = "user.ini|data/db.dat";
    return config;
}

TEST(UninstallEntry, ValuesInOrderThenWhatWindowsShows)
{
    STRINGARRAY config = ToolConfig();
    config.Value("UninstallEmail") = "support@example.test;Tool support";
    Values expected = {
        {"DisplayName", "Torvo Tool"},
        {"DisplayVersion", "2.1"},
        {"DisplayIcon", "C:\\Prog\\bin\\tool.exe"},
        {"Publisher", "Torvo Software"},
        {"URLInfoAbout", "http://maker.example/"},
        {"AppName", "Tool"},
        {"Version", "2.1"},
        {"UninstallString", "\"C:\\Prog\\Setup.exe\" -remove \"Tool\""},
        {"UninstallFiles", "|bin/tool.exe|readme.txt"},
        {"UninstallPath", "C:\\Prog"},
        {"UninstallProtect", "user.ini|data/db.dat"},
        {"UninstallEmail", "support@example.test;Tool support"},
        {"InstallLocation", "C:\\Prog"},
        {"QuietUninstallString", "\"C:\\Prog\\Setup.exe\" -remove \"Tool\" /SILENT"},
        {"EstimatedSize", "dword:17"},
        {"NoModify", "dword:1"},
        {"NoRepair", "dword:1"},
    };
    EXPECT_EQ(Flatten(UninstallEntryValues(config, "C:\\Prog", STRING("|bin/tool.exe|readme.txt"),
                                           "http://maker.example/", 17)),
              expected);
}

TEST(UninstallEntry, EmailOnlyWithASemicolonAndMissingKeysAreEmpty)
{
    for (const char* email : std::vector<const char*>{"", "support@example.test", nullptr}) {
        SCOPED_TRACE(email ? email : "<missing>");
        STRINGARRAY config;
        config.Value("IniKey") = "Tool";
        if (email)
            config.Value("UninstallEmail") = email;
        Values values = Flatten(UninstallEntryValues(config, "C:\\Prog", STRING(""), TORVO_URL_INFO_ABOUT, 0));
        ASSERT_EQ(values.size(), 16u);
        EXPECT_EQ(values[11].first, "InstallLocation");
        EXPECT_EQ(values[0], (std::pair<std::string, std::string>("DisplayName", "")));
        EXPECT_EQ(values[2], (std::pair<std::string, std::string>("DisplayIcon", "C:\\Prog\\")));
        EXPECT_EQ(values[10], (std::pair<std::string, std::string>("UninstallProtect", "")));
    }
}

TEST(UninstallEntry, CommandQuotesProgramAndKey)
{
    EXPECT_EQ(std::string(UninstallCommand("C:\\Prog", "Tool")), "\"C:\\Prog\\Setup.exe\" -remove \"Tool\"");
    EXPECT_EQ(std::string(UninstallCommand("C:\\Program Files\\My Tool", "My Tool")),
              "\"C:\\Program Files\\My Tool\\Setup.exe\" -remove \"My Tool\"");
}

TEST(UninstallEntry, OnlyAnIniKeyWithTextNamesAKey)
{
    STRINGARRAY config;
    EXPECT_FALSE(HasUninstallKey(config));
    config.Value("IniKey");   // looked up: present but null
    EXPECT_FALSE(HasUninstallKey(config));
    config.Value("IniKey") = "";
    EXPECT_FALSE(HasUninstallKey(config));
    config.Value("IniKey") = "Tool";
    EXPECT_TRUE(HasUninstallKey(config));
}

TEST(ShortcutValues, WrittenOnlyForListsWithNames)
{
    EXPECT_EQ(Flatten(ShortcutValues("G:\\Group\\Tool", STRING("Tool|Home"), STRING("Tool"))),
              (Values{{"UninstallStartmenu", "G:\\Group\\Tool"},
                      {"UninstallStartmenuFiles", "Tool|Home"},
                      {"UninstallDesktopFiles", "Tool"}}));
    EXPECT_EQ(Flatten(ShortcutValues("G:\\Group\\Tool", STRING(""), STRING("Tool"))),
              (Values{{"UninstallDesktopFiles", "Tool"}}));
    EXPECT_TRUE(ShortcutValues("G:\\Group\\Tool", STRING(), STRING("")).empty());
}

class InstalledSize : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("installed_size_" + std::to_string(std::random_device()()));
        fs::create_directories(dir / "bin");
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& name, size_t bytes) { std::ofstream(dir / name, std::ios::binary) << std::string(bytes, 'x'); }
    fs::path dir;
};

TEST_F(InstalledSize, SumOfTheListedFilesRoundedUpToKiB)
{
    Write("bin/a.exe", 1024);
    Write("readme.txt", 1025);
    Write("unlisted.dat", 50000);
    std::string d = dir.string();
    EXPECT_EQ(InstalledSizeKiB(d.c_str(), STRING("|bin/a.exe|readme.txt|gone.txt")), 3u);
    EXPECT_EQ(InstalledSizeKiB(d.c_str(), STRING("|bin/a.exe")), 1u);
    // A name listed again (custom.fil over setup.fil) is one file.
    EXPECT_EQ(InstalledSizeKiB(d.c_str(), STRING("|bin/a.exe|readme.txt|bin/a.exe|README.TXT")), 3u);
    // A directory in the list counts nothing.
    EXPECT_EQ(InstalledSizeKiB(d.c_str(), STRING("|bin")), 0u);
    EXPECT_EQ(InstalledSizeKiB(d.c_str(), STRING("")), 0u);
}

} // namespace
