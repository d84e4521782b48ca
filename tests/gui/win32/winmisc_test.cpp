// The file dialogs, the folder picker and ShellOpen, worked as a user would.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "datadialogs.h"
#include "dialogdriving.h"
#include "testpaths.h"
#include "uidriver.h"
#include "winmisc.h"

using dialogdriving::DRIVER;
using dialogdriving::FileNameBox;
using dialogdriving::OwnDialog;

// Both are installed as actions of data-dialog buttons.
static_assert(std::is_same<decltype(&BrowseForFolder), PUSHACTION>::value, "BrowseForFolder");
static_assert(std::is_same<decltype(&ShellOpen), PUSHACTION>::value, "ShellOpen");

namespace {

const int IDC_SAVEIN = 1137;   // the "look in" combo box
const int IDC_SHELLVIEW = 1121;

// Copies a null-terminated array of C strings. A null array gives an empty vector.
std::vector<std::string> List(char** files)
{
    std::vector<std::string> paths;
    for (char** p = files; p != nullptr && *p != nullptr; ++p)
        paths.push_back(*p);
    return paths;
}

// A folder with two text files and a subfolder, below the build tree.
class FileDialogTest : public ::testing::Test {
protected:
    // Recreated for every test. CreateDirectoryA simply fails when the folder already exists, and
    // each text file holds its own name.
    void SetUp() override
    {
        dir = testpaths::Binary("tests/filedialogs");
        CreateDirectoryA(dir.c_str(), nullptr);
        CreateDirectoryA((dir + "\\sub").c_str(), nullptr);
        for (const char* name : {"a.txt", "b.txt"})
            std::ofstream(dir + "\\" + name) << name;
    }
    std::string dir;
};

// Types name into the dialog's name box and presses its OK button.
bool EnterName(const std::string& title, const std::string& name, std::string* preset = nullptr)
{
    // Waits for this process's dialog with that title. The preset is read before typing, so the
    // caller sees what the dialog proposed.
    HWND dialog = uidriver::WaitForWindow(OwnDialog(title));
    HWND box = dialog ? FileNameBox(dialog) : nullptr;
    if (box == nullptr)
        return false;
    if (preset != nullptr)
        *preset = uidriver::Text(box);
    return uidriver::SetText(box, name) && uidriver::Click(uidriver::Control(dialog, IDOK));
}

bool PressCancel(const std::string& title)
{
    HWND dialog = uidriver::WaitForWindow(OwnDialog(title));
    return dialog != nullptr && uidriver::Click(uidriver::Control(dialog, IDCANCEL));
}

// Selects the list entry with this text in the dialog's shell view.
bool SelectInShellView(HWND dialog, const std::string& text)
{
    // The entries live in the SysListView32 child of the shell view, which may still be filling.
    // The lookup is therefore repeated through WaitFor until the entry appears.
    HWND view = uidriver::WaitForControl(dialog, IDC_SHELLVIEW);
    HWND list = view ? FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
    if (list == nullptr)
        return false;
    return uidriver::WaitFor(
        [&] {
            int count = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
            for (int item = 0; item < count; ++item) {
                char name[MAX_PATH] = "";
                LVITEMA get = {};
                get.pszText = name;
                get.cchTextMax = sizeof name;
                SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)item, (LPARAM)&get);
                if (text != name)
                    continue;
                LVITEMA state = {};
                // Setting both selected and focused, as a click would, makes the dialog put the
                // entry's name into its name box.
                state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
                SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)item, (LPARAM)&state);
                return true;
            }
            return false;
        },
        "entry " + text + " in the shell view");
}

} // namespace

TEST_F(FileDialogTest, SaveReturnsTheTypedNameWithoutAFinalDot)
{
    std::string preset;
    // The user side runs on the driver while SaveFileDialog blocks this thread. Finish then
    // reports whether every step succeeded.
    DRIVER user([&] { return EnterName("Save order", dir + "\\my order.", &preset); });
    STRING chosen = SaveFileDialog(nullptr, "Save order", (dir + "\\order.txt").c_str(),
                                   ".txt\nText files|*.txt\nAll|*.*");
    ASSERT_TRUE(user.Finish()) << user.Error();
    // Only the file name of the initial path is proposed in the box.
    EXPECT_EQ("order.txt", preset);
    // The trailing dot is dropped and no extension is added, giving dir\my order.
    EXPECT_STREQ((dir + "\\my order").c_str(), chosen);
}

