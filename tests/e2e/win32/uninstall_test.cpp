// The uninstaller end to end. A product is installed by the real installer
// (or, for hostile entries, its uninstall entry is written by hand); then the
// entry's UninstallString runs exactly as the registry holds it and the UI
// driver answers the question, follows the relaunched copy and works its
// three pages. Files, links, keys and the Run value are checked from outside.
//
// Desktop and program group are the prefix's own folders (real folders, not
// links to the Linux home); every test names its links uniquely.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "email.h"
#include "feedbackmail.h"
#include "outside.h"
#include "setupfolder.h"
#include "smtpserver.h"
#include "tlscerts.h"
#include "uidriver.h"
#include "testpaths.h"
#include "wizard.h"
#include "zipwriter.h"
#include "silent.h"

namespace ui = uidriver;
using e2e::KeyValues;

namespace {

enum { SHORTCUTS = 2005, FINISH_PAGE = 2009, COMMENT = 2013, CHOICE = 2014, REMOVAL = 2015 };
enum { BACK = 10780, NEXT = 10781, CANCEL = 2, TITLE = 10782, SUBTITLE = 10783, ICON = 10793 };
enum { COMMENT_EDIT = 202, SEND = 110, FILES_ONLY = 221, EVERYTHING = 222, BAR = 901, DONE = 201, DONE_ALL = 202 };
enum { GROUP_USER = 221, DESKTOP_ICON = 241 };
enum { MAIL_RECEIVER = 1001, MAIL_SENDER = 1002, MAIL_SUBJECT = 1003, MAIL_BODY = 1004, MAIL_SEND = 1009 };

const char* const RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::string TempDir()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    std::string dir = temp;
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    char longer[MAX_PATH] = "";
    return GetLongPathNameA(dir.c_str(), longer, MAX_PATH) ? longer : dir;
}

