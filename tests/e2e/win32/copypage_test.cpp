// The installer's copy page end to end: setup.exe extracts archives made by
// the test into a fresh destination while the UI driver watches the page and
// answers its questions.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "setupfolder.h"
#include "uidriver.h"
#include "wizard.h"
#include "zipwriter.h"

namespace ui = uidriver;
using e2e::KeyValues;

namespace {

enum { WELCOME = 2001, DESTINATION = 2002, LICENCE = 2003, COPY = 2004, SHORTCUTS = 2005 };
enum { BACK = 10780, NEXT = 10781, CANCEL = 2, STATUS = 201, BAR = 901 };

const char* const Title = "Tool Setup";
const char* const Copied = "All files have been copied. Click Next to continue.";

// A registry value of the product's uninstall entry, read whole; "<none>"
// when it is not there.
std::string EntryValue(const std::string& iniKey, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<none>";
    DWORD size = 0;
    std::string value = "<none>";
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        value.assign(size, '\0');
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value[0]), &size);
        value.resize(strlen(value.c_str()));
    }
    RegCloseKey(key);
    return value;
}

class CopyPageTest : public e2e::WizardTest {
protected:
    void SetUp() override
    {
        iniKey = "CopyTest" + std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
        dest = folder.Path("dest");
        base = {{"AppName", "Tool"}, {"AppVersion", "2.1"}, {"IniKey", iniKey}, {"InstallPath", "*" + dest},
                {"NoFinalPopup", "1"}};
    }
    void TearDown() override
    {
        e2e::DeleteUninstallEntry(iniKey);
        EXPECT_EQ(folder.AssertLog(), "") << "failed checks in setup.exe";
    }

    void Archive(const char* name, const std::vector<zipwriter::MEMBER>& members)
    {
        ASSERT_TRUE(zipwriter::Write(folder.Path(name), members));
    }
    std::string Dest(const std::string& name) { return e2e::ReadFile(dest + "\\" + name); }

    // setup.cfg from the base keys and more, setup.exe started, and the
    // wizard driven to the moment the destination page is left.
    void StartAndLeaveDestination(const KeyValues& more = {})
    {
        KeyValues keys = base;
        keys.insert(keys.end(), more.begin(), more.end());
        folder.WriteConfig(keys);
        ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
        WaitForFrame();
        GoToDestination();
        Press(NEXT);
    }
    // The message that what was copied has been undone, answered; the page
    // then lets the user go back or leave.
    void AcknowledgeUndone()
    {
        HWND told = ui::WaitForMessageBox(folder.Window("Torvo Setup"), 15000);
        ASSERT_TRUE(told) << ui::LastError();
        EXPECT_NE(ui::MessageBoxText(told).find("Everything it had changed has been undone"), std::string::npos)
            << ui::MessageBoxText(told);
        ASSERT_TRUE(ui::AnswerMessageBox(told, "ok")) << ui::LastError();
        ASSERT_TRUE(ui::WaitForEnabled(Item(CANCEL), true)) << ui::LastError();
    }
    // Waits for the end of a copy that went through.
    void WaitCopied(int timeoutMs = 20000)
    {
        ASSERT_TRUE(Page(COPY));
        ASSERT_TRUE(ui::WaitForText(Item(STATUS), Copied, timeoutMs)) << ui::LastError();
        ASSERT_TRUE(ui::WaitForEnabled(Item(CANCEL), true)) << ui::LastError();
    }
    // The hook lines of the copy events, in order.
    std::vector<std::string> CopyHookLines()
    {
        std::vector<std::string> lines;
        for (const std::string& line : folder.HookLog())
            for (const char* event : {"NewSetupHook 6 ", "SetupHook 7 ", "NewSetupHook 7 "})
                if (line.rfind(event, 0) == 0) lines.push_back(line);
        return lines;
    }
    static std::string Handle(HWND window) { return std::to_string(reinterpret_cast<intptr_t>(window)); }

    std::string iniKey, dest;
    KeyValues base;
};