TEST_F(FileDialogTest, CancelGivesNull)
{
    DRIVER user([&] { return PressCancel("Save order"); });
    STRING chosen = SaveFileDialog(nullptr, "Save order", (dir + "\\order.txt").c_str(), nullptr);
    ASSERT_TRUE(user.Finish()) << user.Error();
    // Cancel gives a null STRING.
    EXPECT_FALSE(chosen.NotNull());
}

TEST_F(FileDialogTest, NameWithoutBackslashOpensInTheCurrentDirectory)
{
    char previous[MAX_PATH];
    // The current directory is restored before any assertion, so a failure cannot leave the
    // process in sub.
    GetCurrentDirectoryA(sizeof previous, previous);
    SetCurrentDirectoryA((dir + "\\sub").c_str());
    std::string preset, folder;
    DRIVER user([&] {
        HWND dialog = uidriver::WaitForWindow(OwnDialog("Save order"));
        if (dialog == nullptr)
            return false;
        HWND lookIn = uidriver::WaitForControl(dialog, IDC_SAVEIN);
        folder = uidriver::SelectedText(lookIn);
        return EnterName("Save order", "plain.txt", &preset);
    });
    STRING chosen = SaveFileDialog(nullptr, "Save order", "plain.txt", nullptr);
    SetCurrentDirectoryA(previous);
    ASSERT_TRUE(user.Finish()) << user.Error();
    EXPECT_EQ("plain.txt", preset);
    // A name without a backslash opens the dialog in the current directory, and the full path of
    // that directory is returned.
    EXPECT_EQ("sub", folder);
    EXPECT_STREQ((dir + "\\sub\\plain.txt").c_str(), chosen);
}

TEST_F(FileDialogTest, OpenWithListReturnsEverySelectedFile)
{
    // Two quoted names select two files at once.
    DRIVER user([&] { return EnterName("Open files", "\"a.txt\" \"b.txt\""); });
    char** files = nullptr;
    int count = 0;
    STRING chosen = FileDialog(nullptr, "Open files", dir.c_str(), FILEDIALOG_OPEN, &files, &count,
                               "Text files|*.txt");
    ASSERT_TRUE(user.Finish()) << user.Error();
    EXPECT_TRUE(chosen.NotNull());
    EXPECT_EQ(2, count);
    // Every selected file comes back as a full path in the null-terminated list, which the caller
    // frees with FreeFileList.
    EXPECT_EQ((std::vector<std::string>{dir + "\\a.txt", dir + "\\b.txt"}), List(files));
    FreeFileList(files);
}

TEST_F(FileDialogTest, OpenWithListSingleFile)
{
    DRIVER user([&] { return EnterName("Open files", "b.txt"); });
    char** files = nullptr;
    int count = 0;
    STRING chosen = FileDialog(nullptr, "Open files", dir.c_str(), FILEDIALOG_OPEN, &files, &count,
                               nullptr);
    ASSERT_TRUE(user.Finish()) << user.Error();
    EXPECT_EQ(1, count);
    EXPECT_EQ(std::vector<std::string>{dir + "\\b.txt"}, List(files));
    FreeFileList(files);
}

TEST_F(FileDialogTest, ChooseFolderModeOpensInTheParentOfTheFolder)
{
    std::string folder;
    DRIVER user([&] {
        HWND dialog = uidriver::WaitForWindow(OwnDialog("Choose"));
        if (dialog == nullptr)
            return false;
        folder = uidriver::SelectedText(uidriver::WaitForControl(dialog, IDC_SAVEIN));
        return EnterName("Choose", "sub");
    });
    STRING chosen = FileDialog(nullptr, "Choose", (dir + "\\sub").c_str(), FILEDIALOG_FOLDER,
                               nullptr, nullptr, nullptr);
    ASSERT_TRUE(user.Finish()) << user.Error();
    // In folder mode the dialog opens in the parent of the given folder, here filedialogs, and
    // typing sub returns dir\sub.
    EXPECT_EQ("filedialogs", folder);
    EXPECT_STREQ((dir + "\\sub").c_str(), chosen);
}

TEST_F(FileDialogTest, ChooseFolderModeOkWithoutNameTakesTheOpenFolder)
{
    std::string inBox = "?";
    DRIVER user([&] {
        HWND dialog = uidriver::WaitForWindow(OwnDialog("Choose"));
        if (dialog == nullptr)
            return false;
        // The name of the folder the dialog opened in is cleared from the box.
        HWND box = FileNameBox(dialog);
        uidriver::WaitForText(box, "", 2000);
        inBox = uidriver::Text(box);
        return uidriver::Click(uidriver::Control(dialog, IDOK));
    });
    STRING chosen = FileDialog(nullptr, "Choose", (dir + "\\sub").c_str(), FILEDIALOG_FOLDER,
                               nullptr, nullptr, nullptr);
    ASSERT_TRUE(user.Finish()) << user.Error();
    EXPECT_EQ("", inBox);
    // OK with an empty box returns the folder the dialog is open in, which is the parent of the
    // initial path.
    EXPECT_STREQ(dir.c_str(), chosen);
}

