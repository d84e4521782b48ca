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

// Turns REGVALUEs into name/text pairs, with numbers written as dword:N, so a whole list compares
// in one EXPECT_EQ and prints readably on failure.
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
    // Expected back unchanged as UninstallProtect.
    config.Value("ProtectedFiles") = "user.ini|data/db.dat";
    return config;
}

TEST(UninstallEntry, ValuesInOrderThenWhatWindowsShows)
{
    STRINGARRAY config = ToolConfig();
    config.Value("UninstallEmail") = "support@example.test;Tool support";
    // Order matters as well as content, since vector equality compares position by position;
    // UninstallEmail appears only because the text holds a semicolon.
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
    // DisplayIcon is the install folder joined to UninstallIcon; the 17 comes back as
    // EstimatedSize in dword form.
    EXPECT_EQ(Flatten(UninstallEntryValues(config, "C:\\Prog", STRING("|bin/tool.exe|readme.txt"),
                                           "http://maker.example/", 17)),
              expected);
}

TEST(UninstallEntry, EmailOnlyWithASemicolonAndMissingKeysAreEmpty)
{
    // Empty, without a semicolon and missing all leave UninstallEmail out, giving 16 values
    // instead of 17 and moving InstallLocation from index 12 to 11.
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
        // Even with no icon configured, DisplayIcon still gets the folder and one separator.
        EXPECT_EQ(values[2], (std::pair<std::string, std::string>("DisplayIcon", "C:\\Prog\\")));
        EXPECT_EQ(values[10], (std::pair<std::string, std::string>("UninstallProtect", "")));
    }
}

TEST(UninstallEntry, CommandQuotesProgramAndKey)
{
    // Program path and key are each quoted, so a space in either stays inside one argument.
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
    // The start menu folder is written only together with a non-empty start menu list, so an empty
    // list drops both values.
    EXPECT_EQ(Flatten(ShortcutValues("G:\\Group\\Tool", STRING("Tool|Home"), STRING("Tool"))),
              (Values{{"UninstallStartmenu", "G:\\Group\\Tool"},
                      {"UninstallStartmenuFiles", "Tool|Home"},
                      {"UninstallDesktopFiles", "Tool"}}));
    EXPECT_EQ(Flatten(ShortcutValues("G:\\Group\\Tool", STRING(""), STRING("Tool"))),
              (Values{{"UninstallDesktopFiles", "Tool"}}));
    // A default-constructed STRING and an empty one both count as no list.
    EXPECT_TRUE(ShortcutValues("G:\\Group\\Tool", STRING(), STRING("")).empty());
}

// Of one file: its bytes, nothing for a folder or a file that is not there.
TEST(InstalledSize, FileSizesAndKiBRoundedUp)
{
    // A random suffix keeps concurrent runs from sharing one folder.
    fs::path dir = fs::temp_directory_path() / ("installed_size_" + std::to_string(std::random_device()()));
    fs::create_directories(dir / "bin");
    // 1025 bytes is one more than a KiB, so below it rounds up to 2 KiB.
    std::ofstream(dir / "readme.txt", std::ios::binary) << std::string(1025, 'x');
    EXPECT_EQ(InstalledFileSize((dir / "readme.txt").string().c_str()), 1025u);
    EXPECT_EQ(InstalledFileSize((dir / "bin").string().c_str()), 0u);
    EXPECT_EQ(InstalledFileSize((dir / "gone.txt").string().c_str()), 0u);
    fs::remove_all(dir);

    const struct {
        unsigned long long bytes;
        unsigned long kib;
    } cases[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {4096ull << 30, 0xFFFFFFFFul}, {~0ull, 0xFFFFFFFFul}};
    for (const auto& c : cases)
        EXPECT_EQ(SizeKiB(c.bytes), c.kib) << c.bytes;
}

} // namespace
