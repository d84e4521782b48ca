// The wizard as a user drives it, for end-to-end tests: a fixture base that
// holds the setup folder and the running setup.exe's frame, finds each page by
// a marker control that only that page has, presses the frame's buttons and
// answers the message boxes that come up.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "setupfolder.h"
#include "uidriver.h"

namespace e2e {

// The wizard frame's own controls.
enum { FRAME_CANCEL = 2, FRAME_HELP = 9, FRAME_BACK = 10780, FRAME_NEXT = 10781, FRAME_TITLE = 10782,
       FRAME_ICON = 10793 };

// base with each key of more replacing the key of the same name, or added.
inline KeyValues Merged(KeyValues base, const KeyValues& more)
{
    for (const auto& kv : more) {
        bool replaced = false;
        for (auto& k : base)
            if (k.first == kv.first) k.second = kv.second, replaced = true;
        if (!replaced) base.push_back(kv);
    }
    return base;
}

class WizardTest : public testing::Test {
protected:
    // Waits for the frame of the started setup.exe (frameTitle, a glob).
    void WaitForFrame(int timeoutMs = 15000)
    {
        frame = uidriver::WaitForWindow(folder.Window(frameTitle), timeoutMs);
        ASSERT_TRUE(frame) << uidriver::LastError();
    }

    // Waits until the page with the marker control runs (a page other than
    // notThis): the marker shows and the frame's loop answers.
    HWND Page(int marker, HWND notThis = nullptr, int timeoutMs = 15000)
    {
        HWND page = nullptr;
        bool ok = uidriver::WaitFor(
            [&] {
                HWND control = uidriver::Control(frame, marker);
                page = control ? GetParent(control) : nullptr;
                return page && page != notThis && IsWindowVisible(control);
            },
            "page with control " + std::to_string(marker), timeoutMs);
        if (!ok) {
            ADD_FAILURE() << uidriver::LastError() << "; header: " << uidriver::Text(GetDlgItem(frame, FRAME_TITLE));
            return nullptr;
        }
        DWORD_PTR unused = 0;
        SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &unused);
        return page;
    }
    HWND CurrentPage() { return FindWindowExA(frame, nullptr, "#32770", nullptr); }
    // A control of the frame (its buttons and header) or of the current page:
    // the frame's separators have ids 100 and 101 too.
    HWND Item(int id)
    {
        bool ofFrame = id == FRAME_CANCEL || id == FRAME_HELP || (id >= FRAME_BACK && id <= FRAME_ICON);
        HWND page = CurrentPage();
        return ofFrame || !page ? GetDlgItem(frame, id) : uidriver::Control(page, id);
    }
    std::string TextOf(int id) { return uidriver::Text(Item(id)); }
    bool Enabled(int id) { return uidriver::IsEnabled(Item(id)); }
    // The wizard takes clicks again once a message box or dialog closed.
    void Press(int id)
    {
        ASSERT_TRUE(uidriver::WaitForEnabled(frame, true)) << uidriver::LastError();
        ASSERT_TRUE(uidriver::Click(Item(id))) << uidriver::LastError();
    }
    void Type(int id, const std::string& text) { ASSERT_TRUE(uidriver::Type(Item(id), text)) << uidriver::LastError(); }
    // Presses Next (or Back) and waits for the page with marker.
    HWND Next(int marker) { return Move(FRAME_NEXT, marker); }
    HWND Back(int marker) { return Move(FRAME_BACK, marker); }

    // The text of the message box of setup.exe that comes up, answered.
    std::string Answer(const std::string& answer = "ok", int timeoutMs = 20000)
    {
        HWND box = uidriver::WaitForMessageBox(folder.Window("*"), timeoutMs);
        if (!box) {
            ADD_FAILURE() << uidriver::LastError();
            return std::string();
        }
        std::string text = uidriver::MessageBoxText(box);
        EXPECT_TRUE(uidriver::AnswerMessageBox(box, answer)) << uidriver::LastError();
        // The next box or click must not find this one on its way out.
        EXPECT_TRUE(uidriver::WaitForWindowGone(box)) << uidriver::LastError();
        return text;
    }

    // The installer's first pages: welcome, the licence accepted, and on to
    // the destination page of a new installation.
    void AcceptLicence(int licenceMarker = 2003)
    {
        ASSERT_TRUE(Page(licenceMarker));
        ASSERT_TRUE(uidriver::SetCheck(Item(241), true)) << uidriver::LastError();
        ASSERT_TRUE(uidriver::WaitForEnabled(Item(FRAME_NEXT), true)) << uidriver::LastError();
        Press(FRAME_NEXT);
    }
    void GoToDestination(int welcomeMarker = 2001, int destinationMarker = 2002)
    {
        ASSERT_TRUE(Page(welcomeMarker));
        Press(FRAME_NEXT);
        AcceptLicence();
        ASSERT_TRUE(Page(destinationMarker));
    }
    // Cancel, answered No: the wizard ends with exit code 0.
    void CancelWizard()
    {
        Press(FRAME_CANCEL);
        HWND box = uidriver::WaitForMessageBox(folder.Window(frameTitle));
        ASSERT_TRUE(box) << uidriver::LastError();
        ASSERT_TRUE(uidriver::AnswerMessageBox(box, "no")) << uidriver::LastError();
        EXPECT_EQ(folder.WaitForExit(), 0);
    }

    e2e::SetupFolder folder;
    HWND frame = nullptr;
    std::string frameTitle = "Tool Setup";   // the wizard's title, a glob
    bool started = false;

private:
    HWND Move(int button, int marker)
    {
        HWND current = CurrentPage();
        uidriver::WaitForEnabled(frame, true);
        if (!uidriver::Click(Item(button))) {
            ADD_FAILURE() << uidriver::LastError();
            return nullptr;
        }
        return Page(marker, current);
    }
};

} // namespace e2e
