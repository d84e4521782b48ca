// Unattended runs: the switches, the destination they choose, the lock name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app.h"
#include "silent.h"
#include "stringtext.h"

namespace {

// Replaces the global argument list with a program path followed by the given words.
void CommandLine(const std::vector<std::string>& words)
{
    APP::ClearArguments();
    APP::AddArgument("C:\\setup\\setup.exe");
    for (const std::string& word : words)
        APP::AddArgument(word.c_str());
}

} // namespace

TEST(Silent, SwitchesInBothForms)
{
    // A slash or a dash introduces a switch in any case. "/DIR:" carries the folder in the same
    // word, while "-DIR" takes the next word. /SILENT still counts after -remove and its key, and
    // a missing folder reads as null.
    const struct {
        std::vector<std::string> words;
        bool silent;
        std::string dir;
    } cases[] = {
        {{}, false, "<null string>"},
        {{"/SILENT"}, true, "<null string>"},
        {{"-silent", "/DIR:C:\\Tools\\My Tool"}, true, "C:\\Tools\\My Tool"},
        {{"-DIR", "D:\\Apps\\Tool\\\\"}, false, "D:\\Apps\\Tool"},     // trailing backslashes go
        {{"/DIR:E:\\"}, false, "E:\\"},                               // a drive root keeps its own
        {{"/SILENTLY"}, false, "<null string>"},                      // not a prefix test
        {{"-remove", "Key", "/SILENT"}, true, "<null string>"},
        {{"-DIR"}, false, "<null string>"},                           // no word follows
    };
    for (const auto& c : cases) {
        CommandLine(c.words);
        SCOPED_TRACE(c.words.empty() ? std::string("(none)") : c.words[0]);
        EXPECT_EQ(SilentRun(), c.silent);
        EXPECT_EQ(Text(DirArgument()), c.dir);
    }
    // The arguments are global, so they are cleared for the tests that follow.
    APP::ClearArguments();
}

TEST(Silent, OnlyFullPathsAreDestinations)
{
    // A full path is a letter drive followed by a colon and a backslash, or a UNC form with both a
    // server name and a share name. Drive-relative, rooted, dotted, digit-drive and null paths are
    // not.
    const struct {
        const char* path;
        bool full;
    } cases[] = {
        {"C:\\Program Files\\Tool", true}, {"z:\\", true},           {"\\\\server\\share", true},
        {"\\\\server\\share\\Tool", true},  {"", false},             {nullptr, false},
        {"Tool", false},                   {"C:Tool", false},       {"\\Tool", false},
        {"..\\Tool", false},               {"\\\\server", false},   {"\\\\server\\", false},
        {"\\\\\\share", false},            {"1:\\Tool", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFullPath(c.path), c.full) << (c.path ? c.path : "<null>");
}

TEST(Silent, PreviousInstallationThenDirThenInstallPath)
{
    STRING none;
    STRING previous("C:\\Old\\Tool"), dir("D:\\New"), installPath("C:\\Program Files\\Tool");
    // An empty previous installation counts as none, just as a null one does, so the /DIR value is
    // taken next.
    EXPECT_EQ(Text(ChooseDestination(previous, dir, installPath)), "C:\\Old\\Tool");
    EXPECT_EQ(Text(ChooseDestination(none, dir, installPath)), "D:\\New");
    EXPECT_EQ(Text(ChooseDestination(STRING(""), dir, installPath)), "D:\\New");
    EXPECT_EQ(Text(ChooseDestination(none, none, installPath)), "C:\\Program Files\\Tool");
}

TEST(Silent, LockNamePerProductWhateverTheCase)
{
    // The name is "Global\\TorvoSetup." plus the product name in lower case, with each backslash
    // turned into an underscore; a null name leaves nothing after the dot.
    EXPECT_EQ(std::string(SetupLockName("TorvoTool")), "Global\\TorvoSetup.torvotool");
    EXPECT_EQ(std::string(SetupLockName("TORVOTOOL")), std::string(SetupLockName("torvotool")));
    EXPECT_EQ(std::string(SetupLockName("My\\Tool")), "Global\\TorvoSetup.my_tool");
    EXPECT_EQ(std::string(SetupLockName(nullptr)), "Global\\TorvoSetup.");
}