// The uninstaller's private folders below TEMP.
std::vector<std::string> PrivateFolders()
{
    std::vector<std::string> folders;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((TempDir() + "\\TorvoUninstall-*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return folders;
    do
        folders.push_back(TempDir() + "\\" + data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return folders;
}

std::string ProcessImage(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    char path[MAX_PATH * 2] = "";
    DWORD size = sizeof path;
    if (process) {
        QueryFullProcessImageNameA(process, 0, path, &size);
        CloseHandle(process);
    }
    return path;
}

bool KeyExists(HKEY root, const std::string& key)
{
    HKEY open = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS) return false;
    RegCloseKey(open);
    return true;
}

void WriteValue(HKEY root, const std::string& key, const std::string& name, const std::string& text)
{
    HKEY open = nullptr;
    ASSERT_EQ(RegCreateKeyA(root, key.c_str(), &open), ERROR_SUCCESS);
    RegSetValueExA(open, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(open);
}

bool ValueExists(HKEY root, const std::string& key, const std::string& name)
{
    return RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string ReadValue(HKEY root, const std::string& key, const std::string& name)
{
    char text[4096] = "";
    DWORD size = sizeof text;
    RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, text, &size);
    return text;
}

// The files Windows deletes at its next start (MoveFileEx), as one text.
std::string PendingDeletes()
{
    std::vector<char> data(1 << 20);
    DWORD size = static_cast<DWORD>(data.size());
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                     "PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, data.data(), &size) != ERROR_SUCCESS)
        return std::string();
    std::string text(data.data(), size);
    for (char& c : text)
        if (c == '\0') c = '\n';
    return text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The names in a folder, for messages.
std::string Listing(const std::string& folder)
{
    std::string names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return "(nothing)";
    do
        names += std::string(data.cFileName) + "; ";
    while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

std::string Windows()
{
    ui::WindowQuery query = ui::WindowQuery::Title("*");
    query.visibleOnly = false;
    std::string all;
    for (HWND w : ui::TopWindows(query)) all += ui::Describe(w) + "; ";
    return all;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// A process of the program found by a window of it; waited for at the end.
class OtherProcess {
public:
    ~OtherProcess() { if (handle) CloseHandle(handle); }
    bool Attach(HWND window)
    {
        GetWindowThreadProcessId(window, &id);
        handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id);
        return handle != nullptr;
    }
    bool WaitForExit(int timeoutMs) { return handle && WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0; }
    void Kill() { if (handle) TerminateProcess(handle, 1); }
    DWORD id = 0;
    HANDLE handle = nullptr;
};

class UninstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        id = std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
        iniKey = "RemoveTest" + id;
        group = "Torvo Remove " + id;
        link = "Tool " + id;
        dest = e2e::TempFolder("remove_dest_");
        log = folder.Path("uninstall.log");
        desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
        privateBefore = PrivateFolders();
        base = {{"AppName", "Tool"},
                {"AppVersion", "2.1"},
                {"InstallPath", "*" + dest},
                {"NoFinalPopup", "1"},
                {"StartmenuName", group},
                {"StartmenuOpts", link + ";*bin\\tool.exe|Home;https://www.example.test/tool|Read Me;readme.txt"},
                {"DesktopIcon", "2"},
                {"ProtectedFiles", "tool.ini"},
                {"CopyToDest", "setup.exe|setupenglish.dll|setupgerman.dll"}};
        ASSERT_TRUE(zipwriter::Write(folder.Path("setup.fil"), {{"bin/tool.exe", std::string(3000, 'T'), true},
                                                                 {"readme.txt", "Read me.\r\n"},
                                                                 {"tool.ini", "[Tool]\r\n"},
                                                                 {"docs/", ""},
                                                                 {"docs/manual/intro.txt", "Intro\r\n"}}));
    }
    void TearDown() override
    {
        if (copy.handle && !copy.WaitForExit(0)) copy.Kill();
        uninstaller.reset();
        e2e::DeleteUninstallEntry(iniKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\Torvo\\" + iniKey).c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("Software\\Torvo\\" + iniKey).c_str());
        HKEY run = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, RunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
            RegDeleteValueA(run, iniKey.c_str());
            RegCloseKey(run);
        }
        CloseGroupWindows();
        e2e::RemoveTree(ShellFolder(CSIDL_PROGRAMS) + "\\" + group);
        DeleteFileA((desktop + "\\" + link + ".LNK").c_str());
        DeleteFileA((desktop + "\\" + link + ".URL").c_str());
        e2e::RemoveTree(dest);
        for (const std::string& folder : PrivateFolders())
            if (!Contains(Joined(privateBefore), folder + "\n")) e2e::RemoveTree(folder);
        std::string asserts = e2e::ReadFile(folder.Path("assert.log")) + e2e::ReadFile(dest + "\\assert.log");
        EXPECT_EQ(asserts, "") << "failed checks in setup.exe";
    }

    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }

    // --- installing with the real installer --------------------------------

    void Install(const KeyValues& more = {})
    {
        KeyValues keys = base;
        keys.push_back({"IniKey", iniKey});
        folder.WriteConfig(e2e::Merged(keys, more));
        ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
        frame = ui::WaitForWindow(folder.Window("Tool Setup"), 15000);
        ASSERT_TRUE(frame) << ui::LastError();
        NextFrom(2001);
        ASSERT_TRUE(Page(2003));
        ASSERT_TRUE(ui::SetCheck(Item(241), true)) << ui::LastError();
        NextFrom(2003);
        NextFrom(2002);
        NextFrom(2004);
        ASSERT_TRUE(Page(SHORTCUTS));
        ASSERT_TRUE(ui::SetCheck(Item(GROUP_USER), true)) << ui::LastError();
        ASSERT_TRUE(ui::SetCheck(Item(DESKTOP_ICON), true)) << ui::LastError();
        NextFrom(SHORTCUTS);
        ASSERT_TRUE(Page(FINISH_PAGE));
        ASSERT_TRUE(ui::Click(ui::Control(frame, CANCEL))) << ui::LastError();
        ASSERT_EQ(folder.WaitForExit(30000), 0);
        CloseGroupWindows(10000);
        ASSERT_TRUE(e2e::FileExists(dest + "\\bin\\tool.exe"));
        ASSERT_TRUE(e2e::FileExists(GroupFolder() + "\\" + link + ".LNK"));
        ASSERT_TRUE(e2e::FileExists(desktop + "\\" + link + ".LNK"));
    }

    // Next, once the page with the marker runs and lets the user go on.
    void NextFrom(int marker)
    {
        ASSERT_TRUE(Page(marker));
        ASSERT_TRUE(ui::WaitForEnabled(Item(NEXT), true, 30000)) << ui::LastError() << "; page " << marker;
        Press(NEXT);
    }

    std::string GroupFolder() { return ShellFolder(CSIDL_PROGRAMS) + "\\" + group; }

    // The installer opens the program group in the shell at its end; that
    // window would keep Wine's explorer running.
    // Wine's explorer keeps the folder open without sharing its deletion, and
    // its window is not always titled after the folder.
    void CloseGroupWindows(int waitMs = 0)
    {
        ui::WindowQuery byTitle = ui::WindowQuery::Title("*" + group + "*");
        ui::WindowQuery byClass = ui::WindowQuery::Class("ExplorerWClass");
        if (waitMs > 0)
            ui::WaitForWindow(byTitle, waitMs);   // opened by the installer as it ends
        for (ui::WindowQuery* query : {&byTitle, &byClass}) {
            query->visibleOnly = false;
            for (HWND window : ui::TopWindows(*query))
                PostMessageA(window, WM_CLOSE, 0, 0);
            ui::WaitForWindowGone(*query, 5000);
        }
    }

    // --- uninstalling --------------------------------------------------------

    std::string Entry(const std::string& name) { return ReadValue(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey), name); }

    // Runs the registered command as it stands. The trace log and /NOASSERT
    // come from a commandline.ini beside the installed program.
    void StartUninstall(const std::string& commandLine)
    {
        e2e::SetupFolder::WriteFileAt(dest + "\\commandline.ini", "/NOASSERT\r\n/LOGITKEEP:" + log + "\r\n");
        uninstaller.reset(new ui::Process);
        ASSERT_TRUE(uninstaller->Start(commandLine, folder.Path())) << ui::LastError();
    }
    // A message box of the uninstaller (any of its processes) with that title.
    HWND Box(const std::string& title, int timeoutMs = 15000)
    {
        HWND box = ui::WaitForMessageBox(ui::WindowQuery::Title(title), timeoutMs);
        EXPECT_TRUE(box) << ui::LastError();
        return box;
    }
    // The next question must not find this box while it closes.
    void Answer(HWND box, const std::string& button)
    {
        ASSERT_TRUE(ui::AnswerMessageBox(box, button)) << ui::LastError();
        ASSERT_TRUE(ui::WaitForWindowGone(box)) << ui::LastError();
    }

    // Yes to the first question; the first process ends and the copy's wizard appears.
    void ConfirmAndFollowTheCopy(const std::string& title = "Tool Uninstall")
    {
        HWND box = Box(title);
        ASSERT_TRUE(box);
        EXPECT_EQ(ui::MessageBoxText(box), "Do you want to remove Tool from your computer?");
        Answer(box, "yes");
        DWORD code = 1;
        ASSERT_TRUE(uninstaller->Wait(&code, 15000)) << ui::LastError();
        EXPECT_EQ(code, 0u);
        DeleteFileA((dest + "\\commandline.ini").c_str());   // the copy reads it no more
        WaitForWizard(title);
    }
    void WaitForWizard(const std::string& title)
    {
        ui::WindowQuery query = ui::WindowQuery::Title(title);
        query.className = "#32770";
        ASSERT_TRUE(ui::WaitFor([&] { return (frame = ui::FindTopWindow(query)) && ui::Control(frame, COMMENT); },
                                "the uninstall wizard", 20000))
            << ui::LastError();
        ASSERT_TRUE(copy.Attach(frame));
    }

    HWND Page(int marker)
    {
        bool ok = ui::WaitFor(
            [&] {
                HWND control = ui::Control(frame, marker);
                return control && IsWindowVisible(control);
            },
            "page with control " + std::to_string(marker), 10000);
        if (!ok) {
            ADD_FAILURE() << ui::LastError() << "; header: " << ui::Text(ui::Control(frame, TITLE));
            return nullptr;
        }
        DWORD_PTR unused = 0;
        SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &unused);
        return GetParent(ui::Control(frame, marker));
    }
    HWND Item(int id) { return ui::Control(frame, id); }
    void Press(int id) { ASSERT_TRUE(ui::Click(Item(id))) << ui::LastError(); }

    // Comment page and choice page, then the removal to its end.
    void RunPages(bool everything)
    {
        ASSERT_TRUE(Page(COMMENT));
        Press(NEXT);
        ASSERT_TRUE(Page(CHOICE));
        EXPECT_EQ(ui::CheckState(Item(FILES_ONLY)), BST_CHECKED);
        if (everything) {
            ASSERT_TRUE(ui::SetCheck(Item(EVERYTHING), true)) << ui::LastError();
            Press(NEXT);
            Answer(Box("Torvo Uninstall"), "yes");   // really everything
            HWND mail = Box("Torvo Uninstall");
            ASSERT_TRUE(mail);
            EXPECT_TRUE(Contains(ui::MessageBoxText(mail), "by e-mail why you are removing Tool"));
            Answer(mail, "no");
        } else {
            Press(NEXT);
        }
        FinishRemoval();
    }
    void FinishRemoval()
    {
        ASSERT_TRUE(Page(REMOVAL));
        ASSERT_TRUE(ui::WaitForEnabled(Item(CANCEL), true, 30000)) << ui::LastError();
        // The finish button comes only with everything done.
        EXPECT_EQ(SendMessageA(Item(BAR), PBM_GETPOS, 0, 0), 100);
        EXPECT_EQ(ui::Text(Item(TITLE)), "Uninstall Complete");
        EXPECT_EQ(ui::Text(Item(SUBTITLE)), "");
        EXPECT_EQ(ui::Text(Item(CANCEL)), "&Finish");
        EXPECT_FALSE(ui::IsVisible(Item(BACK)));
        EXPECT_FALSE(ui::IsVisible(Item(NEXT)));
        finishedEverything = ui::IsVisible(Item(DONE_ALL));
        doneText = ui::Text(Item(finishedEverything ? DONE_ALL : DONE));
        EXPECT_NE(ui::IsVisible(Item(DONE)), finishedEverything);
        Press(CANCEL);
        ASSERT_TRUE(copy.WaitForExit(20000)) << "the uninstaller did not end";
    }

    std::string Log() { return e2e::ReadFile(log); }

    // --- the feedback mail ---------------------------------------------------

    // The registered removal started and confirmed, past the comment page
    // without a mail and past the choice page with its preset choice.
    void RemoveWithoutMail()
    {
        StartUninstall(Entry("UninstallString"));
        ConfirmAndFollowTheCopy();
        ASSERT_TRUE(Page(COMMENT));
        Press(NEXT);
        ASSERT_TRUE(Page(CHOICE));
        Press(NEXT);
    }
    // The registered removal started and confirmed, the comment written on
    // its page and Send pressed.
    void RemoveAndSend(const std::string& comment)
    {
        StartUninstall(Entry("UninstallString"));
        ConfirmAndFollowTheCopy();
        ASSERT_TRUE(Page(COMMENT));
        ASSERT_TRUE(ui::Type(Item(COMMENT_EDIT), comment)) << ui::LastError();
        ASSERT_TRUE(ui::WaitForEnabled(Item(SEND), true)) << ui::LastError();
        Press(SEND);
    }
    // The send dialog that the feedback mail opens (the first field of its
    // language texts is its title).
    HWND SendDialog(int timeoutMs = 15000)
    {
        ui::WindowQuery query = ui::WindowQuery::Title("Internet Connection");
        query.className = "#32770";
        HWND send = ui::WaitForWindow(query, timeoutMs);
        EXPECT_TRUE(send) << ui::LastError() << "; windows: " << Windows();
        return send;
    }
    // Send, yes to the connect prompt, then the success box and Done.
    void SendAndClose(HWND send)
    {
        ASSERT_TRUE(ui::Click(GetDlgItem(send, MAIL_SEND))) << ui::LastError();
        HWND prompt = Box("Internet Connection");
        ASSERT_TRUE(prompt);
        EXPECT_EQ(ui::MessageBoxText(prompt), "Please press OK when an Internet connection is available");
        Answer(prompt, "ok");
        HWND sent = Box("Internet Connection", 30000);
        ASSERT_TRUE(sent);
        EXPECT_EQ(ui::MessageBoxText(sent), "Your mail has been sent. Thank you!");
        Answer(sent, "ok");
        CloseSendDialog(send);
    }
    void CloseSendDialog(HWND send)
    {
        HWND cancel = GetDlgItem(send, IDCANCEL);
        ASSERT_TRUE(ui::WaitForEnabled(cancel, true)) << ui::LastError();
        ASSERT_TRUE(ui::Click(cancel)) << ui::LastError();
        ASSERT_TRUE(ui::WaitForWindowGone(send)) << ui::LastError();
    }
    // From the choice page: everything, confirmed; then the feedback offer
    // when it comes (Yes to both of its questions when accepted).
    void ChooseEverything()
    {
        ASSERT_TRUE(Page(CHOICE));
        ASSERT_TRUE(ui::SetCheck(Item(EVERYTHING), true)) << ui::LastError();
        Press(NEXT);
        Answer(Box("Torvo Uninstall"), "yes");
    }
    void AcceptTheOffer()
    {
        HWND why = Box("Torvo Uninstall");
        ASSERT_TRUE(why);
        EXPECT_TRUE(Contains(ui::MessageBoxText(why), "by e-mail why you are removing Tool")) << ui::MessageBoxText(why);
        Answer(why, "yes");
        HWND connect = Box("Torvo Uninstall");
        ASSERT_TRUE(connect);
        EXPECT_TRUE(Contains(ui::MessageBoxText(connect), "Do you want to send the mail?")) << ui::MessageBoxText(connect);
        Answer(connect, "yes");
    }
    // No question of the uninstaller and no send dialog comes up now.
    void ExpectNothingShown(const std::string& when)
    {
        Sleep(1000);
        ui::WindowQuery query = ui::WindowQuery::Title("*");
        for (HWND w : ui::TopWindows(query))
            if (w != frame && ui::ClassOf(w) == "#32770")
                ADD_FAILURE() << when << ": " << ui::Describe(w) << " " << ui::MessageBoxText(w);
    }

    e2e::SetupFolder folder;
    std::unique_ptr<ui::Process> uninstaller;
    OtherProcess copy;
    std::string id, iniKey, group, link, dest, log, desktop, doneText;
    std::vector<std::string> privateBefore;
    KeyValues base;
    HWND frame = nullptr;
    bool finishedEverything = false;
};

