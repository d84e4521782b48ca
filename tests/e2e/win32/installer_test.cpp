// The installer wizard end to end: setup.exe runs from a setup folder and is
// driven through its pages by the UI driver as a user would drive it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "setupfolder.h"
#include "uidriver.h"
#include "wizard.h"
#include "win32/printcheck.h"

namespace ui = uidriver;
using e2e::KeyValues;

namespace {

// A control of each page that no other page has.
enum { WELCOME = 2001, DESTINATION = 2002, LICENCE = 2003, ADVERT = 280, FINISH = 2009 };
// Control ids of the wizard frame, looked up through Item and TextOf. CANCEL is the standard
// IDCANCEL id, and the Finish button reuses it on the last page.
enum { BACK = 10780, NEXT = 10781, CANCEL = 2, TITLE = 10782, SUBTITLE = 10783, ICON = 10793 };

// The cancel test finds its question box under this title.
const char* const Title = "Tool Setup";   // "Torvo Setup" with the product's name

class InstallerTest : public e2e::WizardTest {
protected:
    void SetUp() override
    {
        // Tick count and process id keep the uninstall entry of one run apart from any other
        // run's.
        iniKey = "WizardTest" + std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
        // The destination lies inside the setup folder.
        dest = folder.Path("dest");
        // StartmenuName: a program group that is never made (no explorer
        // window opens it at the end).
        base = {{"AppName", "Tool"}, {"AppVersion", "2.1"}, {"IniKey", iniKey}, {"InstallPath", "*" + dest},
                {"NoFinalPopup", "1"}, {"StartmenuName", iniKey}};
        // A small product, for the steps that copy it.
        CopyFileA(testpaths::Source("tests/fixtures/zip/basic.zip").c_str(), folder.Path("setup.fil").c_str(), FALSE);
    }
    void TearDown() override
    {
        e2e::DeleteUninstallEntry(iniKey);
        // Only a run that actually started setup.exe leaves a log to check. An empty AssertLog
        // means no check inside setup.exe failed.
        if (started) {
            EXPECT_EQ(folder.AssertLog(), "") << "failed checks in setup.exe";
        }
    }

    // Writes setup.cfg (the base keys, changed and extended by more) and
    // starts setup.exe; waits for the wizard frame unless told otherwise.
    void Start(const KeyValues& more = {}, const std::string& words = std::string(), bool waitForFrame = true)
    {
        folder.WriteConfig(e2e::Merged(base, more));
        // StartBare asserts, so a failed start ends the test before the frame is awaited.
        StartBare(words);
        // The German test passes false, because its warning box comes before the frame and the
        // test finds the frame itself.
        if (waitForFrame)
            WaitForFrame();
    }
    // English unless the words choose a language.
    void StartBare(const std::string& words = std::string())
    {
        // "/LANG:ENGL" is added only when no /LANG word is given. For example, "/DIR:x" becomes
        // "/DIR:x /LANG:ENGL", while "/LANG:GER" stays as it is.
        ASSERT_TRUE(folder.Start(words.find("/LANG") == std::string::npos ? words + " /LANG:ENGL" : words))
            << ui::LastError();
        // Set only after a successful start, so TearDown reads the assert log only of a process
        // that ran.
        started = true;
    }

