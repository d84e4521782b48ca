// The library's message boxes, answered through the UI driver.
#include <windows.h>

#include <string>
#include <thread>

#include "guitest.h"
#include "osys.h"
#include "messagebox.h"
#include "testpaths.h"

namespace ui = uidriver;

namespace {

// Answers the next message box of this process with title and returns its
// text and buttons in what it saw.
std::thread Answer(const std::string& title, const std::string& button, std::string* seen)
{
    // The thread copies title and button, but seen is a pointer, so the caller must keep the
    // string alive until it joins the thread.
    return std::thread([title, button, seen] {
        ui::WindowQuery query = ui::WindowQuery::Title(title);
        query.processId = GetCurrentProcessId();
        HWND box = ui::WaitForMessageBox(query);
        if (!box) {
            ADD_FAILURE() << ui::LastError();
            return;
        }
        *seen = ui::MessageBoxText(box);
        // Each button caption follows the text after a "|", for example "Remove
        // everything?|Yes|No".
        for (const std::string& b : ui::MessageBoxButtons(box))
            *seen += "|" + b;
        if (!ui::AnswerMessageBox(box, button)) {
            ADD_FAILURE() << ui::LastError();
            // When the answer fails, every cancel, no or ok button the box has is pressed by
            // message, so the blocked call in the test returns and the test fails instead of
            // hanging.
            for (int id : {IDCANCEL, IDNO, IDOK})
                if (GetDlgItem(box, id))
                    PostMessageA(box, WM_COMMAND, id, 0);
        }
    });
}

} // namespace

class MessageBoxes : public guitest::GuiTest {};

TEST_F(MessageBoxes, YesNoReportsTheAnswer)
{
    for (const char* button : {"yes", "no"}) {
        std::string seen;
        // The answering thread starts before the call, because the library call does not return
        // until the box is answered.
        std::thread answering = Answer("Remove", button, &seen);
        bool yes = OSYS::MessageYesNo(nullptr, "Remove", "Remove everything?");
        answering.join();
        EXPECT_EQ(std::string(button) == "yes", yes);
        EXPECT_EQ("Remove everything?|Yes|No", seen);
    }
}

TEST_F(MessageBoxes, InfoAndErrorShowOneButton)
{
    std::string seen;
    std::thread answering = Answer("Note", "ok", &seen);
    OSYS::MessageInfo(nullptr, "Note", "Done.");
    answering.join();
    EXPECT_EQ("Done.|OK", seen);

    // The first thread has been joined, so the variable can take a new thread; seen is
    // overwritten, not added to.
    answering = Answer("Trouble", "ok", &seen);
    OSYS::MessageError(nullptr, "Trouble", "File SETUP.CFG not found.");
    answering.join();
    EXPECT_EQ("File SETUP.CFG not found.|OK", seen);
}

TEST_F(MessageBoxes, ANullCaptionIsTheLanguageLibrarysString)
{
    HMODULE english = LoadLibraryA(testpaths::Binary("setup/setupenglish.dll").c_str());
    ASSERT_NE(nullptr, english);
    APP::SetResourceModule(english);
    std::string seen;
    std::thread answering = Answer("Setup", "ok", &seen);
    // A null caption makes the box use the resource module's caption, here "Setup" from the
    // English library.
    OSYS::MessageInfo(nullptr, nullptr, "Default caption");
    answering.join();
    // The test module is restored before the library is freed, as in the other tests.
    APP::SetResourceModule(guitest::TestModule());
    FreeLibrary(english);
    EXPECT_EQ("Default caption|OK", seen);
}