TEST_F(UninstallTest, RegisteredCommandRemovesTheInstalledFilesLinksAndKeysFromAPrivateCopy)
{
    Install();
    WriteValue(HKEY_CURRENT_USER, RunKey, iniKey, dest + "\\bin\\tool.exe");
    e2e::SetupFolder::WriteFileAt(dest + "\\docs\\mine.txt", "the user's own");
    e2e::SetupFolder::WriteFileAt(desktop + "\\" + link + ".URL", "[InternetShortcut]\r\nURL=http://x.test/\r\n");
    std::string command = Entry("UninstallString");
    ASSERT_EQ(command, "\"" + dest + "\\Setup.exe\" -remove \"" + iniKey + "\"");

    StartUninstall(command);
    ConfirmAndFollowTheCopy();

    // The copy runs from a folder of its own below TEMP, under the program's
    // own name, with the language libraries beside it; the first run is gone.
    std::string image = ProcessImage(copy.id);
    std::string privateFolder = image.substr(0, image.rfind('\\'));
    EXPECT_EQ(privateFolder.substr(0, privateFolder.rfind('\\')), TempDir()) << image;
    EXPECT_EQ(privateFolder.find(TempDir() + "\\TorvoUninstall-"), 0u) << image;
    EXPECT_EQ(_stricmp(image.substr(image.rfind('\\') + 1).c_str(), "Setup.exe"), 0) << image;
    EXPECT_TRUE(e2e::FileExists(privateFolder + "\\setupenglish.dll"));
    EXPECT_TRUE(e2e::FileExists(privateFolder + "\\setupgerman.dll"));
    EXPECT_EQ(ui::Text(frame), "Tool Uninstall");

    // The comment page: Send only with a comment.
    ASSERT_TRUE(Page(COMMENT));
    EXPECT_EQ(ui::Text(Item(TITLE)), "Your Opinion");
    EXPECT_NE(SendMessageA(Item(ICON), STM_GETICON, 0, 0), 0);   // the uninstaller's own icon
    EXPECT_FALSE(ui::IsEnabled(Item(SEND)));
    EXPECT_FALSE(ui::IsVisible(Item(BACK)));
    ASSERT_TRUE(ui::Type(Item(COMMENT_EDIT), "Too slow")) << ui::LastError();
    ASSERT_TRUE(ui::WaitForEnabled(Item(SEND), true)) << ui::LastError();
    // setup.cfg names no receiver: the mail is proposed to the built-in one.
    Press(SEND);
    HWND send = SendDialog();
    ASSERT_TRUE(send);
    std::string builtIn = DEFAULTUNINSTALLEMAIL;
    EXPECT_EQ(ui::Text(GetDlgItem(send, MAIL_RECEIVER)), builtIn.substr(0, builtIn.find(';')));
    EXPECT_EQ(ui::Text(GetDlgItem(send, MAIL_SUBJECT)), "Tool V2.1 uninstall");
    EXPECT_EQ(ui::Text(GetDlgItem(send, MAIL_BODY)), "Too slow");
    CloseSendDialog(send);
    ASSERT_TRUE(ui::Type(Item(COMMENT_EDIT), "\b")) << ui::LastError();   // all of it selected, then deleted
    EXPECT_TRUE(ui::WaitForEnabled(Item(SEND), false)) << ui::LastError();
    RunPages(false);

    EXPECT_FALSE(finishedEverything);
    EXPECT_FALSE(e2e::FileExists(dest + "\\bin"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\readme.txt"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\setup.exe"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\setupenglish.dll"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\docs\\manual"));
    EXPECT_TRUE(e2e::FileExists(dest + "\\tool.ini"));        // protected
    EXPECT_TRUE(e2e::FileExists(dest + "\\docs\\mine.txt"));  // the user's own, with its folder
    EXPECT_FALSE(e2e::FileExists(GroupFolder())) << Listing(GroupFolder()) << Windows();
    EXPECT_FALSE(e2e::FileExists(desktop + "\\" + link + ".LNK"));
    EXPECT_TRUE(e2e::FileExists(desktop + "\\" + link + ".URL"));   // only shell links on the desktop
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey)));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, RunKey, iniKey));

    // The copy had the quoted key and -final; what Windows could not delete
    // while it ran goes at the next start of Windows.
    std::string trace = Log();
    EXPECT_TRUE(Contains(Lower(trace), Lower("] Program Argument 0= " + image + "\r\n"))) << trace;
    EXPECT_TRUE(Contains(trace, "] Program Argument 1= -remove\r\n")) << trace;
    EXPECT_TRUE(Contains(trace, "] Program Argument 2= " + iniKey + "\r\n")) << trace;
    EXPECT_TRUE(Contains(trace, "] Program Argument 3= -final\r\n")) << trace;
    EXPECT_TRUE(Contains(trace, "UNINSTALL::SendFeedback")) << trace;
    std::string pending = Lower(PendingDeletes());
    privateFolder = Lower(privateFolder);
    EXPECT_TRUE(Contains(pending, privateFolder + "\\setup.exe")) << pending;
    EXPECT_TRUE(Contains(pending, privateFolder + "\n")) << pending;
    EXPECT_FALSE(e2e::FileExists(privateFolder + "\\setupgerman.dll"));   // not in use: deleted at once
}