    // Presses Next on the pages between the destination and the page with
    // the marker (copying, shortcuts: no program group), each once it is ready.
    HWND PressOnUntil(int marker)
    {
        HWND pressed = nullptr;
        // Up to 300 rounds of 100 ms, about 30 seconds, for the copying and later pages to come
        // and go.
        for (int i = 0; i < 300; ++i) {
            HWND control = ui::Control(frame, marker);
            if (control && IsWindowVisible(control)) return Page(marker);
            // The visible page is the frame's child dialog of class #32770. pressed remembers the
            // last page clicked, so a page that has not been replaced yet is never pressed twice.
            HWND page = FindWindowExA(frame, nullptr, "#32770", nullptr);
            HWND next = Item(NEXT);
            if (page && IsWindowVisible(page) && page != pressed && ui::IsEnabled(next) && ui::IsVisible(next)) {
                // On a page that has both control 2005 and control 223, control 223 is ticked
                // before Next.
                if (ui::Control(page, 2005) && ui::Control(page, 223)) ui::SetCheck(ui::Control(page, 223), true);
                DWORD_PTR unused = 0;
                // WM_NULL returns only once the frame's thread has handled its queued messages.
                // The page, Next and the marker are then checked again, so a click never lands on
                // a page that has just changed.
                SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &unused);
                if (ui::IsEnabled(next) && FindWindowExA(frame, nullptr, "#32770", nullptr) == page &&
                    !ui::Control(frame, marker) && ui::Click(next))
                    pressed = page;
            }
            Sleep(100);
        }
        // No marker within the time: the header's title tells which page the wizard stopped on.
        ADD_FAILURE() << "no page with control " << marker << "; header: " << TextOf(TITLE);
        return nullptr;
    }
    std::string HookLine(int event)
    {
        for (const std::string& line : folder.HookLog())
            if (line.rfind("NewSetupHook " + std::to_string(event) + " ", 0) == 0) return line;
        return std::string();
    }

    std::string iniKey;
    std::string dest;
    KeyValues base;
};

TEST_F(InstallerTest, MissingSetupCfgShowsTheErrorBoxAndNothingElse)
{
    // No setup.cfg is written here, only the hook.
    folder.AddHook();
    StartBare();
    HWND box = ui::WaitForMessageBox(folder.Window("*"), 15000);
    ASSERT_TRUE(box) << ui::LastError();
    EXPECT_EQ(ui::Text(box), "Torvo Setup");
    EXPECT_NE(ui::MessageBoxText(box).find("File SETUP.CFG not found."), std::string::npos);
    EXPECT_NE(ui::MessageBoxText(box).find("(Program already installed?)"), std::string::npos);
    EXPECT_FALSE(ui::Control(box, NEXT));
    ASSERT_TRUE(ui::AnswerMessageBox(box, "ok"));
    EXPECT_EQ(folder.WaitForExit(), 0);
    // No hook event, no wizard.
    EXPECT_EQ(folder.HookLog(), (std::vector<std::string>{"attach", "detach unload"}));
    EXPECT_EQ(folder.TraceLog().find("SETUPDIALOG"), std::string::npos);
}

TEST_F(InstallerTest, WelcomeShowsTheProductTheLanguageVariantAndTheIcon)
{
    // The .eng variant beats the base key in an English run. Only the text before the "\r" reaches
    // the subtitle.
    Start({{"WelcomeMsg", "Base text"},
           {"WelcomeMsg.eng", "English text\rsecond line"},
           {"WelcomeMsg.ger", "Deutscher Text"},
           {"IdIcon", "1"}});
    ASSERT_TRUE(Page(WELCOME));
    EXPECT_EQ(TextOf(TITLE), "Welcome to Tool 2.1");
    EXPECT_EQ(TextOf(SUBTITLE), "English text");
    // A non-zero icon handle shows that IdIcon put an icon on the frame.
    EXPECT_NE(SendMessageA(Item(ICON), STM_GETICON, 0, 0), 0);
    // The first page has no Back.
    EXPECT_FALSE(ui::IsVisible(Item(BACK)));
    CancelWizard();
}

