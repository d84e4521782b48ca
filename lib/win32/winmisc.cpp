// winmisc: the common file dialogs, the shell's folder picker and ShellExecute.
#include "winmisc.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "appstate.h"
#include "osys.h"
#include "osysfile.h"
#include "torvo.h"

namespace {

// Controls of the common file dialog.
const int IDC_READONLY = 1040;      // chx1, "open as read-only"
const int IDC_FILENAMEEDIT = 1152;  // edt1, the file-name box of older dialogs
const int IDC_FILENAMECOMBO = 1148; // cmb13, the file-name box of newer ones
const int IDC_SHELLVIEW = 1121;     // lst2, holds the shell view's list

// Single-selection results live here until the next call; the dialogs run on
// the user-interface thread only.
char FileName[FILEDIALOG_NAMEBUFFER];

} // namespace

// The choose-folder mode: the file dialog's own procedure is replaced so that OK
// on a folder ends the dialog with that folder instead of opening it.
struct CHOOSEFOLDER {
    char folder[FILEDIALOG_FOLDERBUFFER];        // the chosen folder; empty when none
    char currentDir[FILEDIALOG_FOLDERBUFFER];    // restored when a folder is chosen
    bool haveCurrentDir;
    WNDPROC oldWinProc;                          // the replaced procedure; null when none
};
static CHOOSEFOLDER Custom;

namespace {

bool IsDirectory(const char* path) { return FILENAME(path).IsDirectory(); }

STRING WindowText(HWND window)
{
    STRING text("");
    int length = window != nullptr ? GetWindowTextLengthA(window) : 0;
    if (length > 0) {
        text.Make(length, nullptr);
        int got = GetWindowTextA(window, text.Buffer, length + 1);
        text.Make(got < 0 ? 0 : got, nullptr);
        text.Buffer[text.Length()] = '\0';
    }
    return text;
}

HWND FileNameBox(HWND dialog)
{
    HWND box = GetDlgItem(dialog, IDC_FILENAMEEDIT);
    return box != nullptr ? box : GetDlgItem(dialog, IDC_FILENAMECOMBO);
}

// The dialog's current file path if it fits the folder buffer; false otherwise.
bool CurrentFilePath(HWND dialog, char* path)
{
    path[0] = '\0';
    LRESULT length = SendMessageA(dialog, CDM_GETFILEPATH, FILEDIALOG_FOLDERBUFFER, (LPARAM)path);
    if (length <= 0 || length > FILEDIALOG_FOLDERBUFFER ||
        memchr(path, 0, FILEDIALOG_FOLDERBUFFER) == nullptr) {
        path[0] = '\0';
        return false;
    }
    return true;
}

// A selected folder is not put in the name box by the dialog itself.
void ShowSelectionInNameBox(HWND dialog)
{
    HWND view = GetDlgItem(dialog, IDC_SHELLVIEW);
    HWND list = view != nullptr ? FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
    if (list == nullptr)
        return;
    char text[FILEDIALOG_FOLDERBUFFER];
    for (int item = -1;;) {
        item = (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)item, LVNI_SELECTED);
        if (item < 0)
            break;
        LVITEMA lvi;
        memset(&lvi, 0, sizeof lvi);
        lvi.iSubItem = 0;
        lvi.pszText = text;
        lvi.cchTextMax = sizeof text;
        text[0] = '\0';
        SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)item, (LPARAM)&lvi);
        text[sizeof text - 1] = '\0';
        SetWindowTextA(FileNameBox(dialog), text);
    }
}

// After moving into a folder whose name is still in the name box.
void ClearNameOfEnteredFolder(HWND dialog)
{
    STRING name = WindowText(FileNameBox(dialog));
    char path[FILEDIALOG_FOLDERBUFFER];
    if (name.Length() == 0 || !CurrentFilePath(dialog, path))
        return;
    size_t pathLength = strlen(path);
    if (pathLength >= (size_t)name.Length() &&
        strcmp(path + pathLength - name.Length(), name) == 0)
        SetWindowTextA(FileNameBox(dialog), "");
}

LRESULT CALLBACK ChooseFolderProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC old = ::Custom.oldWinProc;
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        char path[FILEDIALOG_FOLDERBUFFER];
        if (CurrentFilePath(dialog, path) && IsDirectory(path)) {
            strcpy(::Custom.folder, path);   // fits: CurrentFilePath checked the size
            if (::Custom.haveCurrentDir)
                SetCurrentDirectoryA(::Custom.currentDir);
            EndDialog(dialog, IDOK);
            return 0;
        }
    } else if (message == WM_DESTROY && old != nullptr) {
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, (LONG_PTR)old);
        ::Custom.oldWinProc = nullptr;
    }
    return old != nullptr ? CallWindowProcA(old, dialog, message, wParam, lParam)
                          : DefWindowProcA(dialog, message, wParam, lParam);
}

void StartChooseFolder(HWND dialog)
{
    ShowWindow(GetDlgItem(dialog, IDC_READONLY), SW_HIDE);
    VERIFY(!::Custom.oldWinProc);
    ::Custom.oldWinProc =
        (WNDPROC)SetWindowLongPtrA(dialog, GWLP_WNDPROC, (LONG_PTR)ChooseFolderProc);
    ::Custom.folder[0] = '\0';
    DWORD length = GetCurrentDirectoryA(sizeof ::Custom.currentDir, ::Custom.currentDir);
    ::Custom.haveCurrentDir = length > 0 && length < sizeof ::Custom.currentDir;
}

