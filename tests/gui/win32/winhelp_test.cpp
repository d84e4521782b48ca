// F1: the search through the focused window, the receiving window and the
// default context, on real windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "testpaths.h"
#include "winhelp.h"

namespace {

// Contexts the viewer was asked to show, in order.
std::vector<int> Shown;

// Installed as the viewer. Only HELPVIEWER_CONTEXT requests are recorded, and every call reports
// success.
bool Record(const char*, int command, int context)
{
    if (command == HELPVIEWER_CONTEXT)
        Shown.push_back(context);
    return true;
}

// A visible static child whose control id is id, which is what the help search looks up.
HWND Child(HWND parent, int id)
{
    return CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, parent,
                           (HMENU)(INT_PTR)id, nullptr, nullptr);
}

// A window with a group 300 (not in the contents file) holding control 555
// (not listed) and control 120 (listed), and a group 130 (listed) holding
// control 556. order.cnt lists 120, 130, 140 and 9000.
class HelpSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Shown.clear();
        help.SetViewer(Record);
        help.Load(testpaths::Source("tests/fixtures/help/order.hlp").c_str());
        top = CreateWindowExA(0, "STATIC", "Order", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                              200, nullptr, nullptr, nullptr, nullptr);
        HWND group = Child(top, 300);
        unlisted = Child(group, 555);
        listed = Child(group, 120);
        inListedGroup = Child(Child(top, 130), 556);
    }
    void TearDown() override { DestroyWindow(top); }

    WINHELP help;
    HWND top = nullptr, unlisted = nullptr, listed = nullptr, inListedGroup = nullptr;
};

} // namespace

// Search order: the focused control's id first, then its parents' ids, then the id passed to
// OnHelp, then the default context. When nothing is listed, nothing is shown, yet OnHelp still
// returns true.
TEST_F(HelpSearchTest, SearchOrder)
{
    struct Case {
        const char* name;
        HWND* focus;
        int windowId;
        int defaultContext;
        std::vector<int> shown;
    } cases[] = {
        {"focused listed control", &listed, 0, -1, {120}},
        {"focused control's parent", &inListedGroup, 9000, -1, {130}},
        {"receiving window's id", &unlisted, 9000, 140, {9000}},
        {"default context", &unlisted, 7, 140, {140}},
        {"nothing listed", &unlisted, 7, -1, {}},
    };
    for (const Case& c : cases) {
        Shown.clear();
        help.SetDefaultContext(c.defaultContext);
        SetFocus(*c.focus);
        // Focus is checked because the cases mean nothing if SetFocus did not take.
        ASSERT_EQ(*c.focus, GetFocus()) << c.name;
        EXPECT_TRUE(help.OnHelp(top, c.windowId)) << c.name;
        EXPECT_EQ(c.shown, Shown) << c.name;
    }
}

TEST_F(HelpSearchTest, ShowForWindowClimbsToTheParents)
{
    // It climbs from 556 to its listed parent 130. From 555 the climb reaches 300 and the top
    // window without finding a listed id, so it returns false.
    EXPECT_TRUE(help.ShowForWindow(inListedGroup));
    EXPECT_FALSE(help.ShowForWindow(unlisted));
    EXPECT_EQ(std::vector<int>{130}, Shown);
}

TEST(HelpWithoutFile, LeavesTheMessageToDefaultProcessing)
{
    WINHELP help;
    Shown.clear();
    help.SetViewer(Record);
    help.SetDefaultContext(140);
    // Without a loaded help file, OnHelp returns false and shows nothing, even with a listed
    // default context.
    EXPECT_FALSE(help.OnHelp(GetDesktopWindow(), 140));
    EXPECT_TRUE(Shown.empty());
}