TEST_F(InstallerTest, GermanRunTakesTheGermanVariantAndShowsAWarningFirst)
{
    // The frame is not awaited, since the German warning box appears before it.
    Start({{"WelcomeMsg", "Base text"}, {"WelcomeMsg.ger", "Deutscher Text"}, {"WelcomeWarning.ger", "Achtung!"}},
          "/LANG:GER", false);
    // The German frame title is "Torvo Installation" with the product's name.
    HWND box = ui::WaitForMessageBox(folder.Window("Tool"), 15000);
    ASSERT_TRUE(box) << ui::LastError();
    EXPECT_EQ(ui::MessageBoxText(box), "Achtung!");
    ASSERT_TRUE(ui::AnswerMessageBox(box, "ok"));
    // Start did not set frame here, so it is found under the German title.
    frame = ui::WaitForWindow(folder.Window("Tool Installation"));
    ASSERT_TRUE(frame) << ui::LastError();
    ASSERT_TRUE(Page(WELCOME));
    EXPECT_EQ(TextOf(SUBTITLE), "Deutscher Text");
    EXPECT_EQ(TextOf(NEXT), "&Weiter >");
}

TEST_F(InstallerTest, InstallPathWithStarIsTheFolderOtherwiseBelowProgramFiles)
{
    // With "*" the path is taken as it stands, and both fields stay editable.
    Start({{"InstallPath", "*D:\\Tools"}});
    GoToDestination();
    EXPECT_EQ(TextOf(201), "D:\\Tools");
    EXPECT_TRUE(Enabled(201));
    EXPECT_TRUE(Enabled(101));
    CancelWizard();

    char programFiles[MAX_PATH] = "";
    GetEnvironmentVariableA("ProgramFiles", programFiles, MAX_PATH);
    // Without "*" the path is appended to %ProgramFiles%. For example, C:\Program Files and
    // \Vendor\Tool give C:\Program Files\Vendor\Tool.
    Start({{"InstallPath", "\\Vendor\\Tool"}});
    GoToDestination();
    EXPECT_EQ(TextOf(201), std::string(programFiles) + "\\Vendor\\Tool");
    CancelWizard();
}

TEST_F(InstallerTest, DirSwitchIsTheDestinationPagesInitialValue)
{
    // The quoted switch ends with a backslash before its closing quote. The page shows D:\Other
    // Tools without it, and the switch wins over InstallPath.
    Start({{"InstallPath", "*D:\\Tools"}}, "\"/DIR:D:\\Other Tools\\\"");
    GoToDestination();
    EXPECT_EQ(TextOf(201), "D:\\Other Tools");
    EXPECT_TRUE(Enabled(201));
    CancelWizard();
}

TEST_F(InstallerTest, PreviousInstallationFolderWinsAndStaysFixedForAnUpdate)
{
    // An entry with an older version (2.0 below AppVersion 2.1) counts as an update of the setup
    // folder itself.
    e2e::WriteUninstallEntry(iniKey, {{"UninstallPath", folder.Path()}, {"DisplayVersion", "2.0"}});
    Start();
    ASSERT_TRUE(Page(WELCOME));
    Press(NEXT);
    // The licence is still shown, since the installed version differs.
    AcceptLicence();
    ASSERT_TRUE(Page(DESTINATION));
    // The previous folder is shown, and it is locked: both fields are disabled while Next stays
    // usable.
    EXPECT_EQ(TextOf(201), folder.Path());
    EXPECT_FALSE(Enabled(201));
    EXPECT_FALSE(Enabled(101));
    EXPECT_TRUE(Enabled(NEXT));
    CancelWizard();
}

TEST_F(InstallerTest, VanishedPreviousFolderFallsBackToInstallPath)
{
    // The entry names a folder that does not exist.
    e2e::WriteUninstallEntry(iniKey, {{"UninstallPath", folder.Path("gone")}, {"DisplayVersion", "1.0"}});
    Start({{"InstallPath", "*D:\\Tools"}});
    ASSERT_TRUE(Page(WELCOME));
    Press(NEXT);
    AcceptLicence();
    ASSERT_TRUE(Page(DESTINATION));
    EXPECT_EQ(TextOf(201), "D:\\Tools");
    CancelWizard();
}