TEST_F(CopyPageTest, InstallsTheProductListsItAndRegistersIt)
{
    Archive("setup.fil", {{"bin/app.exe", std::string(40000, 'A'), true}, {"readme.txt", "Read me."}});
    folder.WriteFile("extra.dat", "extra");
    folder.AddHook();
    StartAndLeaveDestination({{"CopyToDest", "extra.dat"}});
    WaitCopied();

    EXPECT_EQ(Dest("bin\\app.exe"), std::string(40000, 'A'));
    EXPECT_EQ(Dest("readme.txt"), "Read me.");
    EXPECT_EQ(Dest("extra.dat"), "extra");
    EXPECT_EQ(EntryValue(iniKey, "UninstallFiles"), "|bin/app.exe|readme.txt|extra.dat");
    EXPECT_EQ(EntryValue(iniKey, "UninstallPath"), dest);

    // The bar stands in the placeholder's place; only Next and Cancel are
    // usable, and Next is the default with the focus.
    HWND bar = Item(BAR);
    EXPECT_EQ(ui::ClassOf(bar), "msctls_progress32");
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 100);
    EXPECT_FALSE(ui::IsEnabled(Item(BACK)));
    EXPECT_TRUE(ui::IsEnabled(Item(NEXT)));
    EXPECT_EQ(GetWindowLongA(Item(NEXT), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(frame, nullptr), &gui));
    EXPECT_EQ(gui.hwndFocus, Item(NEXT));

    EXPECT_EQ(CopyHookLines(), (std::vector<std::string>{"NewSetupHook 6 0 " + Handle(frame) + " " + Handle(bar) + " 0 0",
                                                         "SetupHook 7 " + dest,
                                                         "NewSetupHook 7 0 " + Handle(frame) + " " + Handle(bar) + " 0 0"}));
    Press(NEXT);
    ASSERT_TRUE(Page(SHORTCUTS));
    EXPECT_FALSE(ui::IsVisible(ui::Control(frame, COPY)));
    CancelWizard();
}

TEST_F(CopyPageTest, CustomArchiveComesAfterTheProduct)
{
    Archive("setup.fil", {{"readme.txt", "product readme"}, {"app.ini", "product"}});
    Archive("custom.fil", {{"readme.txt", "custom readme"}, {"logo.bmp", "BM"}});
    StartAndLeaveDestination();
    WaitCopied();
    EXPECT_EQ(Dest("readme.txt"), "custom readme");
    EXPECT_EQ(Dest("app.ini"), "product");
    EXPECT_EQ(Dest("logo.bmp"), "BM");
    EXPECT_EQ(EntryValue(iniKey, "UninstallFiles"), "|readme.txt|app.ini|readme.txt|logo.bmp");
    CancelWizard();
}

TEST_F(CopyPageTest, ProtectedFileKeptAndReplaceAnsweredNo)
{
    Archive("setup.fil", {{"user.ini", "shipped"}, {"options.cfg", "shipped"}, {"app.exe", "new"}});
    CreateDirectoryA(dest.c_str(), nullptr);
    e2e::SetupFolder::WriteFileAt(dest + "\\user.ini", "mine");
    e2e::SetupFolder::WriteFileAt(dest + "\\options.cfg", "my options");
    StartAndLeaveDestination({{"ProtectedFiles", "user.ini"}, {"AskOverwrite", "options.cfg;your options"}});

    HWND box = ui::WaitForMessageBox(folder.Window("Replace File"), 15000);
    ASSERT_TRUE(box) << ui::LastError();
    EXPECT_NE(ui::MessageBoxText(box).find("Do you want to replace your options with the new version?"),
              std::string::npos)
        << ui::MessageBoxText(box);
    EXPECT_EQ(ui::MessageBoxButtons(box), (std::vector<std::string>{"Yes", "No"}));
    // The bar stands at the bytes installed before the question: 7 of 17.
    EXPECT_EQ(SendMessageA(Item(BAR), PBM_GETPOS, 0, 0), 41);
    // While the worker waits, Escape and Enter on the frame do nothing.
    ASSERT_TRUE(ui::PressEscape(frame)) << ui::LastError();
    ASSERT_TRUE(ui::PressEnter(frame)) << ui::LastError();
    Sleep(500);
    EXPECT_TRUE(ui::IsVisible(Item(COPY)));
    EXPECT_FALSE(ui::FindMessageBox(folder.Window(Title)));
    ASSERT_TRUE(ui::AnswerMessageBox(box, "no")) << ui::LastError();
    WaitCopied();

    EXPECT_EQ(Dest("user.ini"), "mine");
    EXPECT_EQ(Dest("options.cfg"), "my options");
    EXPECT_EQ(Dest("app.exe"), "new");
    EXPECT_EQ(EntryValue(iniKey, "UninstallFiles"), "|user.ini|options.cfg|app.exe");
    CancelWizard();
}

