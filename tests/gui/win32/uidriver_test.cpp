// The UI driver itself: later end-to-end tests trust it to act only as a
// user could and to say clearly what it waited for.
#include <windows.h>

#include <fstream>
#include <thread>

#include "guiresources.h"
#include "guitest.h"
#include "testpaths.h"

using guitest::GuiTest;
using guitest::RunDriven;
using guitest::TestModule;
namespace ui = uidriver;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Ends a message box that the driver failed to answer, so a fault fails the
// test instead of hanging it.
void Dismiss(HWND box)
{
    // Posts to every one of these buttons the box has; the first message the box handles closes
    // it.
    for (int id : {IDCANCEL, IDNO, IDOK})
        if (GetDlgItem(box, id)) PostMessageA(box, WM_COMMAND, id, 0);
}

} // namespace

class UiDriver : public GuiTest {};

TEST_F(UiDriver, AnswersAMessageBoxByItsButtons)
{
    // Answers are matched by caption without regard to case or "&": "no", "Yes", "&Retry" and "ok"
    // must give IDNO, IDYES, IDRETRY and IDOK.
    struct {
        UINT type;
        const char* answer;
        int result;
    } cases[] = {
        {MB_YESNO, "no", IDNO},
        {MB_YESNO, "Yes", IDYES},
        {MB_RETRYCANCEL | MB_ICONERROR, "&Retry", IDRETRY},
        {MB_OK, "ok", IDOK},
    };
    for (const auto& c : cases) {
        std::string text;
        std::thread answering([&] {
            // This query has no process id, so it matches a box with this title from any process.
            HWND box = ui::WaitForMessageBox(ui::WindowQuery::Title("Driver question"));
            ASSERT_NE(nullptr, box) << ui::LastError();
            text = ui::MessageBoxText(box);
            if (!ui::AnswerMessageBox(box, c.answer)) {
                ADD_FAILURE() << ui::LastError();
                Dismiss(box);
            }
        });
        // Blocks until the thread answers or dismisses the box.
        int result = MessageBoxA(nullptr, "Remove everything?", "Driver question", c.type);
        answering.join();
        EXPECT_EQ(c.result, result) << c.answer;
        EXPECT_EQ("Remove everything?", text);
    }
}

TEST_F(UiDriver, NamesTheMissingButtonAndTheOnesThereAre)
{
    std::string error;
    std::thread answering([&] {
        HWND box = ui::WaitForMessageBox();
        ASSERT_NE(nullptr, box) << ui::LastError();
        // An OK/Cancel box has no "retry"; the error must name the box, the missing button and the
        // captions that are there.
        EXPECT_FALSE(ui::AnswerMessageBox(box, "retry"));
        error = ui::LastError();
        // The box is still open after the failed answer and must be closed before the test goes
        // on.
        if (!ui::AnswerMessageBox(box, "cancel")) Dismiss(box);
    });
    MessageBoxA(nullptr, "Go on?", "Driver buttons", MB_OKCANCEL);
    answering.join();
    EXPECT_TRUE(Contains(error, "\"Driver buttons\" has no button \"retry\"")) << error;
    EXPECT_TRUE(Contains(error, "OK")) << error;
    EXPECT_TRUE(Contains(error, "Cancel")) << error;
}

TEST_F(UiDriver, TimeOutsNameWhatWasAwaited)
{
    // A 100 ms timeout: the error repeats the time and describes the query.
    EXPECT_EQ(nullptr, ui::WaitForWindow(ui::WindowQuery::Title("No such window"), 100));
    EXPECT_TRUE(Contains(ui::LastError(), "timed out after 100 ms waiting for a window titled \"No such window\""))
        << ui::LastError();
    // WaitFor puts the caller's description after "waiting for".
    EXPECT_FALSE(ui::WaitFor([] { return false; }, "the moon", 50));
    EXPECT_EQ("timed out after 50 ms waiting for the moon", ui::LastError());
}