// --- the feedback mail -------------------------------------------------------

TEST_F(UninstallTest, CommentPageMailsTheCommentToTheEntrysReceiverOnce)
{
    SMTPSERVER server;
    ASSERT_TRUE(server.Ready());
    Install({{"UninstallEmail", "feedback@maker.test;" + server.Host()}});
    ASSERT_NO_FATAL_FAILURE(RemoveAndSend("Too slow on my old machine"));
    HWND send = SendDialog();
    ASSERT_TRUE(send);
    EXPECT_EQ(ui::Text(GetDlgItem(send, MAIL_RECEIVER)), "feedback@maker.test");
    EXPECT_EQ(ui::Text(GetDlgItem(send, MAIL_SENDER)), "anonymous");   // no sender given
    EXPECT_EQ(ui::Text(GetDlgItem(send, MAIL_SUBJECT)), "Tool V2.1 uninstall");
    EXPECT_EQ(ui::Text(GetDlgItem(send, MAIL_BODY)), "Too slow on my old machine");
    // The user goes on writing at the end of the comment.
    HWND body = GetDlgItem(send, MAIL_BODY);
    GUITHREADINFO focus = {};
    focus.cbSize = sizeof focus;
    EXPECT_TRUE(ui::WaitFor(
        [&] { return GetGUIThreadInfo(GetWindowThreadProcessId(send, nullptr), &focus) && focus.hwndFocus == body; },
        "the focus in the text", 5000));
    DWORD caret = static_cast<DWORD>(SendMessageA(body, EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(caret), 26);
    EXPECT_EQ(HIWORD(caret), 26);
    SendAndClose(send);

    // Shown once: a full removal no longer offers it.
    Press(NEXT);
    ChooseEverything();
    ExpectNothingShown("after the confirmed full removal");
    FinishRemoval();
    EXPECT_TRUE(finishedEverything);

    ASSERT_EQ(server.Mails(), 1);
    EXPECT_EQ(server.Envelope(1), "MAIL feedback@maker.test\nRCPT feedback@maker.test\n");
    std::string mail = server.Mail(1);
    EXPECT_EQ(mail.find(std::string("From: anonymous <anonymous@") + EMAIL::ClientDomain() +
                        ">\r\nTo: feedback@maker.test\r\n"),
              0u)
        << mail;
    EXPECT_TRUE(Contains(mail, "Subject: Tool V2.1 uninstall\r\n")) << mail;
    EXPECT_TRUE(Contains(mail, "\r\n\r\nToo slow on my old machine")) << mail;
}

TEST_F(UninstallTest, FullRemovalOffersAnEmptyMailThatTheUserWritesAndSendsAgainAfterARefusal)
{
    SMTPSERVER server;
    ASSERT_TRUE(server.Ready());
    Install({{"UninstallEmail", "feedback@maker.test;" + server.Host()}});
    HKEY entry = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey).c_str(), 0, KEY_SET_VALUE, &entry), ERROR_SUCCESS);
    RegDeleteValueA(entry, "Version");   // a missing version reads 0.00
    RegCloseKey(entry);

    StartUninstall(Entry("UninstallString"));
    ConfirmAndFollowTheCopy();
    ASSERT_TRUE(Page(COMMENT));
    Press(NEXT);
    ChooseEverything();
    AcceptTheOffer();
    HWND send = SendDialog();
    ASSERT_TRUE(send);
    EXPECT_EQ(ui::Text(GetDlgItem(send, MAIL_SUBJECT)), "Tool V0.00 uninstall");
    EXPECT_EQ(ui::Text(GetDlgItem(send, MAIL_BODY)), "");   // no comment from this page
    ASSERT_TRUE(ui::Type(GetDlgItem(send, MAIL_BODY), "Found a better tool.")) << ui::LastError();
    // A refusal is the dialog's business: the user reads it and tries again.
    server.Behave("refuse=RCPT\ncode=550\ntext=no such mailbox here\n");
    ASSERT_TRUE(ui::Click(GetDlgItem(send, MAIL_SEND))) << ui::LastError();
    Answer(Box("Internet Connection"), "ok");   // the connect prompt
    HWND refused = Box("Internet Connection", 30000);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(Contains(ui::MessageBoxText(refused), "(550 no such mailbox here)")) << ui::MessageBoxText(refused);
    Answer(refused, "ok");
    ASSERT_TRUE(ui::WaitForEnabled(GetDlgItem(send, MAIL_SEND), true)) << ui::LastError();
    server.Behave("");
    SendAndClose(send);
    FinishRemoval();
    EXPECT_TRUE(finishedEverything);
    EXPECT_FALSE(e2e::FileExists(dest));

    ASSERT_EQ(server.Mails(), 1);
    EXPECT_EQ(server.Envelope(1), "MAIL feedback@maker.test\nRCPT feedback@maker.test\n");
    std::string mail = server.Mail(1);
    EXPECT_TRUE(Contains(mail, "Subject: Tool V0.00 uninstall\r\n")) << mail;
    EXPECT_TRUE(Contains(mail, "\r\n\r\nFound a better tool.")) << mail;
}

