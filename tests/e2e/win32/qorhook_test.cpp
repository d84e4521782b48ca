// The QOR product hook end to end: setup.exe with AppName QOR and no hook
// library carries the settings of an earlier installation over, as recorded
// in the current user's registry, and switches the REXX option off.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "setupfolder.h"
#include "uidriver.h"
#include "zipwriter.h"
#include "silent.h"

namespace ui = uidriver;

namespace {

// Control ids the tests wait for or click; 2 is the standard IDCANCEL id, which the wizard's
// Cancel button uses here.
enum { DESTINATION = 2002, COPY = 2004, SHORTCUTS = 2005, NEXT = 10781, CANCEL = 2 };
// Under HKEY_CURRENT_USER, its HomePath value names the earlier installation that setup offers to
// carry over.
const char* const QorKey = "Software\\Torvo\\QOR4";
// Under HKEY_CURRENT_USER; the tests set its GlobalSCBs DWORD to 1 first, so a hook that switches
// it off shows up as 0.
const char* const RexxKey = "Software\\Enterprise Alternatives\\REXX\\ExecOptions";
// Compared exactly with the copy page's status control once extraction has finished.
const char* const Copied = "All files have been copied. Click Next to continue.";

// Creates or opens keyName under HKEY_CURRENT_USER and writes one value. A failed create stops
// through ASSERT_EQ, which returns from this helper only, not from the calling test.
void SetValue(const char* keyName, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, keyName, &key), ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

// GlobalSCBs, or -1 when it is not there.
long GlobalSCBs()
{
    // size starts as the buffer size because RegQueryValueExA both reads it and rewrites it with
    // the bytes stored.
    DWORD value = 0, size = sizeof value, type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RexxKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    LONG rc = RegQueryValueExA(key, "GlobalSCBs", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A value of any type but REG_DWORD also yields -1, so a string value is never read as a
    // number.
    return rc == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long>(value) : -1;
}

// Fixture for the product hook. SetUp builds an earlier installation and the HKEY_CURRENT_USER
// values that point at it. Each test drives setup.exe to the copy page and cancels there. TearDown
// removes the uninstall entry and HomePath, then fails the test on any check setup.exe logged.
class QorHookTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Tick count plus process id gives each run its own uninstall key, so repeated or parallel
        // runs never share an entry.
        iniKey = "QorTest" + std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
        old = folder.Path("Old QOR");
        dest = folder.Path("New QOR");
        // The earlier installation: options and scripts with subfolders, the phone book.
        for (const char* dir : {"", "\\OPTIONS", "\\OPTIONS\\colours", "\\SCRIPT"})
            CreateDirectoryA((old + dir).c_str(), nullptr);
        e2e::SetupFolder::WriteFileAt(old + "\\OPTIONS\\qor.ini", "mine");
        e2e::SetupFolder::WriteFileAt(old + "\\OPTIONS\\colours\\dark.ini", "dark");
        e2e::SetupFolder::WriteFileAt(old + "\\SCRIPT\\logon.rex", "say hello");
        e2e::SetupFolder::WriteFileAt(old + "\\PHONEBK", "Torvo BBS");
        // A REG_SZ size counts the terminating NUL, hence size() + 1.
        SetValue(QorKey, "HomePath", REG_SZ, old.c_str(), static_cast<DWORD>(old.size() + 1));
        DWORD one = 1;
        SetValue(RexxKey, "GlobalSCBs", REG_DWORD, &one, sizeof one);
        // The archive ships its own OPTIONS/qor.ini with other content, so the tests can tell
        // whether the user's copy replaced it.
        ASSERT_TRUE(zipwriter::Write(folder.Path("setup.fil"), {{"qor.exe", "QOR"}, {"OPTIONS/qor.ini", "shipped"}}));
    }
    void TearDown() override
    {
        e2e::DeleteUninstallEntry(iniKey);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, QorKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, "HomePath");
            RegCloseKey(key);
        }
        // Runs after the registry cleanup, so a failure here still leaves no key behind.
        EXPECT_EQ(folder.AssertLog(), "") << "failed checks in setup.exe";
    }

    // setup.exe up to the moment the destination page is left for dest.
    void StartAndLeaveDestination(const char* appName)
    {
        // AppName comes from the caller because the tests give it in different letter case ("qor"
        // and "QOR").
        folder.WriteConfig({{"AppName", appName}, {"AppVersion", "4.0"}, {"IniKey", iniKey},
                            {"InstallPath", "*" + dest}, {"NoFinalPopup", "1"}});
        ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
        frame = ui::WaitForWindow(folder.Window("* Setup"), 15000);
        ASSERT_TRUE(frame) << ui::LastError();
        // The welcome and licence pages come before the destination page. On 2003 checkbox 241 is
        // ticked first, and only then does the code wait for Next to become enabled.
        for (int page : {2001, 2003}) {
            ASSERT_TRUE(ui::WaitForVisible(ui::WaitForControl(frame, page), true)) << ui::LastError();
            if (page == 2003) {
                ASSERT_TRUE(ui::SetCheck(ui::Control(frame, 241), true)) << ui::LastError();
            }
            ASSERT_TRUE(ui::WaitForEnabled(ui::Control(frame, NEXT), true)) << ui::LastError();
            ASSERT_TRUE(ui::Click(ui::Control(frame, NEXT))) << ui::LastError();
        }
        // Leaving the destination page is the moment the hook runs; callers then expect either its
        // question or the copy page.
        ASSERT_TRUE(ui::WaitForVisible(ui::WaitForControl(frame, DESTINATION), true)) << ui::LastError();
        ASSERT_TRUE(ui::Click(ui::Control(frame, NEXT))) << ui::LastError();
    }
    void WaitCopiedAndCancel()
    {
        HWND marker = ui::WaitForControl(frame, COPY, 20000);
        ASSERT_TRUE(marker) << ui::LastError();
        // The page is found again on every look: the one found first may be
        // the page being replaced.
        ASSERT_TRUE(ui::WaitFor(
            [&] {
                // The copy page is looked up afresh on each poll, and status control 201 is taken
                // from that page (the COPY control's parent), not from the frame.
                HWND control = ui::Control(frame, COPY);
                HWND status = control ? ui::Control(GetParent(control), 201) : nullptr;
                return status && ui::Text(status) == std::string(Copied);
            },
            "the copy page's text \"" + std::string(Copied) + "\"", 20000))
            << ui::LastError();
        ASSERT_TRUE(ui::WaitForEnabled(ui::Control(frame, CANCEL), true)) << ui::LastError();
        ASSERT_TRUE(ui::Click(ui::Control(frame, CANCEL))) << ui::LastError();
        // Cancel brings up a confirmation box owned by the wizard; answering "no" must still end
        // the process with SETUPEXIT_CANCELLED.
        HWND box = ui::WaitForMessageBox(folder.Window("* Setup"));
        ASSERT_TRUE(box) << ui::LastError();
        ASSERT_TRUE(ui::AnswerMessageBox(box, "no")) << ui::LastError();
        EXPECT_EQ(folder.WaitForExit(), SETUPEXIT_CANCELLED);
    }
    // Reads a file of the new installation; name is relative to dest and uses backslashes.
    std::string Dest(const char* name) { return e2e::ReadFile(dest + "\\" + name); }

    e2e::SetupFolder folder;
    std::string iniKey, old, dest;
    HWND frame = nullptr;
};