TEST_F(FileDialogTest, ChooseFolderModeTakesTheSelectedFolder)
{
    std::string inBox;
    bool readOnlyVisible = true;
    DRIVER user([&] {
        HWND dialog = uidriver::WaitForWindow(OwnDialog("Choose"));
        // The initial path names a file, so the dialog opens in dir, where sub is selected.
        if (dialog == nullptr || !SelectInShellView(dialog, "sub"))
            return false;
        HWND box = FileNameBox(dialog);
        if (!uidriver::WaitForText(box, "sub"))
            return false;
        inBox = uidriver::Text(box);
        HWND readOnly = GetDlgItem(dialog, 1040);
        readOnlyVisible = readOnly != nullptr && IsWindowVisible(readOnly);
        return uidriver::Click(uidriver::Control(dialog, IDOK));
    });
    STRING chosen = FileDialog(nullptr, "Choose", (dir + "\\a.txt").c_str(), FILEDIALOG_FOLDER,
                               nullptr, nullptr, nullptr);
    ASSERT_TRUE(user.Finish()) << user.Error();
    EXPECT_EQ("sub", inBox);
    // 1040 is read as the read-only check box, which folder mode hides.
    EXPECT_FALSE(readOnlyVisible);
    EXPECT_STREQ((dir + "\\sub").c_str(), chosen);

    // The next dialog in the same mode works as well: the procedure was put back.
    DRIVER again([&] { return EnterName("Choose", "sub"); });
    chosen = FileDialog(nullptr, "Choose", (dir + "\\sub").c_str(), FILEDIALOG_FOLDER, nullptr,
                        nullptr, nullptr);
    ASSERT_TRUE(again.Finish()) << again.Error();
    EXPECT_STREQ((dir + "\\sub").c_str(), chosen);
}

TEST_F(FileDialogTest, ChooseFolderModeStillReturnsAFile)
{
    DRIVER user([&] { return EnterName("Choose", "a.txt"); });
    // Folder mode still accepts and returns a typed file name.
    STRING chosen = FileDialog(nullptr, "Choose", (dir + "\\sub").c_str(), FILEDIALOG_FOLDER,
                               nullptr, nullptr, nullptr);
    ASSERT_TRUE(user.Finish()) << user.Error();
    EXPECT_STREQ((dir + "\\a.txt").c_str(), chosen);
}

TEST_F(FileDialogTest, OverlongInitialPathIsRefusedWithoutADialog)
{
    std::string longDir = dir + "\\" + std::string(130, 'x');
    // Non-null and -1 on purpose, so the test shows that both are reset to nullptr and 0.
    char** files = reinterpret_cast<char**>(1);
    int count = -1;
    STRING chosen = FileDialog(nullptr, "Never shown", (longDir + "\\a.txt").c_str(),
                               FILEDIALOG_OPEN, &files, &count, nullptr);
    EXPECT_FALSE(chosen.NotNull());
    EXPECT_EQ(nullptr, files);
    EXPECT_EQ(0, count);
    EXPECT_FALSE(SaveFileDialog(nullptr, "Never shown", std::string(200, 'n').c_str(), nullptr)
                     .NotNull());
    // Neither call showed a dialog.
    EXPECT_TRUE(uidriver::TopWindows(OwnDialog("Never shown")).empty());
}

namespace {

// A window holding the edit control that the folder picker fills.
class FolderPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The picker reads its starting folder from the edit with id EDITID and writes the choice
        // back there.
        host = CreateWindowExA(0, "STATIC", "Destination", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               400, 200, nullptr, nullptr, nullptr, nullptr);
        edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 20, host,
                               (HMENU)(INT_PTR)EDITID, nullptr, nullptr);
        ASSERT_NE(nullptr, edit);
    }
    void TearDown() override { DestroyWindow(host); }

    // Waits until the picker shows the folder, checks its title, presses button.
    static bool Answer(const std::string& shownName, int button, std::string* title)
    {
        HWND picker = uidriver::WaitForWindow(OwnDialog());
        if (picker == nullptr)
            return false;
        // The picker's edit names the selected folder once the selection has settled.
        HWND nameEdit = FindWindowExA(picker, nullptr, "Edit", nullptr);
        if (nameEdit != nullptr && !uidriver::WaitForText(nameEdit, shownName))
            return false;
        // The first Static child with text is taken as the picker's title.
        for (HWND child : uidriver::Children(picker)) {
            if (uidriver::ClassOf(child) == "Static" && !uidriver::Text(child).empty()) {
                *title = uidriver::Text(child);
                break;
            }
        }
        return uidriver::Click(uidriver::Control(picker, button));
    }

    static const int EDITID = 201;
    HWND host = nullptr;
    HWND edit = nullptr;
};

} // namespace

