// In-process GUI tests: the test thread runs a dialog's modal loop while a
// second thread works the dialog through the UI driver, as a user would.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "app.h"
#include "uidriver.h"
#include "wincontrols.h"

namespace guitest {

// Result of RunDriven when the actions left the loop running.
constexpr int LoopNotEnded = -999;

// The test program carries the test templates; make it the resource module.
inline HINSTANCE TestModule() { return GetModuleHandleA(nullptr); }

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        APP::SetResourceModule(TestModule());
        InitControlClasses();
    }
};

// Runs dialog.Run() on this thread while actions(dialog window) runs on a
// second one. When the actions are done and the loop has not ended within
// a few seconds, the loop is ended with LoopNotEnded and the test fails, so a
// fault never hangs the test program.
inline int RunDriven(DIALOG& dialog, const std::function<void(HWND)>& actions)
{
    std::atomic<bool> ended{false};
    HWND window = dialog.hWnd;
    std::thread driver([&] {
        if (uidriver::WaitForVisible(window, true))
            actions(window);
        else
            ADD_FAILURE() << uidriver::LastError();
        if (!uidriver::WaitFor([&] { return ended.load(); }, "the dialog's loop to end", 3000)) {
            ADD_FAILURE() << uidriver::LastError();
            PostMessageA(window, UM_ENDLOOP, static_cast<WPARAM>(LoopNotEnded), 0);
        }
    });
    int result = dialog.Run();
    ended = true;
    driver.join();
    return result;
}

} // namespace guitest