TEST_F(InstallerTest, WelcomeModesFollowTheInstalledVersion)
{
    // For each installed version: which of the options 221 to 223 is preset, and whether 222 and
    // 223 can be chosen.
    struct Case {
        const char* installed;   // nullptr: not installed
        int checked;
        bool enabled222, enabled223;
    } cases[] = {
        {nullptr, 221, false, false},
        {"2.0", 223, false, true},   // older: update
        {"2.1", 222, true, false},   // the same: repair
        {"3.0", 221, true, true},    // newer: nothing preset, nothing disabled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed ? c.installed : "not installed");
        // Each case clears the previous case's entry and starts its own setup.exe.
        e2e::DeleteUninstallEntry(iniKey);
        if (c.installed)
            e2e::WriteUninstallEntry(iniKey, {{"UninstallPath", folder.Path()}, {"DisplayVersion", c.installed}});
        Start();
        ASSERT_TRUE(Page(WELCOME));
        for (int id = 221; id <= 223; ++id)
            EXPECT_EQ(ui::CheckState(Item(id)), id == c.checked ? BST_CHECKED : BST_UNCHECKED) << id;
        EXPECT_TRUE(Enabled(221));
        EXPECT_EQ(Enabled(222), c.enabled222);
        EXPECT_EQ(Enabled(223), c.enabled223);
        EXPECT_TRUE(Enabled(NEXT));
        CancelWizard();
    }
}

TEST_F(InstallerTest, LicenceNextWaitsForTheTickAndEnterCannotGoRoundIt)
{
    folder.WriteFile("LICENSE.TXT", "Licence of $PROGRAM\nsecond line\n");
    Start();
    HWND welcome = Page(WELCOME);
    ASSERT_TRUE(welcome);
    // On the welcome page, Enter goes on like Next.
    ASSERT_TRUE(ui::PressEnter(frame));   // Enter acts as Next
    HWND licence = Page(LICENCE);
    ASSERT_TRUE(licence);
    // $PROGRAM becomes AppName and AppVersion ("Tool 2.1"), and each "\n" of the file is shown as
    // "\r\n".
    EXPECT_EQ(TextOf(201), "Licence of Tool 2.1\r\nsecond line\r\n");
    EXPECT_FALSE(Enabled(NEXT));
    ASSERT_TRUE(ui::PressEnter(frame));
    // The wait gives a wrongly accepted Enter time to change the page before the check.
    Sleep(300);
    EXPECT_EQ(Page(LICENCE), licence) << "Enter passed a licence not accepted";
    // Next follows the tick both ways: ticking enables it, unticking disables it again.
    ASSERT_TRUE(ui::SetCheck(Item(241), true));
    EXPECT_TRUE(ui::WaitForEnabled(Item(NEXT), true)) << ui::LastError();
    ASSERT_TRUE(ui::SetCheck(Item(241), false));
    EXPECT_TRUE(ui::WaitForEnabled(Item(NEXT), false)) << ui::LastError();
    ASSERT_TRUE(ui::SetCheck(Item(241), true));
    ASSERT_TRUE(ui::WaitForEnabled(Item(NEXT), true));
    ASSERT_TRUE(ui::PressEnter(frame));
    EXPECT_TRUE(Page(DESTINATION));
    CancelWizard();
}

// A PDF left in the printer's output folder by an earlier print, named like
// the licence's job ("ORDER"): the print check must neither take it nor move
// it. Only a file planted here is removed again, and the folder if made here.
class STALEPDF {
public:
    STALEPDF()
    {
        const char* home = getenv("HOME");
        folder = "Z:" + std::string(home ? home : "/root") + "\\PDF";
        std::replace(folder.begin(), folder.end(), '/', '\\');
        path = folder + "\\ORDER_PDF-job_1.pdf";
        // madeFolder is true only when the folder did not exist before, so the destructor never
        // removes a folder it did not make.
        madeFolder = CreateDirectoryA(folder.c_str(), nullptr) != 0;
        if (!e2e::FileExists(path))
            planted = CopyFileA(testpaths::Source("tests/fixtures/print/stale.pdf").c_str(), path.c_str(), TRUE) != 0;
        content = e2e::ReadFile(path);
    }
    ~STALEPDF()
    {
        if (planted)
            DeleteFileA(path.c_str());
        if (madeFolder)
            RemoveDirectoryA(folder.c_str());
    }
    // False when no content could be read at the start, so a failed plant never counts as
    // unchanged.
    bool Unchanged() const { return !content.empty() && e2e::ReadFile(path) == content; }

private:
    std::string folder, path, content;
    bool madeFolder = false, planted = false;
};