// A receiver without a host: neither page shows anything, and the offer
// after a full removal is still made (nothing was shown before).
TEST_F(UninstallTest, NoHostNoMailFromEitherPage)
{
    Install();
    WriteValue(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey), "UninstallEmail", "feedback@maker.test");
    ASSERT_NO_FATAL_FAILURE(RemoveAndSend("Too slow"));
    ExpectNothingShown("after the send button");
    Press(NEXT);
    ChooseEverything();
    AcceptTheOffer();
    ExpectNothingShown("after the offer was accepted");
    FinishRemoval();
    EXPECT_TRUE(finishedEverything);
    std::string trace = Log();
    size_t first = trace.find("UNINSTALL::SendFeedback to feedback@maker.test via , subject Tool V2.1 uninstall: no mail");
    EXPECT_NE(first, std::string::npos) << trace;
    EXPECT_NE(trace.find("UNINSTALL::SendFeedback to feedback@maker.test via ", first + 1), std::string::npos) << trace;
}

// Cancelled counts as shown: a full removal does not offer it again.
TEST_F(UninstallTest, CancelledMailIsNotOfferedAgain)
{
    SMTPSERVER server;
    ASSERT_TRUE(server.Ready());
    Install({{"UninstallEmail", "feedback@maker.test;" + server.Host()}});
    ASSERT_NO_FATAL_FAILURE(RemoveAndSend("Too slow"));
    HWND send = SendDialog();
    ASSERT_TRUE(send);
    CloseSendDialog(send);
    Press(NEXT);
    ChooseEverything();
    ExpectNothingShown("after the confirmed full removal");
    FinishRemoval();
    EXPECT_EQ(server.Sessions(), 0);
}