TEST_F(CopyPageTest, NoCopyCompleteGoesOnByItself)
{
    Archive("setup.fil", {{"readme.txt", "Read me."}});
    StartAndLeaveDestination({{"NoCopyComplete", "1"}});
    ASSERT_TRUE(Page(SHORTCUTS, nullptr, 20000)) << ui::LastError();
    EXPECT_EQ(Dest("readme.txt"), "Read me.");
    EXPECT_EQ(EntryValue(iniKey, "UninstallFiles"), "|readme.txt");
    CancelWizard();
}

// No to the retry question: what was copied is undone, Next stays disabled,
// Back and Cancel come back, nothing is registered and the end events never
// come; Back leads to the destination page.
TEST_F(CopyPageTest, NoToTheRetryQuestionLeavesNextDisabled)
{
    struct CASE {
        const char* what;
        zipwriter::MEMBER bad;
    } cases[] = {
        {"CRC mismatch", {"data/bad.bin", std::string(5000, 'x'), true, true}},
        {"name climbing out", {"../escaped.txt", "evil"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        Archive("setup.fil", {{"first.txt", "1"}, c.bad, {"last.txt", "3"}});
        folder.AddHook();
        DeleteFileA(folder.Path("samplehook.log").c_str());
        StartAndLeaveDestination();

        for (const char* answer : {"yes", "no"}) {
            HWND box = ui::WaitForMessageBox(folder.Window("Torvo Setup"), 15000);
            ASSERT_TRUE(box) << ui::LastError();
            std::string text = ui::MessageBoxText(box);
            EXPECT_NE(text.find("The file " + c.bad.name + " could not be installed."), std::string::npos) << text;
            EXPECT_NE(text.find("If Tool is running"), std::string::npos) << text;
            ASSERT_TRUE(ui::AnswerMessageBox(box, answer)) << ui::LastError();
            ASSERT_TRUE(ui::WaitForWindowGone(box)) << ui::LastError();
        }
        // What was copied before is undone, and the user is told so.
        ASSERT_NO_FATAL_FAILURE(AcknowledgeUndone());
        EXPECT_TRUE(ui::IsEnabled(Item(BACK)));
        EXPECT_FALSE(ui::IsEnabled(Item(NEXT)));
        EXPECT_FALSE(e2e::FileExists(dest + "\\first.txt"));
        EXPECT_FALSE(e2e::FileExists(dest + "\\data\\bad.bin"));
        EXPECT_FALSE(e2e::FileExists(dest + "\\last.txt"));
        EXPECT_FALSE(e2e::FileExists(folder.Path("escaped.txt")));
        EXPECT_EQ(EntryValue(iniKey, "UninstallPath"), "<none>");

        Press(BACK);
        ASSERT_TRUE(Page(DESTINATION));
        EXPECT_EQ(CopyHookLines().size(), 1u);   // event 6 only
        CancelWizard();
        e2e::RemoveTree(dest);
    }
}

// Helpers inflate members ahead, yet the page shows the archive's order: each
// replace question and the retry question of a damaged member come with the
// bar at the members before it. No undoes everything, the replaced files
// included; a later member's question never comes.
TEST_F(CopyPageTest, HelpersKeepThePageInArchiveOrder)
{
    std::vector<zipwriter::MEMBER> members;
    for (int i = 0; i < 24; ++i) {
        std::string data;
        for (unsigned k = 0; data.size() < 30000; ++k)
            data += std::to_string(k * 40503u + static_cast<unsigned>(i));
        data.resize(30000);
        members.push_back({"f" + std::to_string(i) + ".bin", data, true, i == 14});
    }
    Archive("setup.fil", members);
    CreateDirectoryA(dest.c_str(), nullptr);
    for (const char* kept : {"f4.bin", "f10.bin", "f18.bin"})
        e2e::SetupFolder::WriteFileAt(dest + "\\" + kept, "the user's");
    StartAndLeaveDestination({{"AskOverwrite", "f4.bin|f10.bin|f18.bin"}, {"ExtractWorkers", "4"}});

    struct STEP {
        const char* box;
        const char* text;
        int bar;
        const char* answer;
    } steps[] = {
        {"Replace File", "replace f4.bin", 16, "yes"},
        {"Replace File", "replace f10.bin", 41, "yes"},
        {"Torvo Setup", "The file f14.bin could not be installed.", 58, "no"},
    };
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.text);
        HWND box = ui::WaitForMessageBox(folder.Window(step.box), 15000);
        ASSERT_TRUE(box) << ui::LastError();
        EXPECT_NE(ui::MessageBoxText(box).find(step.text), std::string::npos) << ui::MessageBoxText(box);
        EXPECT_EQ(SendMessageA(Item(BAR), PBM_GETPOS, 0, 0), step.bar);
        ASSERT_TRUE(ui::AnswerMessageBox(box, step.answer)) << ui::LastError();
        ASSERT_TRUE(ui::WaitForWindowGone(box)) << ui::LastError();
    }
    ASSERT_NO_FATAL_FAILURE(AcknowledgeUndone());
    EXPECT_FALSE(ui::IsEnabled(Item(NEXT)));
    for (const zipwriter::MEMBER& m : members) {
        bool users = m.name == "f4.bin" || m.name == "f10.bin" || m.name == "f18.bin";
        if (users) {
            EXPECT_EQ(Dest(m.name), "the user's") << m.name;
        } else {
            EXPECT_FALSE(e2e::FileExists(dest + "\\" + m.name)) << m.name;
        }
    }
    EXPECT_EQ(EntryValue(iniKey, "UninstallPath"), "<none>");
    CancelWizard();
}

