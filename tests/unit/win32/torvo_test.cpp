// The assertion dialog and the list-view hot key, under Wine. A watcher thread
// finds the process's message boxes, records them and answers them, so a box
// that should not appear fails the test instead of hanging it.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "appstate.h"
#include "osys.h"
#include "torvo.h"
#include "filebytes.h"

namespace fs = std::filesystem;

namespace {

// One recorded message box: the window's caption and the text of its static text control, as Found
// reads them.
struct BOX {
    std::string Caption, Text;
};

// Polls the top-level windows every 20 ms on its own thread, records each dialog-class window of
// this process and answers it by posting a click on the configured button. A test creates the
// watcher before the code that shows a box, so any box that appears is closed instead of blocking
// the test, and Boxes tells what was asked.
class BOXWATCHER {
public:
    // The thread is started in the body, so answer, stop, lock, boxes and last are already
    // initialized when Run first reads them.
    explicit BOXWATCHER(int answer) : answer(answer)
    {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    // Run uses this object, so the thread must be joined before the members go away; it sees stop
    // after at most one more enumeration and a 20 ms sleep.
    ~BOXWATCHER()
    {
        stop = true;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    // Returns a copy taken under the lock, so the caller can look at it while the watcher thread
    // keeps appending.
    std::vector<BOX> Boxes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return boxes;
    }

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        BOXWATCHER* w = static_cast<BOXWATCHER*>(self);
        while (!w->stop) {
            EnumWindows(Found, reinterpret_cast<LPARAM>(w));
            Sleep(20);
        }
        return 0;
    }
    // EnumWindows callback, called for every top-level window; it returns TRUE in each case so the
    // enumeration goes on. The posted click works asynchronously, so an answered box can still be
    // there on the next pass; last keeps that handle from being recorded twice, but only the most
    // recent box is remembered.
    static BOOL CALLBACK Found(HWND hwnd, LPARAM param)
    {
        BOXWATCHER* w = reinterpret_cast<BOXWATCHER*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        char cls[64] = "";
        GetClassNameA(hwnd, cls, sizeof(cls));
        // "#32770" is the standard dialog window class, which message boxes use; windows of other
        // processes or classes are ignored.
        if (pid != GetCurrentProcessId() || strcmp(cls, "#32770") != 0 || hwnd == w->last)
            return TRUE;
        BOX box;
        char text[2048] = "";
        GetWindowTextA(hwnd, text, sizeof(text));
        box.Caption = text;
        GetDlgItemTextA(hwnd, 0xFFFF, text, sizeof(text));   // the message box's text control
        box.Text = text;
        {
            std::lock_guard<std::mutex> guard(w->lock);
            // The box is recorded before it is answered, so once the code that showed it returns,
            // Boxes already contains it.
            w->boxes.push_back(box);
        }
        // last is read and written only on the watcher thread, so it needs no lock.
        w->last = hwnd;
        // PostMessage keeps the watcher from waiting on the dialog's thread; WM_COMMAND with
        // BN_CLICKED, the button id and the button's handle acts like a click on that button.
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(w->answer, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, w->answer)));
        return TRUE;
    }

    // Button id sent as the answer, such as IDYES or IDNO.
    int answer;
    HANDLE thread;
    // Set by the destructor's thread and read by the watcher thread.
    std::atomic<bool> stop{false};
    // Guards boxes only.
    std::mutex lock;
    std::vector<BOX> boxes;
    HWND last = nullptr;
};

class TorvoDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("torvo_dialog_" + std::to_string(GetTickCount()));
        fs::create_directories(dir);
        fs::current_path(dir);
        // The tests expect English texts with language 9; the worker test switches to 7 for German
        // ones.
        SetAppLanguage(9);
        // These tests look at the real question, not the test program's answer.
        testAnswer = SetAssertQuestion(nullptr);
    }
    void TearDown() override
    {
        SetAssertQuestion(testAnswer);
        // Closes the log so its file is released before the folder is removed.
        LogOption("/LOGITCLOSE");
        // Undoes a language change made by a test, such as the switch to 7 in the worker test.
        SetAppLanguage(9);
        fs::current_path(old);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path old, dir;
    ASSERTQUESTION testAnswer = nullptr;
};

