// The uninstall driver's decisions without Windows: title and product name,
// the vendor, when the relaunch is possible, the private folder and the
// command line of the relaunched copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uninstall.h"

using namespace UNINSTALL;

TEST(Uninstall, TitleAndProductName)
{
    EXPECT_STREQ(WindowTitle(STRING("Torvo Uninstall"), STRING("Tool")), "Tool Uninstall");
    EXPECT_STREQ(WindowTitle(STRING("Désinstallation de Torvo (Torvo)"), STRING("Tool")),
                 "Désinstallation de Tool (Tool)");
    EXPECT_STREQ(WindowTitle(STRING("torvo Uninstall"), STRING("Tool")), "torvo Uninstall");   // case-sensitive
    // A key without AppName (or with an empty one) shows the key name.
    EXPECT_STREQ(ChooseProductName(STRING("Tool"), STRING("ToolKey")), "Tool");
    EXPECT_STREQ(ChooseProductName(STRING(""), STRING("ToolKey")), "ToolKey");
    EXPECT_STREQ(ChooseProductName(STRING(), STRING("ToolKey")), "ToolKey");
}

TEST(Uninstall, VendorOfTheProductKeys)
{
    EXPECT_STREQ(VendorName("Quillgate"), "Ovrin");
    EXPECT_STREQ(VendorName("QUILLGATE Reader 2"), "Ovrin");
    EXPECT_STREQ(VendorName("Quill"), "Torvo");
    EXPECT_STREQ(VendorName("Tool"), "Torvo");
    EXPECT_STREQ(VendorName(nullptr), "Torvo");
}

TEST(Uninstall, RelaunchNeedsTempAndTwoLibraries)
{
    EXPECT_TRUE(CanRelaunch(STRING("C:\\Temp"), true, 2));
    EXPECT_TRUE(CanRelaunch(STRING("C:\\Temp"), true, 5));
    EXPECT_FALSE(CanRelaunch(STRING("C:\\Temp"), true, 1));    // one is not enough
    EXPECT_FALSE(CanRelaunch(STRING("C:\\Temp"), false, 4));   // TEMP names no folder
    EXPECT_FALSE(CanRelaunch(STRING(), true, 4));              // TEMP not set
    EXPECT_FALSE(CanRelaunch(STRING(""), true, 4));
}

TEST(Uninstall, PrivateFolderBelowTempNewForEveryAttempt)
{
    const unsigned char random[16] = {0x00, 0x1f, 0xa0, 0xff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xee};
    STRING first = PrivateFolderName("C:\\Temp", random, 16);
    EXPECT_STREQ(first, "C:\\Temp\\TorvoUninstall-001fa0ff0102030405060708090a0bee");
    EXPECT_STREQ(PrivateFolderName("C:\\Temp\\", random, 2), "C:\\Temp\\TorvoUninstall-001f");
    EXPECT_TRUE(IsPrivateFolder(first, STRING("C:\\Temp")));
    EXPECT_TRUE(IsPrivateFolder(STRING("c:\\temp\\torvouninstall-1-2-3\\"), STRING("C:\\Temp\\")));
    // Only our own folders directly below TEMP: never the installation
    // folder of a copy started with -final by hand, never TEMP itself.
    EXPECT_FALSE(IsPrivateFolder(STRING("C:\\Program Files\\Tool"), STRING("C:\\Temp")));
    EXPECT_FALSE(IsPrivateFolder(STRING("C:\\Temp"), STRING("C:\\Temp")));
    EXPECT_FALSE(IsPrivateFolder(STRING("C:\\Temp\\Other"), STRING("C:\\Temp")));
    EXPECT_FALSE(IsPrivateFolder(STRING("C:\\Temp\\x\\TorvoUninstall-1-2-3"), STRING("C:\\Temp")));
    EXPECT_FALSE(IsPrivateFolder(STRING("C:\\Temp\\TorvoUninstall-1"), STRING("")));
}

