// osysfile, Win32 half: directory searches, attributes and the file
// primitives, and the folders a tree deletion must never touch.
#include "osysfile.h"

#include <windows.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dynarray.h"
#include "osysfileport.h"
#include "torvo.h"

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Calls fill(buffer, size) with a growing buffer until the text fits; fill
// returns the Win32 convention (length, or the size needed when too small).
template <typename FILL>
STRING GrowingCall(FILL fill)
{
    std::vector<char> buffer(MAX_PATH);
    for (int tries = 0; tries < 4; ++tries) {
        DWORD got = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0)
            return STRING();
        if (got < buffer.size())
            return STRING(buffer.data());
        buffer.resize(got + 1);
    }
    return STRING();
}

// The path of an existing file or folder with every junction and link on the
// way resolved; null when it cannot be opened.
STRING FinalPath(const char* path)
{
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return STRING();
    STRING resolved = GrowingCall([handle](char* buffer, DWORD size) {
        return GetFinalPathNameByHandleA(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    CloseHandle(handle);
    const char* text = resolved.Text();
    if (std::strncmp(text, "\\\\?\\UNC\\", 8) == 0)
        return "\\" || resolved.Mid(7);
    if (std::strncmp(text, "\\\\?\\", 4) == 0)
        return resolved.Mid(4);
    return resolved;
}

void PublishName(const WIN32_FIND_DATAA* data, bool found, STRING& name)
{
    name = found ? data->cFileName : "";
}

void AddFolder(DYNARRAY& folders, int csidl)
{
    char path[MAX_PATH + 1] = {0};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) && path[0])
        folders.Add(STRING(path));
}

void AddKnownFolder(DYNARRAY& folders, REFKNOWNFOLDERID id)
{
    PWSTR wide = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide)) && wide) {
        // The ANSI form; a folder whose name does not fit the code page cannot
        // be named by an ANSI uninstall entry either.
        int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (size > 1) {
            std::vector<char> path(static_cast<size_t>(size));
            WideCharToMultiByte(CP_ACP, 0, wide, -1, path.data(), size, nullptr, nullptr);
            folders.Add(STRING(path.data()));
        }
    }
    CoTaskMemFree(wide);
}

void AddVariable(DYNARRAY& folders, const char* name)
{
    STRING value = GrowingCall([name](char* buffer, DWORD size) { return GetEnvironmentVariableA(name, buffer, size); });
    if (value.Length() > 0)
        folders.Add(value);
}

} // namespace

FINDFILE::FINDFILE(const char* pattern, STRING& name) : hFind(INVALID_HANDLE_VALUE), pName(&name), pResult(nullptr)
{
    WIN32_FIND_DATAA* data = static_cast<WIN32_FIND_DATAA*>(std::calloc(1, sizeof(WIN32_FIND_DATAA)));
    pResult = data;
    VERIFY(this->pResult);
    if (data && pattern)
        hFind = FindFirstFileA(pattern, data);
    PublishName(data, hFind != INVALID_HANDLE_VALUE, name);
}

FINDFILE::~FINDFILE()
{
    if (hFind != INVALID_HANDLE_VALUE)
        FindClose(hFind);
    std::free(pResult);
}

bool FINDFILE::Next()
{
    WIN32_FIND_DATAA* data = static_cast<WIN32_FIND_DATAA*>(pResult);
    bool found = data && hFind != INVALID_HANDLE_VALUE && FindNextFileA(hFind, data);
    PublishName(data, found, *pName);
    return found;
}

unsigned long FINDFILE::Attributes() const
{
    const WIN32_FIND_DATAA* data = static_cast<const WIN32_FIND_DATAA*>(pResult);
    return data && hFind != INVALID_HANDLE_VALUE ? data->dwFileAttributes : 0;
}

bool FILENAME::Exists() const
{
    return Path.NotNull() && _access(Path, 0) == 0;
}

bool FILENAME::IsDirectory() const
{
    unsigned long attributes = osysfileport::Attributes(Path);
    return attributes != FILEATTR_INVALID && (attributes & FILEATTR_DIRECTORY);
}

STRING OSYS::GetCurrentDir()
{
    STRING current = GrowingCall([](char* buffer, DWORD size) { return GetCurrentDirectoryA(size, buffer); });
    return current.NotNull() ? current : STRING("");
}

STRING OSYS::GetPathDirectory(const char* path)
{
    // Drive and directory as the C library's path splitter sees them: the drive
    // is "X:", the directory runs to the last "\\" or "/".
    STRING whole(path ? path : "");
    int start = (whole.Length() >= 2 && whole[1] == ':') ? 2 : 0;
    STRING drive = whole.Left(start);
    int last = -1;
    for (int i = start; i < whole.Length(); ++i)
        if (IsSeparator(whole[i]))
            last = i;
    STRING directory = last < 0 ? STRING("") : whole.Mid(start, last + 1 - start);
    if (drive.Length() == 0 && directory.Length() == 0)
        return GetCurrentDir();
    // A UNC path names its own share; only a drive-less local path takes the
    // current drive.
    bool unc = directory.Length() >= 2 && IsSeparator(directory[0]) && IsSeparator(directory[1]);
    STRING result = (drive.Length() == 0 && !unc) ? GetCurrentDir().Left(2) || directory : drive || directory;
    if (result.Length() > 3 && result[result.Length() - 1] == '\\')
        result.CutRight(1);
    return result;
}

unsigned long osysfileport::Attributes(const char* path)
{
    if (!path)
        return FILEATTR_INVALID;
    DWORD attributes = GetFileAttributesA(path);
    return attributes == INVALID_FILE_ATTRIBUTES ? FILEATTR_INVALID : attributes;
}