// Fails a VERIFY_INFO on a separate thread and returns its result, or -1 if the thread did not set
// it within 20 seconds.
int FailOnWorker()
{
    struct RESULT {
        int Value = -1;
    } result;
    OSYS::THREADHANDLE t = OSYS::CreateThread(
        [](void* p) -> unsigned long {
            static_cast<RESULT*>(p)->Value = VERIFY_INFO(2 < 1, "from a worker");
            return 0;
        },
        &result);
    OSYS::WaitThread(t, 20000);
    return result.Value;
}

// The plain VERIFY proves that the dialog is shown and answered with yes; the 300 ms pause gives
// the watcher about fifteen passes to catch any box from the quiet checks. The quiet check is
// still written to assert.log together with its info text.
TEST_F(TorvoDialogTest, QuietChecksNeverAsk)
{
    BOXWATCHER watcher(IDYES);
    // The dialog is on (proved by the plain check), yet the quiet ones never ask.
    EXPECT_EQ(1, VERIFY(false));
    ASSERT_EQ(1u, watcher.Boxes().size());
    EXPECT_EQ(1, VERIFY_QUIET(false));
    EXPECT_EQ(1, VERIFY_QUIET_INFO(0 == 1, "quiet"));
    Sleep(300);
    EXPECT_EQ(1u, watcher.Boxes().size());
    EXPECT_NE(std::string::npos, ReadAll("assert.log").find("Add. Info: quiet\r\n"));
}

TEST_F(TorvoDialogTest, QuestionAndCaptionFromAWorkerThread)
{
    BOXWATCHER watcher(IDYES);
    // Both failures happen off the main thread; the first gives English texts and the second,
    // after the switch to 7, German ones.
    EXPECT_EQ(1, FailOnWorker());
    SetAppLanguage(7);
    EXPECT_EQ(1, FailOnWorker());
    std::vector<BOX> boxes = watcher.Boxes();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_TRUE(std::regex_match(boxes[0].Caption, std::regex(R"(Torvo Application / \d\d:\d\d:\d\d)")))
        << boxes[0].Caption;
    EXPECT_EQ(0u, boxes[0].Text.find("Unexpected condition encountered!\n\nPlease contact Torvo"))
        << boxes[0].Text;
    EXPECT_NE(std::string::npos, boxes[0].Text.find("    Condition: 2 < 1\r\n"));
    EXPECT_NE(std::string::npos, boxes[0].Text.find("Do you want to try to continue with the program?"));
    EXPECT_EQ(0u, boxes[1].Text.find("Es ist eine unerwartete Situation aufgetreten!")) << boxes[1].Text;
    EXPECT_NE(std::string::npos, boxes[1].Text.find("Umst\xE4nde"));
    EXPECT_NE(std::string::npos, boxes[1].Text.find("    Info : from a worker\r\n"));
}

// A single /NOASSERT suppresses the dialog, and a second one turns it back on, so the next VERIFY
// asks again.
TEST_F(TorvoDialogTest, NoAssertTwiceAsksAgain)
{
    BOXWATCHER watcher(IDYES);
    LogOption("/NOASSERT");
    EXPECT_EQ(1, VERIFY(false));
    Sleep(300);
    EXPECT_EQ(0u, watcher.Boxes().size());
    LogOption("/NOASSERT");
    EXPECT_EQ(1, VERIFY(false));
    EXPECT_EQ(1u, watcher.Boxes().size());
}