TEST(Uninstall, RelaunchArgumentsQuoteTheKeyAndCarryLanguageAndLogging)
{
    struct CASE {
        const char* key;
        std::vector<const char*> words;
        const char* expected;
    };
    const CASE cases[] = {
        {"Tool", {"-remove", "Tool"}, "-remove \"Tool\" -final"},
        {"My Tool 2", {"/remove:My Tool 2"}, "-remove \"My Tool 2\" -final"},
        {"Tool", {"/LANG:GER", "-lang", "FRENCH", "/NOASSERT", "/ORDER", "other"},
         "-remove \"Tool\" -final /LANG:GER -lang FRENCH /NOASSERT"},
        {"Tool", {"/LOG:3", "/LOGDEBUG", "/LOGIT:D:\\logs\\u.log", "/LOGITKEEP:UNIQUE"},
         "-remove \"Tool\" -final /LOG:3 /LOGDEBUG /LOGIT:D:\\logs\\u.log /LOGITKEEP:UNIQUE"},
        // A log named without a folder would be written into the private
        // folder, which goes afterwards: it is written into TEMP instead.
        {"Tool", {"/LOGIT"}, "-remove \"Tool\" -final /LOGIT:C:\\Temp\\logit.log"},
        {"Tool", {"/logithard:u.log"}, "-remove \"Tool\" -final /logithard:C:\\Temp\\u.log"},
        {"Tool", {"/LOGITKEEP:my log.txt"}, "-remove \"Tool\" -final \"/LOGITKEEP:C:\\Temp\\my log.txt\""},
        {"Tool", {"/LOGITCLOSE", "/LOGX"}, "-remove \"Tool\" -final"},
        // A silent removal stays silent in the copy.
        {"Tool", {"-remove", "Tool", "/SILENT", "/LOGIT"},
         "-remove \"Tool\" -final /SILENT /LOGIT:C:\\Temp\\logit.log"},
        {"Tool", {"-silent", "/SILENTLY", "SILENT", ""}, "-remove \"Tool\" -final -silent"},
        // A passive one too; its log file, a full path, is shared as it stands.
        {"Tool", {"/PASSIVE", "/LOG:C:\\logs\\d d.log", "/PASSIVELY"},
         "-remove \"Tool\" -final /PASSIVE \"/LOG:C:\\logs\\d d.log\""},
        // The switch that names the entry's root goes along, so the copy takes the same entry.
        {"Tool", {"-remove", "Tool", "/CURRENTUSER", "-allusers", "/ALLUSERSX"},
         "-remove \"Tool\" -final /CURRENTUSER -allusers"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_STREQ(RelaunchArguments(STRING(c.key), c.words.data(), static_cast<int>(c.words.size()), "C:\\Temp"),
                     c.expected);
    }
}

TEST(Uninstall, ReportArgumentCarriesTwoPointerSizedHandles)
{
    uintptr_t pipe = 0, process = 0;
    STRING word = ReportArgument(0x1c4, static_cast<uintptr_t>(-1) - 2);
    ASSERT_EQ(word.Left(8), STRING("/REPORT:"));
    ASSERT_TRUE(ParseReportValue(word + 8, &pipe, &process)) << static_cast<const char*>(word);
    EXPECT_EQ(pipe, 0x1c4u);
    EXPECT_EQ(process, static_cast<uintptr_t>(-1) - 2);

    ASSERT_TRUE(ParseReportValue("A0,b", &pipe, &process));
    EXPECT_EQ(pipe, 0xa0u);
    EXPECT_EQ(process, 0xbu);
    std::string tooLong(2 * sizeof(uintptr_t) + 1, 'f');
    const std::vector<const char*> bad = {"",      "1c4",   "1c4,", ",8",     "1c4,8,9", "1c4;8",
                                          "0,8",   "1c4,0", "x1,8", "1c4,8 ", nullptr};
    for (const char* value : bad)
        EXPECT_FALSE(ParseReportValue(value, &pipe, &process)) << (value ? value : "null");
    EXPECT_FALSE(ParseReportValue((tooLong + ",8").c_str(), &pipe, &process));
    EXPECT_EQ(pipe, 0xa0u) << "a refused value changes nothing";
}