TEST_F(FolderPickerTest, ChosenFolderGoesIntoTheEditControl)
{
    struct Case {
        const char* initial;
        const char* shown;   // how the picker names the selected folder
        const char* result;
    } cases[] = {
        {"C:\\windows\\system32", "system32", "C:\\windows\\system32"},
        {"C:\\", " (C:)", "C:"},
    };
    for (const Case& c : cases) {
        SetWindowTextA(edit, c.initial);
        std::string title;
        DRIVER user([&] { return Answer(c.shown, IDOK, &title); });
        // Only the text before '|' becomes the picker's title.
        STRING titleFields("Choose the destination|more fields");
        STRING back = BrowseForFolder(EDITID, host, titleFields);
        ASSERT_TRUE(user.Finish()) << user.Error();
        // BrowseForFolder returns its STRING argument unchanged.
        EXPECT_EQ(titleFields, back);
        EXPECT_EQ("Choose the destination", title);
        EXPECT_EQ(c.result, uidriver::Text(edit)) << c.initial;
    }
}

TEST_F(FolderPickerTest, CancelLeavesTheEditControlUnchanged)
{
    SetWindowTextA(edit, "C:\\windows");
    std::string title;
    DRIVER user([&] { return Answer("windows", IDCANCEL, &title); });
    BrowseForFolder(EDITID, host, STRING("Pick"));
    ASSERT_TRUE(user.Finish()) << user.Error();
    EXPECT_EQ("C:\\windows", uidriver::Text(edit));
}

namespace {

std::string UnixPath(const std::string& windowsPath)
{
    // Drops the two-character drive prefix and turns backslashes into slashes, so Z:\tmp\x becomes
    // /tmp/x.
    std::string path = windowsPath.substr(2);   // drive Z: is the Linux root
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string ReadFile(const std::string& name)
{
    // Only the first line is read, and a file that does not exist gives an empty string.
    std::ifstream in(name);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

// Wine hands web addresses to the programs listed under WineBrowser "Browsers";
// here that is a script that writes the address into a file.
TEST(ShellOpen, WebAddressReachesTheBrowser)
{
    std::string record = testpaths::Binary("tests/shellopen-url.txt");
    // Deleted first, so a file left by an earlier run cannot satisfy the wait.
    DeleteFileA(record.c_str());
    // The browser command is the script followed by the record file as its argument.
    std::string browser = UnixPath(testpaths::Source("tests/fixtures/shell/record-url")) + " " +
                          UnixPath(record);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    char saved[1024] = "";
    // One byte less than the buffer leaves a zero after a value stored without a terminator.
    DWORD savedSize = sizeof saved - 1;
    bool hadValue = RegQueryValueExA(key, "Browsers", nullptr, nullptr, (BYTE*)saved, &savedSize) ==
                    ERROR_SUCCESS;
    RegSetValueExA(key, "Browsers", 0, REG_SZ, (const BYTE*)browser.c_str(),
                   (DWORD)browser.size() + 1);

    STRING address("http://example.invalid/order?product=1&lang=9");
    STRING back = ShellOpen(0, nullptr, address);
    bool arrived = uidriver::WaitFor([&] { return !ReadFile(record).empty(); },
                                     "the recorded address", 20000);

    // The previous Browsers value is restored, or removed if there was none, before any assertion
    // can stop the test.
    if (hadValue)
        RegSetValueExA(key, "Browsers", 0, REG_SZ, (const BYTE*)saved, savedSize);
    else
        RegDeleteValueA(key, "Browsers");
    RegCloseKey(key);

    // ShellOpen returns its STRING argument.
    EXPECT_EQ(address, back);
    ASSERT_TRUE(arrived) << uidriver::LastError();
    // The address arrives unchanged, including its query with '&'.
    EXPECT_EQ("http://example.invalid/order?product=1&lang=9", ReadFile(record));
}