TEST_F(TorvoDialogTest, NoWithoutDebuggerEndsTheProcessAfterClosingTheLog)
{
    // A fixed name outside the per-test folder, so the parent reads the log written by the child
    // process of EXPECT_EXIT whatever folder that child ran in. Leftovers of earlier runs are
    // removed first.
    fs::path log = fs::temp_directory_path() / "torvo_dialog_no.log";
    std::error_code ignored;
    fs::remove(log, ignored);
    // Answering No without a debugger must end the child with TORVO_ASSERT_EXITCODE; the _Exit(0)
    // is reached only if VERIFY returns, and that would fail the exit-code match.
    EXPECT_EXIT(
        {
            LogOption(("/LOGIT:" + log.string()).c_str());
            BOXWATCHER watcher(IDNO);
            VERIFY(false);
            std::_Exit(0);
        },
        testing::ExitedWithCode(TORVO_ASSERT_EXITCODE), "");
    std::string text = ReadAll(log);
    EXPECT_NE(std::string::npos, text.find("*** ASSERTION FAILED"));
    EXPECT_NE(std::string::npos, text.find("AssertHandler: stopped by the user, exit code 3\r\n"));
    fs::remove(log, ignored);
}

// Only the code and the key are set; hwndFrom and idFrom stay zero.
NMLVKEYDOWN KeyDown(WORD key)
{
    NMLVKEYDOWN kd = {};
    kd.hdr.code = LVN_KEYDOWN;
    kd.wVKey = key;
    return kd;
}

// Injects key-down or key-up events for Control and Shift, so GetAsyncKeyState reports them as
// held.
void HoldControlShift(bool down)
{
    DWORD flags = down ? 0 : KEYEVENTF_KEYUP;
    keybd_event(VK_CONTROL, 0, flags, 0);
    keybd_event(VK_SHIFT, 0, flags, 0);
}

TEST_F(TorvoDialogTest, HotKeyNeedsControlAndShift)
{
    NMLVKEYDOWN f5 = KeyDown(VK_F5);
    EXPECT_FALSE(LogHotKey(WM_NOTIFY, 0, reinterpret_cast<intptr_t>(&f5)));
    EXPECT_FALSE(fs::exists("logit.log"));

    HoldControlShift(true);
    // Bit 0x8000 of GetAsyncKeyState is set while the key is down. The keys are released before
    // skipping, so they do not stay held for later tests.
    if ((GetAsyncKeyState(VK_CONTROL) & 0x8000) == 0) {
        HoldControlShift(false);
        GTEST_SKIP() << "this display driver does not report injected key states";
    }
    NMLVKEYDOWN f6 = KeyDown(VK_F6), f8 = KeyDown(VK_F8), f7 = KeyDown(VK_F7);
    NMHDR click = {};
    click.code = NM_CLICK;
    // With both keys held, F7, a click notification and a message other than WM_NOTIFY are all
    // refused and create no log.
    EXPECT_FALSE(LogHotKey(WM_NOTIFY, 0, reinterpret_cast<intptr_t>(&f7)));
    EXPECT_FALSE(LogHotKey(WM_NOTIFY, 0, reinterpret_cast<intptr_t>(&click)));
    EXPECT_FALSE(LogHotKey(WM_COMMAND, 0, reinterpret_cast<intptr_t>(&f5)));
    EXPECT_FALSE(fs::exists("logit.log"));
    // F5 starts logging, F8 stops it so LogLine fails, and F6 starts it again with an emptied
    // file.
    EXPECT_TRUE(LogHotKey(WM_NOTIFY, 0, reinterpret_cast<intptr_t>(&f5)));
    EXPECT_TRUE(LogLine("after F5\n"));
    EXPECT_TRUE(LogHotKey(WM_NOTIFY, 0, reinterpret_cast<intptr_t>(&f8)));
    EXPECT_FALSE(LogLine("after F8\n"));
    EXPECT_TRUE(LogHotKey(WM_NOTIFY, 0, reinterpret_cast<intptr_t>(&f6)));
    EXPECT_TRUE(LogLine("after F6\n"));
    HoldControlShift(false);
    // Closes the log so every line is written and the file can be read.
    LogOption("/LOGITCLOSE");
    std::string text = ReadAll("logit.log");
    EXPECT_EQ(std::string::npos, text.find("after F5"));   // F6 emptied the file
    EXPECT_NE(std::string::npos, text.find("after F6"));
}

} // namespace
