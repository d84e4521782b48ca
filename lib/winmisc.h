// winmisc: the common file dialogs, the shell's folder picker and "open this
// document or address" for the pages of the installer and the order form.
//
// The dialogs themselves are Win32 only. The text work around them (the filter
// list, splitting the initial path, the list of a multiple selection, trimming
// the results) is portable and tested natively.
#pragma once

#include "strings.h"

// FileDialog modes.
enum { FILEDIALOG_SAVE = 0, FILEDIALOG_OPEN = 1, FILEDIALOG_FOLDER = 2 };

// Fixed buffers of the dialogs, in bytes including the terminator. Longer
// paths are refused, never cut or overflowed.
enum {
    FILEDIALOG_DIRBUFFER = 128,     // initial directory: at most 127 characters
    FILEDIALOG_NAMEBUFFER = 128,    // single file name, initial and chosen
    FILEDIALOG_MULTIBUFFER = 16384, // a multiple selection
    FILEDIALOG_FOLDERBUFFER = 256   // chosen folder and the remembered current directory
};

// The platform's filter list for a readable filter text: lines "description|pattern",
// each becoming "description (pattern)\0pattern\0", the whole ended by one more
// zero byte. A first line beginning with "." and lines with an empty description
// or pattern are left out. Null text: "All Files|*.*" ("Alle Dateien" for the
// German language number 7). The result holds zero bytes; use its Length().
STRING FileFilterList(const char* filterText, int language);

// Initial directory and file name of a file dialog for initialPath. An existing
// directory (pathIsDirectory) opens as itself with no name, except in the
// choose-folder mode; otherwise the path splits at its last backslash, and a
// path without one opens "." with the path as name. False (outputs empty) when
// the directory or the name does not fit its buffer.
bool SplitDialogPath(const char* initialPath, bool pathIsDirectory, int mode, STRING& directory,
                     STRING& name);

// The path without one final "." (what a user typed as "name." means "name").
STRING WithoutFinalDot(const char* path);

// True for an http or https address with a host ("http://" or "https://", any
// case, then a host name) and no blank or control character. Only such an
// address taken from a configuration file goes to the shell: anything else
// (a share, a program, a "file:" address) would be run or opened as a file.
bool IsSafeWebAddress(const char* text);

// The folder without one trailing backslash: a drive root "C:\" becomes "C:".
STRING WithoutTrailingBackslash(const char* path);

// The paths of a multiple-selection buffer: "directory\0name\0name\0\0" gives
// directory\name for each name, a single "path\0\0" gives the path; each
// without a final ".". size bounds the scan. Returns a heap array of heap
// strings ended by a null entry, owned by the caller (FreeFileList); *count
// gets the number of paths. Null (count 0) for an empty buffer.
char** FileListFromSelection(const char* buffer, int size, int* count);

// Frees what FileListFromSelection or FileDialog handed out; null is allowed.
void FreeFileList(char** files);

#ifdef _WIN32
#include <windows.h>

// The common file dialog. mode: FILEDIALOG_*. filter: readable filter text or
// null (see FileFilterList). With files, several files may be chosen: *files
// receives a list owned by the caller (FreeFileList) and *count its length,
// and the result only signals success. Returns the chosen path, or null when
// cancelled, failed or when initialPath does not fit the dialog's buffers.
STRING FileDialog(HWND owner, const char* title, const char* initialPath, int mode, char*** files,
                  int* count, const char* filter);

// FileDialog in save mode, one file.
STRING SaveFileDialog(HWND owner, const char* title, const char* initialPath, const char* filter);

// Data-dialog button action: the shell's folder picker, starting at the folder
// in the dialog's edit control editId and writing the chosen folder back there
// (unchanged when cancelled). titleFields is the push item's text: the
// picker's title, then "|" and fields the picker does not use. Returns
// titleFields unchanged.
STRING BrowseForFolder(int editId, HWND dialog, STRING titleFields);

// Data-dialog button action: opens the document or web address text with the
// shell ("open" verb, working directory the current one). Returns text unchanged.
STRING ShellOpen(int unused, HWND dialog, STRING text);
#endif