// A setup.fil that is missing or damaged fails the installation like a member
// that will not extract: the retry question names the archive, and No leaves
// Next disabled with nothing registered.
TEST_F(CopyPageTest, DamagedSetupArchiveIsAFailedInstallation)
{
    folder.WriteFile("setup.fil", "this is not a ZIP archive");
    StartAndLeaveDestination();
    for (const char* answer : {"yes", "no"}) {
        HWND box = ui::WaitForMessageBox(folder.Window("Torvo Setup"), 15000);
        ASSERT_TRUE(box) << ui::LastError();
        std::string text = ui::MessageBoxText(box);
        EXPECT_NE(text.find("The file setup.fil could not be installed."), std::string::npos) << text;
        ASSERT_TRUE(ui::AnswerMessageBox(box, answer)) << ui::LastError();
        ASSERT_TRUE(ui::WaitForWindowGone(box)) << ui::LastError();
    }
    // Giving up undoes the step, and the user is told so once.
    ASSERT_NO_FATAL_FAILURE(AcknowledgeUndone());
    EXPECT_TRUE(ui::IsEnabled(Item(BACK)));
    EXPECT_FALSE(ui::IsEnabled(Item(NEXT)));
    EXPECT_EQ(EntryValue(iniKey, "UninstallPath"), "<none>");
    CancelWizard();
    // Written down for the maintainer, never asked: the questions were the user's.
    EXPECT_NE(folder.AssertLog().find("error==FALSE"), std::string::npos);
    DeleteFileA(folder.Path("assert.log").c_str());
}

// The wizard shows the copy page again after Cancel answered "continue" or
// after the close box. The files are in place: the page comes back finished,
// without copying, asking or telling the hooks again.
TEST_F(CopyPageTest, FinishedCopyComesBackFinished)
{
    Archive("setup.fil", {{"options.cfg", "shipped"}, {"readme.txt", "Read me."}});
    CreateDirectoryA(dest.c_str(), nullptr);
    e2e::SetupFolder::WriteFileAt(dest + "\\options.cfg", "my options");
    folder.AddHook();
    StartAndLeaveDestination({{"AskOverwrite", "options.cfg;your options"}});
    HWND box = ui::WaitForMessageBox(folder.Window("Replace File"), 15000);
    ASSERT_TRUE(box) << ui::LastError();
    ASSERT_TRUE(ui::AnswerMessageBox(box, "yes")) << ui::LastError();
    WaitCopied();
    DeleteFileA((dest + "\\readme.txt").c_str());   // would come back with a second copy

    for (const char* how : {"Cancel, then continue", "close box"}) {
        SCOPED_TRACE(how);
        HWND page = ui::Control(frame, COPY);
        if (how[0] == 'C') {
            Press(CANCEL);
            HWND question = ui::WaitForMessageBox(folder.Window(Title));
            ASSERT_TRUE(question) << ui::LastError();
            ASSERT_TRUE(ui::AnswerMessageBox(question, "yes")) << ui::LastError();
        } else {
            ASSERT_TRUE(ui::CloseWindow(frame)) << ui::LastError();
        }
        ASSERT_TRUE(ui::WaitFor([&] { return ui::Control(frame, COPY) && ui::Control(frame, COPY) != page; },
                                "a new copy page"));
        WaitCopied();
        Sleep(1000);
        EXPECT_FALSE(ui::FindMessageBox(folder.Window("Replace File")));
        EXPECT_FALSE(ui::IsEnabled(Item(BACK)));
        EXPECT_TRUE(ui::IsEnabled(Item(NEXT)));
        EXPECT_EQ(SendMessageA(Item(BAR), PBM_GETPOS, 0, 0), 100);
    }
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_EQ(CopyHookLines().size(), 3u);
    Press(NEXT);
    ASSERT_TRUE(Page(SHORTCUTS));
    CancelWizard();
}