// The feedback mail to a server that demands TLS, its certificate checked
// against the test CA in the prefix's Root store.
TEST_F(UninstallTest, FeedbackMailGoesOverTls)
{
    ASSERT_TRUE(TLSCERTS::Get().Made());
    ASSERT_TRUE(TLSCERTS::Get().Trusted());
    std::unique_ptr<EXIMSERVER> server = TLSCERTS::Server("good");
    ASSERT_TRUE(server->Ready()) << server->StartOutput();
    // A host without a dot gets no mail: the server's address, which the certificate names too.
    Install({{"UninstallEmail", "feedback@maker.test;127.0.0.1:" + std::to_string(server->Port()) + " tls=required"}});
    ASSERT_NO_FATAL_FAILURE(RemoveAndSend("Sent over TLS"));
    HWND send = SendDialog();
    ASSERT_TRUE(send) << Log();
    SendAndClose(send);
    Press(NEXT);
    ChooseEverything();
    FinishRemoval();
    ASSERT_TRUE(server->WaitForDelivered(1));
    EXPECT_TRUE(server->WaitForLog(" X=TLS1.")) << server->MainLog();
    EXPECT_TRUE(Contains(server->ReadLinux(server->Delivered()[0]), "Sent over TLS"));
}

TEST_F(UninstallTest, EverythingOfAQuillgateProductWithABlankInItsKey)
{
    iniKey = "Quillgate Remove " + id;
    std::string data = e2e::TempFolder("remove_data_");
    Install();
    WriteValue(HKEY_CURRENT_USER, "Software\\Ovrin\\" + iniKey, "ApplicationDataDir", data);
    WriteValue(HKEY_LOCAL_MACHINE, "Software\\Ovrin\\" + iniKey, "Serial", "1");
    WriteValue(HKEY_CURRENT_USER, "Software\\Torvo\\" + iniKey, "Other", "vendor rule: not this one");
    e2e::SetupFolder::WriteFileAt(data + "\\settings.cfg", "x");
    e2e::SetupFolder::WriteFileAt(dest + "\\docs\\mine.txt", "the user's own");

    StartUninstall(Entry("UninstallString"));
    ConfirmAndFollowTheCopy();
    ASSERT_TRUE(Page(COMMENT));
    Press(NEXT);
    ASSERT_TRUE(Page(CHOICE));
    // No to the confirmation keeps the user on the page; so does Back.
    ASSERT_TRUE(ui::SetCheck(Item(EVERYTHING), true)) << ui::LastError();
    Press(NEXT);
    Answer(Box("Torvo Uninstall"), "no");
    ASSERT_TRUE(Page(CHOICE));
    Press(BACK);
    HWND again = Box("Torvo Uninstall");
    ASSERT_TRUE(again);
    EXPECT_TRUE(Contains(ui::MessageBoxText(again), "remove Tool completely")) << ui::MessageBoxText(again);
    Answer(again, "no");
    ASSERT_TRUE(Page(CHOICE));
    EXPECT_EQ(ui::CheckState(Item(EVERYTHING)), BST_CHECKED);
    Press(NEXT);
    Answer(Box("Torvo Uninstall"), "yes");
    Answer(Box("Torvo Uninstall"), "no");   // no feedback mail
    FinishRemoval();

    EXPECT_TRUE(finishedEverything);
    EXPECT_EQ(doneText, "The program and all of its files, settings and data have been removed from your computer.");
    EXPECT_FALSE(e2e::FileExists(dest));
    EXPECT_FALSE(e2e::FileExists(data));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Ovrin\\" + iniKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Ovrin\\" + iniKey));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Torvo\\" + iniKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey)));
    EXPECT_TRUE(Contains(Log(), "Program Argument 2= " + iniKey + "\r\n"));
    RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\Ovrin\\" + iniKey).c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("Software\\Ovrin\\" + iniKey).c_str());
    e2e::RemoveTree(data);
}

// Once the removal has finished, the close box is the finish button: the
// removal page is not shown again, so its worker (hook events 8, 2, 3 and 9,
// the deletion, the progress) runs once.
TEST_F(UninstallTest, CloseBoxOnTheFinishedRemovalFinishes)
{
    Install();
    ASSERT_NO_FATAL_FAILURE(RemoveWithoutMail());
    ASSERT_TRUE(Page(REMOVAL));
    ASSERT_TRUE(ui::WaitForEnabled(Item(CANCEL), true, 30000)) << ui::LastError();
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(copy.WaitForExit(20000)) << "the close box did not end the uninstaller; " << Log();

    std::string trace = Log();
    auto count = [&trace](const std::string& text) {
        int n = 0;
        for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(1, count("SETUPDIALOG::RunSteps step 7, page 2015")) << trace;
    EXPECT_EQ(1, count("RemoveProduct done")) << trace;
    EXPECT_TRUE(Contains(trace, "RunUninstaller wizard result 1")) << trace;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey)));
}

TEST_F(UninstallTest, NoAtTheFirstQuestionChangesNothing)
{
    Install();
    outside::REGVALUES entry = outside::RegQuery("HKLM\\" + e2e::UninstallKey(iniKey));
    StartUninstall(Entry("UninstallString"));
    Answer(Box("Tool Uninstall"), "no");
    DWORD code = 1;
    ASSERT_TRUE(uninstaller->Wait(&code, 15000)) << ui::LastError();
    EXPECT_EQ(code, static_cast<DWORD>(SETUPEXIT_CANCELLED));
    EXPECT_TRUE(e2e::FileExists(dest + "\\bin\\tool.exe"));
    EXPECT_TRUE(e2e::FileExists(desktop + "\\" + link + ".LNK"));
    EXPECT_EQ(outside::RegQuery("HKLM\\" + e2e::UninstallKey(iniKey)), entry);
    EXPECT_EQ(PrivateFolders(), privateBefore);
}

