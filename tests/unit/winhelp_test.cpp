// Help: the contents file's context ids and the context lookup.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assertlog.h"
#include "testpaths.h"
#include "torvo.h"
#include "winhelp.h"

namespace {

// One call to the help viewer as Record sees it: the viewer command and the context id.
struct SHOWN {
    int command, context;
    bool operator==(const SHOWN& o) const { return command == o.command && context == o.context; }
};
// Record is a plain function, so its calls are collected in this global; SetUp clears it before
// each test.
std::vector<SHOWN> Shown;

// Returning true reports each viewer call as successful.
bool Record(const char*, int command, int context)
{
    Shown.push_back({command, context});
    return true;
}

// Reads the whole file as bytes; a missing file gives an empty string, which is the start point
// for the missing-file test.
std::string ReadAll(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WinHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Shown.clear();
        help.SetViewer(Record);
    }
    WINHELP help;
};

} // namespace

TEST(HelpContentsName, LastThreeCharactersBecomeCnt)
{
    // The last three characters are replaced and the rest keeps its case; with fewer than three
    // characters the result is just "cnt".
    EXPECT_STREQ("order.cnt", HelpContentsName("order.hlp"));
    EXPECT_STREQ("C:\\x\\ORDER.cnt", HelpContentsName("C:\\x\\ORDER.HLP"));
    EXPECT_STREQ("cnt", HelpContentsName("ab"));
}

TEST_F(WinHelpTest, FreshObjectHasNoHelp)
{
    EXPECT_FALSE(help.IsPresent());
    EXPECT_EQ(-1, help.GetDefaultContext());
    EXPECT_EQ(-1, help.HelpIds[0]);
    EXPECT_FALSE(help.ShowContext(120));
    EXPECT_TRUE(Shown.empty());
}

TEST_F(WinHelpTest, ContentsFileListsTheContexts)
{
    help.Load(testpaths::Source("tests/fixtures/help/order.hlp").c_str());
    EXPECT_TRUE(help.IsPresent());
    // Numbered topics only; a topic named by text is no context id.
    EXPECT_EQ(4, help.NumHelpIds);
    EXPECT_EQ((std::vector<int>{120, 130, 140, 9000}),
              std::vector<int>(help.HelpIds, help.HelpIds + help.NumHelpIds));
    // The list of ids is ended by -1 after the last one.
    EXPECT_EQ(-1, help.HelpIds[help.NumHelpIds]);

    EXPECT_TRUE(help.ShowContext(120));
    EXPECT_TRUE(help.ShowContext(140));
    // Ids missing from the contents file are refused without calling the viewer.
    EXPECT_FALSE(help.ShowContext(121));
    EXPECT_FALSE(help.ShowContext(0));
    EXPECT_EQ((std::vector<SHOWN>{{HELPVIEWER_CONTEXT, 120}, {HELPVIEWER_CONTEXT, 140}}), Shown);

    help.Quit();
    EXPECT_EQ((SHOWN{HELPVIEWER_QUIT, 0}), Shown.back());
}

// 500 is mapped twice, and only the first pair, to 130, is used; 501 maps to 999, which is not a
// help id, so it is refused. The loop then fills the map from NumContexts up to its size, and one
// more pair is refused.
TEST_F(WinHelpTest, ContextMapTranslatesFirstMatchingPair)
{
    help.Load(testpaths::Source("tests/fixtures/help/order.hlp").c_str());
    ASSERT_TRUE(help.AddContext(500, 130));
    ASSERT_TRUE(help.AddContext(500, 140));
    ASSERT_TRUE(help.AddContext(501, 999));
    EXPECT_TRUE(help.ShowContext(500));
    EXPECT_FALSE(help.ShowContext(501));
    EXPECT_EQ((std::vector<SHOWN>{{HELPVIEWER_CONTEXT, 130}}), Shown);

    for (int i = help.NumContexts; i < ARRAYMAX(help.ContextMap); ++i)
        ASSERT_TRUE(help.AddContext(i, i));
    EXPECT_FALSE(help.AddContext(1, 1));
    EXPECT_EQ(ARRAYMAX(help.ContextMap), help.NumContexts);
}

TEST_F(WinHelpTest, MissingContentsFileAssertsAndLeavesNoContexts)
{
    // NOQUESTIONS suppresses the dialog while the assertion is still logged; only the bytes
    // appended after before are checked.
    NOQUESTIONS quiet;
    std::string before = ReadAll("assert.log");
    std::string file = testing::TempDir() + "no-such-help.hlp";
    help.Load(file.c_str());
    EXPECT_TRUE(help.IsPresent());
    EXPECT_EQ(0, help.NumHelpIds);
    EXPECT_FALSE(help.ShowContext(120));
    std::string added = ReadAll("assert.log").substr(before.size());
    EXPECT_NE(std::string::npos, added.find("fhelpcnt!=NULL")) << added;
    EXPECT_NE(std::string::npos, added.find("no-such-help.cnt")) << added;
}

// Writes 300 numbered topics after one over-long line; ids 1 to 256 are kept, so 256 sits at index
// 255 and 257 is unknown.
TEST_F(WinHelpTest, MoreIdsThanTheTableHoldsStopAtTheLimit)
{
    std::string base = testing::TempDir() + "many";
    {
        std::ofstream cnt(base + ".cnt");
        cnt << "1 A line far longer than any contents line " << std::string(1500, 'x') << "=7\n";
        for (int i = 1; i <= 300; ++i)
            cnt << "2 Topic " << i << "=" << i << "\n";
    }
    NOQUESTIONS quiet;
    help.Load((base + ".hlp").c_str());
    EXPECT_EQ(ARRAYMAX(help.HelpIds), help.NumHelpIds);
    EXPECT_EQ(1, help.HelpIds[0]);   // the over-long line was skipped whole
    EXPECT_EQ(256, help.HelpIds[255]);
    EXPECT_TRUE(help.ShowContext(256));
    EXPECT_FALSE(help.ShowContext(257));
    std::remove((base + ".cnt").c_str());
}