// The licence file (in the user interface's code page) printed from the
// licence page; what the PDF shows comes back as UTF-8.
struct LICENCEPRINT {
    const char* language;   // /LANG word
    const char* title;      // the wizard's title in that language
    std::string line;       // a line of the licence file
    std::string shown;      // the same line as the printout must show it
};

TEST_F(InstallerTest, LicencePrintsOnTheDefaultPrinter)
{
    const LICENCEPRINT cases[] = {
        {"ENGL", Title, "Licence of $PROGRAM", "Licence of Tool 2.1"},
        // Double-acute letters exist only in the Central European character set.
        {"HUNGARIAN", "Tool telep*", "Licenc: Gy\xF5z\xF5 \xDBrhaj\xF3s", "Licenc: Gy\xC5\x91z\xC5\x91 \xC5\xB0rhaj\xC3\xB3s"},
    };
    for (const LICENCEPRINT& c : cases) {
        SCOPED_TRACE(c.language);
        // A token unique to this run and language lets the check tell this print's output from any
        // other.
        std::string token = "Token" + iniKey + c.language;
        folder.WriteFile("LICENSE.TXT", c.line + "\n" + token + "\n");
        // The frame is searched under the title of the run's language.
        frameTitle = c.title;
        Start({}, std::string("/LANG:") + c.language);
        ASSERT_TRUE(Page(WELCOME));
        Press(NEXT);
        ASSERT_TRUE(Page(LICENCE));
        // The stale PDF is planted after the licence page appears and before the check starts
        // watching.
        STALEPDF stale;
        PRINTCHECK check;
        ASSERT_TRUE(check.Start("ORDER", token)) << "cannot start tests/fixtures/print/pdfcheck";
        // Control 101 on the licence page opens the print dialog, which is confirmed with OK.
        Press(101);
        HWND dialog = ui::WaitForWindow(folder.Window("Print"), 15000);
        ASSERT_TRUE(dialog) << ui::LastError() << " (is the printer there? scripts/services start)";
        ASSERT_TRUE(ui::Click(GetDlgItem(dialog, IDOK))) << ui::LastError();
        PRINTCHECK::RESULT result = check.Finish();
        // The expected texts may appear in the PDF's text or in its info, so both are searched.
        std::string printed = result.text + result.info;
        EXPECT_NE(printed.find(c.shown), std::string::npos) << printed;
        EXPECT_NE(printed.find(token), std::string::npos) << printed;
        EXPECT_TRUE(stale.Unchanged()) << "the check took or changed a PDF of another print";
        // The page stays, still waiting for the tick.
        EXPECT_TRUE(IsWindow(Item(241)));
        EXPECT_FALSE(Enabled(NEXT));
        CancelWizard();
    }
}

TEST_F(InstallerTest, BuiltInLicenceWithoutAFile)
{
    // No LICENSE.TXT is written, so the built-in text is shown with $PROGRAM replaced.
    Start();
    ASSERT_TRUE(Page(WELCOME));
    Press(NEXT);
    ASSERT_TRUE(Page(LICENCE));
    std::string text = TextOf(201);
    EXPECT_NE(text.find("INTERNATIONAL LICENCE AGREEMENT"), std::string::npos);
    EXPECT_NE(text.find("Tool 2.1"), std::string::npos);
    EXPECT_EQ(text.find("$PROGRAM"), std::string::npos);
    EXPECT_NE(text.find("LIZENZ.TXT"), std::string::npos);
    CancelWizard();
}