TEST_F(UiDriver, ActsOnlyWhereAUserCould)
{
    DIALOG dialog(IDD_LOOP, nullptr, TestModule());
    int result = RunDriven(dialog, [](HWND d) {
        HWND next = ui::Control(d, IDC_LOOP_NEXT);
        HWND edit = ui::Control(d, IDC_LOOP_EDIT);
        ASSERT_NE(nullptr, next);
        // An absent id returns null and the error names the window by its title.
        EXPECT_EQ(nullptr, ui::Control(d, 4711));
        EXPECT_TRUE(Contains(ui::LastError(), "no control 4711 in window \"Loop test\"")) << ui::LastError();

        // Each check changes one thing, expects the driver to refuse as a user could not act, and
        // then puts the control back; the error quotes the id and caption with its "&".
        EnableWindow(next, FALSE);
        EXPECT_FALSE(ui::Click(next));
        EXPECT_TRUE(Contains(ui::LastError(), "button 10781 \"&Next >\": it is disabled")) << ui::LastError();
        EnableWindow(next, TRUE);
        ShowWindow(edit, SW_HIDE);
        EXPECT_FALSE(ui::Type(edit, "x"));
        EXPECT_TRUE(Contains(ui::LastError(), "it is hidden")) << ui::LastError();
        ShowWindow(edit, SW_SHOW);
        EXPECT_FALSE(ui::Click(edit));
        EXPECT_TRUE(Contains(ui::LastError(), "not a button")) << ui::LastError();
        // Unticking a box that is already unticked is a success, not an error.
        EXPECT_TRUE(ui::SetCheck(ui::Control(d, IDC_LOOP_CHECK), false, 100)) << "already unticked";

        EXPECT_TRUE(ui::Type(edit, "abc"));
        // With false the text is added to what is there: "abc" then "de" gives "abcde".
        EXPECT_TRUE(ui::Type(edit, "de", false));
        EXPECT_EQ("abcde", ui::Text(edit));
        EXPECT_TRUE(ui::SetText(edit, "replaced"));
        EXPECT_TRUE(ui::WaitForText(edit, "replaced", 500)) << ui::LastError();
        EXPECT_FALSE(ui::WaitForText(edit, "other", 100));
        // A failed wait reports what the control reads at the end.
        EXPECT_TRUE(Contains(ui::LastError(), "(it reads \"replaced\")")) << ui::LastError();
        EXPECT_EQ("Loop test", ui::Text(d));
        // Clicking Next ends the loop with the button's id, which RunDriven returns.
        EXPECT_TRUE(ui::Click(next));
    });
    EXPECT_EQ(IDC_LOOP_NEXT, result);
}

TEST_F(UiDriver, PicksListEntriesByTextOrIndex)
{
    DIALOG dialog(IDD_LOOP, nullptr, TestModule());
    LISTBOX list(dialog.hWnd, IDC_LOOP_LIST, 1);
    for (const char* text : {"Austria", "Germany", "Greece"}) list.AddString(text);
    RunDriven(dialog, [](HWND d) {
        HWND l = ui::Control(d, IDC_LOOP_LIST);
        std::vector<std::string> expected = {"Austria", "Germany", "Greece"};
        EXPECT_EQ(expected, ui::Items(l));
        // -1 means no entry is selected.
        EXPECT_EQ(-1, ui::SelectedIndex(l));
        // Matching ignores case: "greece" selects "Greece".
        EXPECT_TRUE(ui::Select(l, "greece")) << ui::LastError();
        EXPECT_EQ("Greece", ui::SelectedText(l));
        EXPECT_TRUE(ui::SelectIndex(l, 0)) << ui::LastError();
        EXPECT_EQ(0, ui::SelectedIndex(l));
        EXPECT_FALSE(ui::Select(l, "Spain"));
        EXPECT_TRUE(Contains(ui::LastError(), "no entry \"Spain\" (entries: \"Austria\", \"Germany\", \"Greece\")"))
            << ui::LastError();
        // Index 3 is past the last of the three entries.
        EXPECT_FALSE(ui::SelectIndex(l, 3));
        // Escape ends the loop; its result is not checked here.
        ui::PressEscape(d);
    });
}