TEST_F(UninstallTest, OneLanguageLibraryMeansALocalUninstall)
{
    Install({{"CopyToDest", "setup.exe|setupenglish.dll"}});
    StartUninstall(Entry("UninstallString"));
    Answer(Box("Tool Uninstall"), "yes");
    HWND box = Box("Uninst");
    ASSERT_TRUE(box);
    EXPECT_EQ(ui::MessageBoxText(box), "Cannot copy to temp.  Local uninstall.");
    Answer(box, "ok");
    // The wizard runs in the first process itself.
    WaitForWizard("Tool Uninstall");
    EXPECT_EQ(copy.id, uninstaller->Id());
    DeleteFileA((dest + "\\commandline.ini").c_str());
    RunPages(false);
    EXPECT_FALSE(e2e::FileExists(dest + "\\bin\\tool.exe"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey)));
    // The running program and its library stay.
    EXPECT_TRUE(e2e::FileExists(dest + "\\setup.exe"));
    EXPECT_TRUE(e2e::FileExists(dest + "\\setupenglish.dll"));
    EXPECT_EQ(PrivateFolders(), privateBefore);
}

// --- entries written by hand ---------------------------------------------------

class HostileEntryTest : public UninstallTest {
protected:
    // setup.exe from the setup folder against a hand-made entry for dest.
    void StartFromSetupFolder(const std::string& words)
    {
        uninstaller.reset();
        ASSERT_TRUE(folder.Start("/LANG:ENGL " + words)) << ui::LastError();
    }
    void LocalUninstall(const std::string& title, bool everything)
    {
        Answer(Box(title), "yes");
        Answer(Box("Uninst"), "ok");
        WaitForWizard(title);
        RunPages(everything);
    }
};

TEST_F(HostileEntryTest, MissingKeyOrKeyNameGivesTheErrorAndCreatesNoKey)
{
    for (const std::string& words : {std::string("-remove"), "-remove \"NoSuch" + id + "\""}) {
        SCOPED_TRACE(words);
        StartFromSetupFolder(words);
        HWND box = ui::WaitForMessageBox(folder.Window("Torvo Uninstall"), 15000);
        ASSERT_TRUE(box) << ui::LastError();
        EXPECT_EQ(ui::MessageBoxText(box), "Files missing or this software has already been uninstalled!");
        Answer(box, "ok");
        EXPECT_EQ(folder.WaitForExit(), 0);
    }
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, e2e::UninstallKey("NoSuch" + id)));
}

TEST_F(HostileEntryTest, KeyWithoutAppNameShowsTheKeyName)
{
    e2e::SetupFolder::WriteFileAt(dest + "\\a.txt", "a");
    e2e::WriteUninstallEntry(iniKey, {{"UninstallPath", dest}, {"UninstallFiles", "|a.txt"}});
    StartFromSetupFolder("-remove \"" + iniKey + "\"");
    HWND box = Box(iniKey + " Uninstall");
    ASSERT_TRUE(box);
    EXPECT_EQ(ui::MessageBoxText(box), "Do you want to remove " + iniKey + " from your computer?");
    Answer(box, "yes");
    Answer(Box("Uninst"), "ok");
    WaitForWizard(iniKey + " Uninstall");
    RunPages(false);
    EXPECT_FALSE(e2e::FileExists(dest));   // emptied, so removed
}

TEST_F(HostileEntryTest, ListFieldsOutsideTheFolderAreNeverDeleted)
{
    std::string outsideFile = dest + "_outside.txt";
    std::string rootFile = "C:\\torvo_remove_" + id + ".txt";
    e2e::SetupFolder::WriteFileAt(outsideFile, "keep");
    e2e::SetupFolder::WriteFileAt(rootFile, "keep");
    e2e::SetupFolder::WriteFileAt(dest + "\\ok.txt", "go");
    std::string climb = "..\\" + outsideFile.substr(outsideFile.rfind('\\') + 1);
    e2e::WriteUninstallEntry(iniKey, {{"AppName", "Tool"},
                                      {"UninstallPath", dest},
                                      {"UninstallFiles", "|" + climb + "|" + rootFile + "|\\" + rootFile.substr(3) + "|ok.txt"}});
    StartFromSetupFolder("-remove \"" + iniKey + "\"");
    LocalUninstall("Tool Uninstall", false);
    EXPECT_FALSE(e2e::FileExists(dest + "\\ok.txt"));
    EXPECT_TRUE(e2e::FileExists(outsideFile));
    EXPECT_TRUE(e2e::FileExists(rootFile));
    DeleteFileA(outsideFile.c_str());
    DeleteFileA(rootFile.c_str());
}

TEST_F(HostileEntryTest, EverythingInADriveRootOrProgramFilesRemovesNothingOutsideTheProduct)
{
    std::string programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    for (const std::string& place : {std::string("C:\\"), programFiles}) {
        SCOPED_TRACE(place);
        std::string sentinel = (place.back() == '\\' ? place : place + "\\") + "torvo_sentinel_" + id + ".txt";
        std::string listed = (place.back() == '\\' ? place : place + "\\") + "torvo_listed_" + id + ".txt";
        e2e::SetupFolder::WriteFileAt(sentinel, "keep");
        e2e::SetupFolder::WriteFileAt(listed, "product");
        e2e::WriteUninstallEntry(iniKey, {{"AppName", "Tool"},
                                          {"UninstallPath", place},
                                          {"UninstallFiles", "|" + listed.substr(listed.rfind('\\') + 1)}});
        StartFromSetupFolder("-remove \"" + iniKey + "\"");
        LocalUninstall("Tool Uninstall", true);
        EXPECT_TRUE(e2e::FileExists(sentinel));
        EXPECT_FALSE(e2e::FileExists(listed));   // the product's own file goes
        EXPECT_TRUE(e2e::FileExists(programFiles));
        EXPECT_TRUE(e2e::FileExists("C:\\windows\\system32"));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey)));
        DeleteFileA(sentinel.c_str());
    }
}