// NoCopyComplete: a user who presses Next the moment it becomes usable, just
// before the page goes on by itself, passes one page and not two.
TEST_F(CopyPageTest, NextPressedAsTheCopyEndsMovesOnePage)
{
    Archive("setup.fil", {{"readme.txt", "Read me."}});
    folder.AddHook("samplehook_pressnext");
    StartAndLeaveDestination({{"NoCopyComplete", "1"}});
    ASSERT_TRUE(Page(SHORTCUTS, nullptr, 20000)) << ui::LastError();
    Sleep(1500);
    EXPECT_TRUE(ui::IsVisible(ui::Control(frame, SHORTCUTS)));
    CancelWizard();
}

// Names as 7-Zip, bsdtar or Python store them (UTF-8, flagged) are installed
// in the system's code page: "Über.txt", not "Ãœber.txt".
TEST_F(CopyPageTest, UnicodeNamesAreInstalledAsTheyRead)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "expects the Western European ANSI code page, here " << GetACP();
    ASSERT_TRUE(CopyFileA(testpaths::Source("tests/fixtures/zip/names-python.zip").c_str(),
                          folder.Path("setup.fil").c_str(), FALSE));
    StartAndLeaveDestination();
    WaitCopied();
    EXPECT_EQ(Dest("\xDC" "ber.txt"), "umlaut\r\n");
    EXPECT_EQ(EntryValue(iniKey, "UninstallFiles"), "|\xDC" "ber.txt");
    CancelWizard();
}

// Wine's own cost: the files written one by one with plain calls, in the
// same layout; milliseconds per file.
double PlainWriteMsPerFile(const std::string& folder, const std::vector<zipwriter::MEMBER>& members)
{
    ULONGLONG start = GetTickCount64();
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const zipwriter::MEMBER& m : members) {
        std::string path = folder + "\\" + m.name;
        std::replace(path.begin(), path.end(), '/', '\\');
        CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, m.data.data(), static_cast<DWORD>(m.data.size()), &written, nullptr);
        CloseHandle(file);
    }
    double ms = static_cast<double>(GetTickCount64() - start) / members.size();
    e2e::RemoveTree(folder);
    return ms;
}

TEST_F(CopyPageTest, FiveThousandMembers)
{
    const int count = 5000;
    std::vector<zipwriter::MEMBER> members;
    for (int i = 0; i < count; ++i)
        members.push_back({"dir" + std::to_string(i / 500) + "/file" + std::to_string(i) + ".txt",
                           "member " + std::to_string(i), i % 2 == 0});
    Archive("setup.fil", members);
    StartAndLeaveDestination();
    ULONGLONG start = GetTickCount64();
    WaitCopied(120000);
    double seconds = static_cast<double>(GetTickCount64() - start) / 1000.0;
    double plain = PlainWriteMsPerFile(folder.Path("plain"), {members.begin(), members.begin() + 1000});
    std::cout << "[ TIMING   ] " << count << " members in " << seconds << " s, " << seconds * 1000.0 / count
              << " ms per file; plain writes " << plain << " ms per file" << std::endl;
    RecordProperty("seconds", std::to_string(seconds));

    EXPECT_EQ(Dest("dir9\\file4999.txt"), "member 4999");
    EXPECT_EQ(Dest("dir0\\file0.txt"), "member 0");
    std::string files = EntryValue(iniKey, "UninstallFiles");
    EXPECT_EQ(std::count(files.begin(), files.end(), '|'), count);
    EXPECT_EQ(files.substr(0, 16), "|dir0/file0.txt|");
    CancelWizard();
}

} // namespace