bool osysfileport::CreateDir(const char* path)
{
    return path && CreateDirectoryA(path, nullptr);
}

bool osysfileport::RemoveDir(const char* path)
{
    return path && RemoveDirectoryA(path);
}

bool osysfileport::DeleteOneFile(const char* path)
{
    return path && DeleteFileA(path);
}

bool osysfileport::RemoveLink(const char* path)
{
    // The link is opened as itself and deleted through that handle, and only
    // when the handle shows a reparse point. Wine 8 opens the target instead
    // (and its RemoveDirectory and DeleteFile act on the target): there the
    // handle shows none, and the link stays.
    HANDLE handle = path ? CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                         : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    bool isLink = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)) &&
                  (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    bool removed = false;
    if (isLink) {
        FILE_DISPOSITION_INFO disposition = {TRUE};
        removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition));
    }
    CloseHandle(handle);
    return removed;
}

bool osysfileport::CopyOneFile(const char* from, const char* to, bool failIfExists)
{
    return from && to && CopyFileA(from, to, failIfExists);
}

STRING osysfileport::FullPath(const char* path)
{
    if (!path || !*path)
        return STRING();
    STRING full = GrowingCall([path](char* buffer, DWORD size) { return GetFullPathNameA(path, size, buffer, nullptr); });
    if (full.Length() == 0)
        return STRING();
    // A junction or link along the path: the place it leads to, in long
    // names. Only when the path cannot be opened are short 8.3 names
    // (C:\PROGRA~1) made long on their own: that call reads every folder
    // along the path, which is slow in big folders.
    STRING resolved = FinalPath(full);
    if (resolved.Length() > 0) {
        full = resolved;
    } else {
        STRING longer = GrowingCall([&full](char* buffer, DWORD size) { return GetLongPathNameA(full, buffer, size); });
        if (longer.Length() > 0)
            full = longer;
    }
    for (int i = 0; i < full.Length(); ++i)
        if (full[i] == '/')
            full[i] = '\\';
    while (full.Length() > 3 && full[full.Length() - 1] == '\\')
        full.CutRight(1);
    return full;
}

bool osysfileport::FileIdentity(const char* path, unsigned long long* volume, unsigned long long* index)
{
    // No access asked and every sharing allowed: opens a running program too.
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known)
        return false;
    *volume = info.dwVolumeSerialNumber;
    *index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool osysfileport::IsRoot(const char* fullPath)
{
    if (!fullPath)
        return true;
    STRING path(fullPath);
    for (const char* prefix : {"\\\\?\\UNC\\", "\\\\?\\", "\\\\.\\"})
        if (std::strncmp(path, prefix, std::strlen(prefix)) == 0) {
            path = (std::strcmp(prefix, "\\\\?\\UNC\\") == 0 ? STRING("\\\\") : STRING("")) || path.Mid(static_cast<int>(std::strlen(prefix)));
            break;
        }
    while (path.Length() > 0 && IsSeparator(path[path.Length() - 1]))
        path.CutRight(1);
    int n = path.Length();
    if (n == 0 || (n == 2 && path[1] == ':'))
        return true;   // "\\", "X:" or "X:\\"
    if (n >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        int separators = 0;   // \\server or \\server\share
        for (int i = 2; i < n; ++i)
            if (IsSeparator(path[i]))
                ++separators;
        return separators <= 1;
    }
    return false;
}

void osysfileport::ProtectedFolders(DYNARRAY& folders)
{
    static const int csidls[] = {
        CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86,
        CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_COMMON_APPDATA, CSIDL_PROFILE,
        CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS,
        CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS,
        CSIDL_COMMON_PROGRAMS, CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_FONTS,
    };
    for (int csidl : csidls)
        AddFolder(folders, csidl);
    // The user's and the public libraries and the other folders of the
    // known-folder list that hold the user's own files.
    static const KNOWNFOLDERID* const known[] = {
        &FOLDERID_Profile,         &FOLDERID_Desktop,        &FOLDERID_Documents,       &FOLDERID_Downloads,
        &FOLDERID_Music,           &FOLDERID_Pictures,       &FOLDERID_Videos,          &FOLDERID_Favorites,
        &FOLDERID_SavedGames,      &FOLDERID_Links,          &FOLDERID_Contacts,        &FOLDERID_SkyDrive,
        &FOLDERID_Public,          &FOLDERID_PublicDesktop,  &FOLDERID_PublicDocuments, &FOLDERID_PublicDownloads,
        &FOLDERID_PublicMusic,     &FOLDERID_PublicPictures, &FOLDERID_PublicVideos,    &FOLDERID_ProgramData,
        &FOLDERID_RoamingAppData,  &FOLDERID_LocalAppData,   &FOLDERID_UserProfiles,
    };
    for (const KNOWNFOLDERID* id : known)
        AddKnownFolder(folders, *id);
    // The same folders as the environment names them; a 32-bit program on a
    // 64-bit system sees the 64-bit Program Files only here.
    for (const char* name : {"SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432",
                             "CommonProgramFiles", "CommonProgramFiles(x86)", "CommonProgramW6432",
                             "ProgramData", "ALLUSERSPROFILE", "PUBLIC", "USERPROFILE", "APPDATA",
                             "LOCALAPPDATA", "TEMP", "TMP"})
        AddVariable(folders, name);
    folders.Add(GrowingCall([](char* buffer, DWORD size) { return GetTempPathA(size, buffer); }));
    STRING windows = GrowingCall([](char* buffer, DWORD size) { return GetWindowsDirectoryA(buffer, size); });
    if (windows.Length() > 0) {
        folders.Add(windows);
        folders.Add(windows || "\\System32");
        folders.Add(windows || "\\SysWOW64");
    }
}