TEST_F(InstallerTest, LicenceSkippedForTheSameVersionBothWays)
{
    // The same version as AppVersion 2.1 counts as a repair.
    e2e::WriteUninstallEntry(iniKey, {{"UninstallPath", folder.Path()}, {"DisplayVersion", "2.1"}});
    Start();
    HWND welcome = Page(WELCOME);
    ASSERT_TRUE(welcome);
    // With the same version preset, Next goes straight past the licence to the destination.
    Press(NEXT);
    ASSERT_TRUE(Page(DESTINATION));
    EXPECT_FALSE(Enabled(201));   // an existing installation keeps its folder
    Press(BACK);
    ASSERT_TRUE(Page(WELCOME, welcome));
    // Choosing a new installation brings the licence back.
    ASSERT_TRUE(ui::SetCheck(Item(221), true));
    Press(NEXT);
    ASSERT_TRUE(Page(LICENCE));
    CancelWizard();
}

TEST_F(InstallerTest, CancelAsksYesStaysNoEndsAndStillDeletesTheListedFiles)
{
    // A temporary folder outside the setup folder, shadowing the member dest for this test.
    std::string dest = e2e::TempFolder("setup_e2e_dest_");
    for (const char* name : {"a.tmp", "b.tmp", "keep.txt"})
        e2e::SetupFolder::WriteFileAt(dest + "\\" + name, "x");
    folder.AddHook();
    // DeleteAfterExtract lists a.tmp and b.tmp separated by "||". keep.txt is not listed and must
    // stay.
    Start({{"InstallPath", "*" + dest}, {"DeleteAfterExtract", "a.tmp||b.tmp"}});
    ASSERT_TRUE(Page(WELCOME));
    Press(NEXT);
    HWND licence = Page(LICENCE);
    ASSERT_TRUE(licence);
    Press(CANCEL);
    HWND box = ui::WaitForMessageBox(folder.Window(Title));
    ASSERT_TRUE(box) << ui::LastError();
    EXPECT_NE(ui::MessageBoxText(box).find("continue the installation?"), std::string::npos);
    ASSERT_TRUE(ui::AnswerMessageBox(box, "yes"));
    ASSERT_TRUE(Page(LICENCE, licence));   // the same step, made anew
    // Even a wizard cancelled before any copying deletes the listed files.
    CancelWizard();

    EXPECT_FALSE(e2e::FileExists(dest + "\\a.tmp"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\b.tmp"));
    EXPECT_TRUE(e2e::FileExists(dest + "\\keep.txt"));
    e2e::RemoveTree(dest);
    // A cancelled wizard: new-style event 1 with 0, no old-style event 1.
    EXPECT_EQ(HookLine(1), "NewSetupHook 1 0 0 0 0 0");
    for (const std::string& line : folder.HookLog())
        EXPECT_NE(line.rfind("SetupHook 1 ", 0), 0u) << line;
}

TEST_F(InstallerTest, HookEventsComeInOrderAndTheMissingAdvertisementIsPassedOver)
{
    folder.AddHook();
    // A missing advertisement file only drops its page; the run goes on to the finish page.
    Start({{"Advertise", "missing.cfg"}, {"FinishMsg", "All done."}});
    ASSERT_TRUE(Page(WELCOME));
    Press(NEXT);
    AcceptLicence();
    ASSERT_TRUE(Page(DESTINATION));
    Press(NEXT);
    ASSERT_TRUE(PressOnUntil(FINISH));
    EXPECT_EQ(TextOf(281), "All done.");
    // On the finish page the Cancel button reads Finish, and Back and Next are hidden.
    EXPECT_EQ(TextOf(CANCEL), "&Finish");
    EXPECT_FALSE(ui::IsVisible(Item(NEXT)));
    EXPECT_FALSE(ui::IsVisible(Item(BACK)));
    EXPECT_EQ(TextOf(SUBTITLE), "Tool has been installed successfully.");
    Press(CANCEL);
    EXPECT_EQ(folder.WaitForExit(), 0);   // NoFinalPopup: no message

    // Event, step and result of every call of the wizard and the main flow
    // (the copy step's own events 6 and 7 aside), in order.
    std::vector<std::string> events;
    for (const std::string& line : folder.HookLog()) {
        long long e = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0;
        // Only lines with all six numbers count. Steps 4 and 5 must pass a frame, a page and a
        // page function, and event 0 must pass the address of setup.cfg.
        if (sscanf(line.c_str(), "NewSetupHook %lld %lld %lld %lld %lld %lld", &e, &a2, &a3, &a4, &a5, &a6) == 6) {
            if (e == 4 || e == 5) {
                EXPECT_NE(a3, 0) << line;   // frame
                EXPECT_NE(a4, 0) << line;   // page
                EXPECT_NE(a5, 0) << line;   // page function
            }
            if (e == 0) {
                EXPECT_NE(a6, 0) << "address of setup.cfg";
            }
            // Each entry is "N", the event and the step, plus the result for event 5. For example,
            // event 5 of step 2 with result 10781 gives "N5 2 10781".
            if (e == 0 || e == 1 || e == 4 || e == 5)
                events.push_back("N" + std::to_string(e) + " " + std::to_string(a2) +
                                 (e == 5 ? " " + std::to_string(a6) : std::string()));
        } else if (line.rfind("SetupHook 0 ", 0) == 0 || line.rfind("SetupHook 1 ", 0) == 0) {
            // substr(10) drops "SetupHook ", so "SetupHook 1 C:\d" gives "S1 C:\d".
            events.push_back("S" + line.substr(10));
        }
    }
    // Steps 4 and 5 pass (-1) while they are stand-ins, else go on (10781).
    for (std::string& e : events)
        if (e == "N5 4 -1" || e == "N5 5 -1") e.replace(e.size() - 2, 2, "10781");
    EXPECT_EQ(events, (std::vector<std::string>{"S0 (null)", "N0 9", "N4 1", "N5 1 10781", "N4 2", "N5 2 10781",
                                                "N4 3", "N5 3 10781", "N4 4", "N5 4 10781", "N4 5", "N5 5 10781",
                                                "N4 6", "N5 6 10781", "N4 7", "N5 7 0", "S1 " + dest, "N1 1"}));
}

TEST_F(InstallerTest, AdvertisementPageShowsTheFileInTheUsersLanguage)
{
    KeyValues advert = {{"Product", "Other Tool"},
                        {"Url", "http://www.example.test/other"},
                        {"Teaser1.eng", "Enjoy Tool!"},
                        {"Teaser1.ger", "Viel Spass!"},
                        {"Description", "A second program by the same maker."}};
    // The advertisement file is written beside setup.cfg and named in Advertise.
    folder.WriteConfig(advert, "advert.cfg");
    Start({{"Advertise", "advert.cfg"}});
    GoToDestination();
    Press(NEXT);
    ASSERT_TRUE(PressOnUntil(ADVERT));
    // The English run takes Teaser1.eng over Teaser1.ger.
    EXPECT_EQ(TextOf(280), "Enjoy Tool!");
    EXPECT_EQ(TextOf(281), "Have you met Other Tool yet?");
    EXPECT_EQ(TextOf(201), "A second program by the same maker.");
    EXPECT_EQ(TextOf(101), "http://www.example.test/other");
    EXPECT_EQ(TextOf(TITLE), "Tool Has Been Installed");
    EXPECT_EQ(TextOf(SUBTITLE), "You may also be interested in Other Tool");
    // Unlike the finish page, the advertisement page keeps Back.
    EXPECT_TRUE(ui::IsVisible(Item(BACK)));
    Press(NEXT);
    ASSERT_TRUE(Page(FINISH));
    Press(CANCEL);
    EXPECT_EQ(folder.WaitForExit(), 0);
}

TEST_F(InstallerTest, FinalMessageUnlessNoFinalPopup)
{
    // "0" overrides the base key's "1", so a message follows the finish page.
    Start({{"NoFinalPopup", "0"}});
    GoToDestination();
    Press(NEXT);
    ASSERT_TRUE(PressOnUntil(FINISH));
    // Enter on the finish page presses Finish; the message box comes after it.
    ASSERT_TRUE(ui::PressEnter(frame));   // Enter presses Finish
    HWND box = ui::WaitForMessageBox(folder.Window("Torvo Setup Tool"));
    ASSERT_TRUE(box) << ui::LastError();
    EXPECT_NE(ui::MessageBoxText(box).find("Tool has been installed successfully."), std::string::npos);
    ASSERT_TRUE(ui::AnswerMessageBox(box, "ok"));
    EXPECT_EQ(folder.WaitForExit(), 0);
}

TEST_F(InstallerTest, DestinationDropsATrailingBackslashAndLimitsTyping)
{
    folder.AddHook();
    Start();
    GoToDestination();
    // Of the 70 characters typed, the field keeps 64.
    ASSERT_TRUE(ui::Type(Item(201), std::string(70, 'x')));
    EXPECT_EQ(TextOf(201).size(), 64u);
    // The trailing backslash is dropped, so the hook's event 1 must name dest without it.
    ASSERT_TRUE(ui::SetText(Item(201), dest + "\\"));
    Press(NEXT);
    ASSERT_TRUE(PressOnUntil(FINISH));
    Press(CANCEL);
    EXPECT_EQ(folder.WaitForExit(), 0);
    std::vector<std::string> log = folder.HookLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "SetupHook 1 " + dest), log.end());
}