TEST_F(QorHookTest, YesCarriesTheEarlierSettingsOverAfterTheCopy)
{
    StartAndLeaveDestination("qor");
    // The hook's question has a different window title from the wizard frame's "* Setup".
    HWND box = ui::WaitForMessageBox(folder.Window("Torvo Setup"), 15000);
    ASSERT_TRUE(box) << ui::LastError();
    std::string text = ui::MessageBoxText(box);
    // The old folder must be quoted exactly as stored in HomePath, between the blank lines of the
    // message.
    EXPECT_NE(text.find("found in\n\n" + old + "\n\nDo you want to copy them"), std::string::npos) << text;
    // The box must be owned by the wizard frame, not left as an unowned top-level window.
    EXPECT_EQ(GetWindow(box, GW_OWNER), frame);
    ASSERT_TRUE(ui::AnswerMessageBox(box, "yes")) << ui::LastError();
    WaitCopiedAndCancel();

    EXPECT_EQ(Dest("qor.exe"), "QOR");
    // The carry-over runs after extraction, so the user's qor.ini must have overwritten the
    // shipped "shipped" one.
    EXPECT_EQ(Dest("OPTIONS\\qor.ini"), "mine");   // the user's, over the shipped one
    EXPECT_EQ(Dest("OPTIONS\\colours\\dark.ini"), "dark");
    EXPECT_EQ(Dest("SCRIPT\\logon.rex"), "say hello");
    EXPECT_EQ(Dest("PHONEBK"), "Torvo BBS");
    EXPECT_EQ(GlobalSCBs(), 0);
    // The hook's entry in the trace log; the numbers after its name are matched literally.
    EXPECT_NE(folder.TraceLog().find("SETUP::NewSetupHookQOR 0 9 "), std::string::npos);
}

// No question where nothing is to be carried over or where the user has a
// hook library of their own; the REXX option goes off after every copy that
// the product hook sees.
TEST_F(QorHookTest, NoQuestionForTheSameFolderAnInstalledFolderOrAHookLibrary)
{
    // Each case names one reason the hook skips its question, plus the GlobalSCBs value expected
    // afterwards: 0 where the product hook still ran, 1 where a hook library replaced it.
    struct {
        const char* what;
        bool hookLibrary;
        bool sameFolder;
        bool installed;
        long scbs;
    } cases[] = {
        {"the old folder again, in other letters", false, true, false, 0},
        {"a folder holding qor.exe", false, false, true, 0},
        {"a hook library of the product's own", true, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The registry value and dest are reset at the start of every case, so one case's outcome
        // cannot carry into the next.
        e2e::DeleteUninstallEntry(iniKey);   // each case a new installation
        e2e::RemoveTree(dest);
        DWORD one = 1;
        SetValue(RexxKey, "GlobalSCBs", REG_DWORD, &one, sizeof one);
        if (c.sameFolder) {
            // The same folder as HomePath but in upper case, so the hook must compare paths
            // without regard to case and ask nothing.
            dest = old;
            for (char& ch : dest)
                ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        } else {
            dest = folder.Path("New QOR");
        }
        // A qor.exe already in dest makes it an installed folder, which the hook must not offer to
        // fill from the earlier one.
        if (c.installed) {
            CreateDirectoryA(dest.c_str(), nullptr);
            e2e::SetupFolder::WriteFileAt(dest + "\\qor.exe", "old QOR");
        }
        // With the product's own hook library in place, the built-in hook does not run, so
        // GlobalSCBs stays at 1.
        if (c.hookLibrary)
            folder.AddHook();
        StartAndLeaveDestination("QOR");
        WaitCopiedAndCancel();
        EXPECT_FALSE(ui::FindMessageBox(folder.Window("Torvo Setup")));
        // Without a carry-over, qor.ini is the shipped one, never the user's "mine".
        EXPECT_NE(Dest("OPTIONS\\qor.ini"), "mine");
        EXPECT_EQ(GlobalSCBs(), c.scbs);
        dest = folder.Path("New QOR");
    }
}

} // namespace