TEST_F(HostileEntryTest, MissingTempMeansALocalUninstall)
{
    e2e::SetupFolder::WriteFileAt(dest + "\\a.txt", "a");
    for (const char* file : {"setupenglish.dll", "setupgerman.dll"})
        CopyFileA(folder.Path(file).c_str(), (dest + "\\" + file).c_str(), FALSE);
    e2e::WriteUninstallEntry(iniKey, {{"AppName", "Tool"}, {"UninstallPath", dest}, {"UninstallFiles", "|a.txt"}});
    char saved[MAX_PATH] = "";
    GetEnvironmentVariableA("TEMP", saved, MAX_PATH);
    SetEnvironmentVariableA("TEMP", (dest + "\\no such folder").c_str());
    StartFromSetupFolder("-remove \"" + iniKey + "\"");
    SetEnvironmentVariableA("TEMP", saved);
    LocalUninstall("Tool Uninstall", false);
    EXPECT_FALSE(e2e::FileExists(dest + "\\a.txt"));
    EXPECT_FALSE(e2e::FileExists(dest + "\\no such folder"));
}

TEST_F(HostileEntryTest, CancelledFirstInstallationLeavesNoUninstallKey)
{
    KeyValues keys = base;
    keys.push_back({"IniKey", iniKey});
    folder.WriteConfig(keys);
    ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
    frame = ui::WaitForWindow(folder.Window("Tool Setup"), 15000);
    ASSERT_TRUE(frame) << ui::LastError();
    ASSERT_TRUE(Page(2001));
    Press(CANCEL);
    Answer(Box("Tool Setup"), "no");
    EXPECT_EQ(folder.WaitForExit(), SETUPEXIT_CANCELLED);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, e2e::UninstallKey(iniKey)));
}

} // namespace

// --- files in use --------------------------------------------------------------

namespace {

using e2e::IsHeld;

// holdfile.exe holding the file; the test fails when it does not.
std::unique_ptr<ui::Process> Hold(const std::string& path)
{
    std::unique_ptr<ui::Process> holder = e2e::Hold(path);
    EXPECT_TRUE(holder) << "holdfile.exe does not hold " << path;
    return holder;
}

} // namespace

// The question names the program; "close and try again" looks again and
// asks again while the file is held (Wine's Restart Manager cannot close it),
// and once the program has ended the removal takes the file at once.
TEST_F(UninstallTest, HeldFileIsNamedAndGoesOnceItsProgramHasEnded)
{
    Install();
    std::string tool = dest + "\\bin\\tool.exe";
    std::unique_ptr<ui::Process> holder = Hold(tool);
    ASSERT_NO_FATAL_FAILURE(RemoveWithoutMail());

    HWND box = Box("Tool Uninstall", 30000);
    ASSERT_TRUE(box);
    std::string text = ui::MessageBoxText(box);
    EXPECT_TRUE(Contains(text, "Some files of Tool cannot be removed now")) << text;
    EXPECT_TRUE(Contains(text, "\nholdfile.exe\n")) << text;
    EXPECT_EQ(ui::MessageBoxButtons(box).size(), 3u);
    Answer(box, "yes");
    box = Box("Tool Uninstall", 30000);   // still held: asked again
    ASSERT_TRUE(box);
    EXPECT_TRUE(IsHeld(tool)) << "setup never ends a program itself";
    holder.reset();
    for (int waited = 0; IsHeld(tool) && waited < 10000; waited += 20)
        Sleep(20);
    Answer(box, "yes");

    FinishRemoval();   // no restart offered: the copy ends with the finish button
    EXPECT_FALSE(e2e::FileExists(tool));
    EXPECT_FALSE(Contains(doneText, "restart")) << doneText;
    EXPECT_TRUE(Contains(Log(), "FilesInUse by holdfile.exe")) << Log();
}

// An update whose held file waits for the restart: the finish page says so,
// and the restart is offered at the end (declined here). The licence was
// accepted by the first installation and is not shown again.
TEST_F(UninstallTest, UpdateOfAHeldFileOffersTheRestart)
{
    Install();
    std::string tool = dest + "\\bin\\tool.exe";
    std::unique_ptr<ui::Process> holder = Hold(tool);
    folder.WriteConfig([&] {
        KeyValues keys = base;
        keys.push_back({"IniKey", iniKey});
        return keys;
    }());
    ASSERT_TRUE(folder.Start("/LANG:ENGL")) << ui::LastError();
    frame = ui::WaitForWindow(folder.Window("Tool Setup"), 15000);
    ASSERT_TRUE(frame) << ui::LastError();
    NextFrom(2001);
    NextFrom(2002);
    HWND box = ui::WaitForMessageBox(folder.Window("Tool Setup"), 30000);   // captioned like the wizard
    ASSERT_TRUE(box) << ui::LastError();
    std::string text = ui::MessageBoxText(box);
    EXPECT_TRUE(Contains(text, "Tool cannot replace some of its files now")) << text;
    EXPECT_TRUE(Contains(text, "holdfile.exe")) << text;
    Answer(box, "no");   // replace it at the restart
    NextFrom(2004);
    ASSERT_TRUE(Page(SHORTCUTS));
    NextFrom(SHORTCUTS);
    ASSERT_TRUE(Page(FINISH_PAGE));
    std::string finish = ui::Text(ui::Control(frame, 281));
    EXPECT_TRUE(Contains(finish, "when the computer restarts")) << finish;
    ASSERT_TRUE(ui::Click(ui::Control(frame, CANCEL))) << ui::LastError();
    box = ui::WaitForMessageBox(folder.Window("Tool Setup"), 30000);
    ASSERT_TRUE(box) << ui::LastError();
    EXPECT_TRUE(Contains(ui::MessageBoxText(box), "Do you want to restart it now?")) << ui::MessageBoxText(box);
    Answer(box, "no");
    EXPECT_EQ(folder.WaitForExit(30000), 0);
    CloseGroupWindows(10000);
    EXPECT_TRUE(e2e::FileExists(tool + ".~setup1"));
    EXPECT_TRUE(IsHeld(tool));
    EXPECT_EQ(Entry("UninstallRestart"), "|bin/tool.exe;bin/tool.exe.~setup1");
    holder.reset();
}