TEST_F(UiDriver, FindsWindowsByTitleGlobAndClass)
{
    DIALOG dialog(IDD_LOOP, nullptr, TestModule());
    // The dialog is created but not run, so it is hidden, and the default query finds only visible
    // windows.
    EXPECT_EQ(nullptr, ui::FindTopWindow(ui::WindowQuery::Title("Loop test"))) << "hidden windows are not found";
    ui::WindowQuery hidden = ui::WindowQuery::Title("loop*");
    hidden.visibleOnly = false;
    hidden.className = "#32770";
    hidden.processId = GetCurrentProcessId();
    EXPECT_EQ(dialog.hWnd, ui::FindTopWindow(hidden));
    // Globs match the whole title without regard to case: "*" matches any run, "?" one character,
    // and "Loop" does not match "Loop test".
    EXPECT_TRUE(ui::GlobMatch("Setup - *", "setup - Product 2.0"));
    EXPECT_TRUE(ui::GlobMatch("?oop", "Loop"));
    EXPECT_FALSE(ui::GlobMatch("Loop", "Loop test"));
}

TEST_F(UiDriver, ProgramRunsAScriptAgainstAnotherProcess)
{
    std::string program = testpaths::Binary("tests/driver/uidriver.exe");
    std::string script = testpaths::Binary("tests/uidriver_test_script.txt");
    {
        std::ofstream out(script);
        // Each line gives the window options and a command; 201, 202, 203 and 10781 are the edit,
        // check box, list and Next button of IDD_LOOP, and the click on Next ends the dialog,
        // which wait-gone then waits for.
        out << "# what an end-to-end script does\n"
               "--title \"Loop test\" wait-window\n"
               "--title \"Loop test\" type 201 \"hello world\"\n"
               "--title \"Loop test\" wait-text 201 \"hello world\"\n"
               "--title \"Loop test\" select 203 germany\n"
               "--title \"Loop test\" check 202\n"
               "--title \"Loop test\" state 202\n"
               "--title \"Loop test\" click 10781\n"
               "--title \"Loop test\" wait-gone\n";
    }
    DIALOG dialog(IDD_LOOP, nullptr, TestModule());
    LISTBOX list(dialog.hWnd, IDC_LOOP_LIST, 1);
    for (const char* text : {"Austria", "Germany", "Greece"}) list.AddString(text);
    DWORD scriptCode = 99, failingCode = 99;
    // The failing run goes first, while the dialog is open: clicking the absent control 4711 must
    // fail after 200 ms with exit code 1.
    int result = RunDriven(dialog, [&](HWND d) {
        ui::Process failing;
        ASSERT_TRUE(failing.Start("\"" + program + "\" --title \"Loop test\" --timeout 200 click 4711"))
            << ui::LastError();
        EXPECT_TRUE(failing.Wait(&failingCode, 20000)) << ui::LastError();
        ui::Process run;
        ASSERT_TRUE(run.Start("\"" + program + "\" run \"" + script + "\"")) << ui::LastError();
        // If the script does not finish within 30 s, Escape closes the dialog so that RunDriven
        // returns.
        if (!run.Wait(&scriptCode, 30000)) {
            ADD_FAILURE() << ui::LastError();
            ui::PressEscape(d);
        }
    });
    EXPECT_EQ(1u, failingCode) << "a control that is not there fails the command";
    EXPECT_EQ(0u, scriptCode);
    EXPECT_EQ(IDC_LOOP_NEXT, result);
    // After the loop the dialog still exists, so the state the other process left can be read: the
    // typed text, the tick and the selected entry.
    EXPECT_EQ("hello world", std::string(WINDOW(GetDlgItem(dialog.hWnd, IDC_LOOP_EDIT)).GetText()));
    EXPECT_EQ(BST_CHECKED, CONTROL(dialog.hWnd, IDC_LOOP_CHECK).GetCheck());
    EXPECT_EQ("Germany", std::string(list.GetItemText()));
    // The script file is removed once the checks are done.
    DeleteFileA(script.c_str());
}