// An empty or relative destination is refused where it is typed: Next stays
// disabled (Enter too) and the line under the field says why; nothing can be
// installed into the setup folder.
TEST_F(InstallerTest, DestinationMustBeAFullPath)
{
    Start();
    GoToDestination();
    const std::string empty = "Please enter the folder into which the program is to be installed.";
    const std::string notFull =
        "Please enter a complete path that begins with a drive letter, for example C:\\Program Files\\Tool.";
    struct {
        const char* typed;
        const std::string& says;
    } cases[] = {{"", empty}, {"Tool", notFull}, {"\\Tool", notFull}, {"C:Tool", notFull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(ui::SetText(Item(201), c.typed)) << ui::LastError();
        EXPECT_TRUE(ui::WaitForEnabled(Item(NEXT), false)) << ui::LastError();
        EXPECT_EQ(TextOf(202), c.says);
        // Enter in the field must not leave the page while Next is disabled; the wait gives a
        // wrong page change time to show.
        ASSERT_TRUE(ui::PressEnter(Item(201))) << ui::LastError();
        Sleep(300);
        EXPECT_TRUE(ui::IsVisible(Item(DESTINATION)));
    }
    ASSERT_TRUE(ui::SetText(Item(201), dest)) << ui::LastError();
    EXPECT_TRUE(ui::WaitForEnabled(Item(NEXT), true)) << ui::LastError();
    // A full path clears the message under the field and enables Next again.
    EXPECT_EQ(TextOf(202), "");
    CancelWizard();
}

TEST_F(InstallerTest, CloseBoxShowsTheSamePageAgain)
{
    Start();
    HWND welcome = Page(WELCOME);
    ASSERT_TRUE(welcome);
    // Closing the frame brings back the welcome page rather than ending the wizard.
    ASSERT_TRUE(ui::CloseWindow(frame));
    EXPECT_TRUE(Page(WELCOME, welcome));
    CancelWizard();
}

} // namespace