// The hook is a child dialog of the file dialog (explorer style).
UINT_PTR CALLBACK ChooseFolderHook(HWND hook, UINT message, WPARAM, LPARAM lParam)
{
    HWND dialog = GetParent(hook);
    if (message == WM_INITDIALOG) {
        StartChooseFolder(dialog);
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const NMHDR* note = reinterpret_cast<const NMHDR*>(lParam);
        if (note->code == CDN_SELCHANGE)
            ShowSelectionInNameBox(dialog);
        else if (note->code == CDN_FOLDERCHANGE)
            ClearNameOfEnteredFolder(dialog);
    }
    return 0;
}

// The chosen names as the result: the single path, or the list for the caller.
STRING ChosenResult(const char* buffer, int size, char*** files, int* count)
{
    if (files == nullptr)
        return WithoutFinalDot(buffer);
    int n = 0;
    *files = FileListFromSelection(buffer, size, &n);
    if (count != nullptr)
        *count = n;
    return *files != nullptr ? STRING((*files)[0]) : STRING();
}

} // namespace

STRING FileDialog(HWND owner, const char* title, const char* initialPath, int mode, char*** files,
                  int* count, const char* filter)
{
    if (files != nullptr)
        *files = nullptr;
    if (count != nullptr)
        *count = 0;
    STRING directory, name;
    bool isDirectory = initialPath != nullptr && IsDirectory(initialPath);
    if (!SplitDialogPath(initialPath, isDirectory, mode, directory, name)) {
        LogLine("FileDialog refused, initial path too long: %s\n", initialPath);
        return STRING();
    }
    STRING filterList = FileFilterList(filter, AppLanguage());

    std::vector<char> multiple;
    char* buffer = FileName;
    DWORD size = sizeof FileName;
    if (files != nullptr) {
        multiple.assign(FILEDIALOG_MULTIBUFFER, '\0');
        buffer = multiple.data();
        size = (DWORD)multiple.size();
    }
    memset(buffer, 0, size);
    memcpy(buffer, (const char*)name, (size_t)name.Length());   // fits: SplitDialogPath checked

    OPENFILENAMEA ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = OSYS::GetWindowsVersion() == 2 ? sizeof ofn : OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filterList;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = size;
    ofn.lpstrInitialDir = directory;
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_LONGNAMES | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (files != nullptr)
        ofn.Flags |= OFN_ALLOWMULTISELECT;
    if (mode == FILEDIALOG_FOLDER) {
        ofn.Flags |= OFN_ENABLEHOOK;
        ofn.lpfnHook = ChooseFolderHook;
        ofn.lCustData = mode;
        ::Custom.folder[0] = '\0';
    }

    BOOL chosen = mode == FILEDIALOG_SAVE ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen) {
        LogLine("FileDialog cancelled or failed (error %lx)\n", (unsigned long)CommDlgExtendedError());
        return STRING();
    }
    if (mode == FILEDIALOG_FOLDER && ::Custom.folder[0] != '\0') {
        char folder[FILEDIALOG_FOLDERBUFFER + 1];   // room for the list's second zero
        memset(folder, 0, sizeof folder);
        strcpy(folder, ::Custom.folder);
        return ChosenResult(folder, sizeof folder, files, count);
    }
    return ChosenResult(buffer, (int)size, files, count);
}

STRING SaveFileDialog(HWND owner, const char* title, const char* initialPath, const char* filter)
{
    return FileDialog(owner, title, initialPath, FILEDIALOG_SAVE, nullptr, nullptr, filter);
}

namespace {

int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data)
{
    const char* initial = reinterpret_cast<const char*>(data);
    if (message == BFFM_INITIALIZED && initial != nullptr && initial[0] != '\0')
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, (LPARAM)initial);
    if (message == BFFM_VALIDATEFAILEDA)
        return 1;   // a typed name that is no folder: stay open
    return 0;
}

} // namespace

STRING BrowseForFolder(int editId, HWND dialog, STRING titleFields)
{
    HRESULT com = CoInitialize(nullptr);
    STRING title = titleFields.Token(0, "|", TOKENFLAG_EMPTY);
    HWND edit = GetDlgItem(dialog, editId);
    STRING initial = WindowText(edit);

    char display[MAX_PATH];
    BROWSEINFOA browse;
    memset(&browse, 0, sizeof browse);
    browse.hwndOwner = dialog;
    browse.pszDisplayName = display;
    browse.lpszTitle = title;
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    browse.lpfn = BrowseCallback;
    browse.lParam = (LPARAM)(const char*)initial;

    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&browse);
    if (item != nullptr) {
        // The shell writes up to MAX_PATH bytes whatever the folder buffer holds.
        char path[MAX_PATH + 1] = "";
        BOOL ok = SHGetPathFromIDListA(item, path);
        CoTaskMemFree(item);
        if (ok && strlen(path) < FILEDIALOG_FOLDERBUFFER)
            SetWindowTextA(edit, WithoutTrailingBackslash(path));
        else
            LogLine("BrowseForFolder refused folder (%d): %s\n", (int)ok, path);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return titleFields;
}

STRING ShellOpen(int, HWND dialog, STRING text)
{
    STRING directory = OSYS::GetCurrentDir();
    HINSTANCE result = ShellExecuteA(dialog, "open", text, nullptr, directory, SW_SHOW);
    LogLine("ShellOpen %s returned %d\n", text.NotNull() ? (const char*)text : "<NULL>",
            (int)(INT_PTR)result);
    return text;
}
