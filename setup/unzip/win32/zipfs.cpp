// zipfs for Windows: Win32 file calls (ANSI).
#include "zipfs.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace zipfs {

namespace {

// One counter per process. The process id is mixed in where each name is built.
std::atomic<unsigned> tempCounter{0};

std::string FolderOf(const std::string& path)
{
    // Both separators are accepted, since Windows paths may contain either.
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// The handle is stored as intptr_t. -1 is INVALID_HANDLE_VALUE's value and marks "no handle" in
// both classes.
HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

FILETIME ToFileTime(int64_t unixSeconds)
{
    // FILETIME counts 100 ns steps from 1601-01-01.
    ULARGE_INTEGER v;
    // Example: Unix time 0 gives 116444736000000000, and each second adds 10,000,000 steps.
    v.QuadPart = static_cast<ULONGLONG>(unixSeconds * 10000000LL + 116444736000000000LL);
    FILETIME ft;
    // FILETIME holds the 64-bit count as two 32-bit halves.
    ft.dwLowDateTime = v.LowPart;
    ft.dwHighDateTime = v.HighPart;
    return ft;
}

} // namespace

INPUT::~INPUT()
{
    if (handle != -1)
        CloseHandle(AsHandle(handle));
}

bool INPUT::Open(const char* path)
{
    // FILE_SHARE_READ lets other readers open the archive but refuses writers while it is open.
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER length;
    if (!GetFileSizeEx(h, &length)) {
        CloseHandle(h);
        return false;
    }
    handle = reinterpret_cast<intptr_t>(h);
    size = static_cast<uint64_t>(length.QuadPart);
    return true;
}

long long INPUT::ReadAt(uint64_t offset, void* buffer, size_t n)
{
    size_t done = 0;
    while (done < n) {
        // The OVERLAPPED offset makes each read positional, so reads do not rely on where the file
        // pointer was left.
        OVERLAPPED at = {};
        uint64_t pos = offset + done;
        at.Offset = static_cast<DWORD>(pos);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        // Each call asks for at most 1 GiB so the count fits a DWORD; a larger n takes several
        // rounds.
        DWORD want = static_cast<DWORD>(n - done > 0x40000000 ? 0x40000000 : n - done);
        DWORD got = 0;
        if (!ReadFile(AsHandle(handle), static_cast<char*>(buffer) + done, want, &got, &at)) {
            // A read at or past the end reports ERROR_HANDLE_EOF, which ends the loop with the
            // bytes read so far.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<long long>(done);
}

OUTPUT::~OUTPUT() { Discard(); }

// The file under its real name when nothing has that name. CREATE_NEW never
// opens what is there: an existing file, folder or link counts as a name taken.
bool OUTPUT::CreateNew()
{
    // Share mode 0: nobody else can open the file while it is being written.
    HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    handle = reinterpret_cast<intptr_t>(h);
    // As on POSIX: Discard deletes the real file on failure, and Commit skips the move.
    temp = target;
    direct = true;
    if (changes)
        changes->FileMade(target);
    return true;
}

bool OUTPUT::Create(const std::string& finalPath, const STAMP& fileStamp, CHANGES* watcher)
{
    Discard();
    target = finalPath;
    stamp = fileStamp;
    changes = watcher;
    if (CreateNew())
        return true;
    std::string folder = changes && !changes->TempFolder().empty() ? changes->TempFolder() : FolderOf(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        // Example: process 5 and counter 3 give "\~unz5003.tmp".
        snprintf(name, sizeof name, "\\~unz%x.tmp",
                 tempCounter.fetch_add(1) ^ (static_cast<unsigned>(GetCurrentProcessId()) << 12));
        temp = folder + name;
        HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle = reinterpret_cast<intptr_t>(h);
            return true;
        }
        // Either existence code leads to another name; any other failure stops the attempts.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    // The error of the last attempt.
    error = static_cast<int>(GetLastError());
    temp.clear();
    return false;
}

bool OUTPUT::Write(const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // Each call writes at most 1 GiB. A call that writes nothing counts as a failure, so the
        // loop cannot spin.
        DWORD chunk = static_cast<DWORD>(n > 0x40000000 ? 0x40000000 : n);
        DWORD put = 0;
        if (!WriteFile(AsHandle(handle), p, chunk, &put, nullptr) || put == 0) {
            error = static_cast<int>(GetLastError());
            return false;
        }
        p += put;
        n -= put;
    }
    return true;
}

// MoveFileEx refuses to replace a read-only file; the installer replaces it anyway.
static bool ReplaceWith(const std::string& temp, const std::string& target)
{
    if (MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    // Saved before GetFileAttributesA, which may overwrite the last error.
    DWORD failure = GetLastError();
    DWORD attributes = GetFileAttributesA(target.c_str());
    if (failure != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(failure);
        return false;
    }
    // The result is ignored; the second MoveFileExA reports whether the replacement worked.
    SetFileAttributesA(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Without replacing: a new name costs no more than before, and only an
// existing file is asked about, then moved aside by one rename.
static bool PutInPlace(const std::string& temp, std::string& target, CHANGES* changes)
{
    // Without a watcher, the file replaces the target, even a read-only one.
    if (!changes)
        return ReplaceWith(temp, target);
    // Flags 0: the move fails if the name exists, so success means the name was free.
    if (MoveFileExA(temp.c_str(), target.c_str(), 0)) {
        changes->FileMade(target);
        return true;
    }
    DWORD failure = GetLastError();
    if (failure != ERROR_ALREADY_EXISTS && failure != ERROR_FILE_EXISTS)
        return false;
    switch (changes->MoveAside(target)) {
    // The old file was moved away, so a no-replace move is tried again.
    case CHANGES::MOVED: return MoveFileExA(temp.c_str(), target.c_str(), 0) != 0;
    // The existing file may be replaced, so ReplaceWith overwrites it, read-only or not.
    case CHANGES::OURS: return ReplaceWith(temp, target);
    case CHANGES::LATER: {
        // The attributes below go to the waiting file; the held one is left alone.
        std::string placed;
        if (!changes->PlaceAtRestart(target, temp, placed))
            return false;
        target = placed;
        return true;
    }
    default: SetLastError(failure); return false;
    }
}

bool OUTPUT::Commit()
{
    HANDLE h = AsHandle(handle);
    if (stamp.mtime != kNoTime) {
        FILETIME ft = ToFileTime(stamp.mtime);
        // The creation time is left alone; last access and last write get the archive's time.
        SetFileTime(h, nullptr, &ft, &ft);   // a file without its time is still a good file
    }
    // Cleared before CloseHandle so a later Discard never closes the handle twice.
    handle = -1;
    // The file is closed first; a direct file is already under its name and skips PutInPlace.
    bool ok = CloseHandle(h) && (direct || PutInPlace(temp, target, changes));
    // Reset before the branch, so both outcomes leave direct false.
    direct = false;
    if (!ok) {
        error = static_cast<int>(GetLastError());
        // For a direct file, temp is the target, so the new file is deleted.
        DeleteFileA(temp.c_str());
        temp.clear();
        return false;
    }
    temp.clear();
    // Attributes are set only after the move, so a read-only flag cannot block it. After LATER,
    // target is the waiting file. Example: read-only and hidden give READONLY | HIDDEN | ARCHIVE.
    // With none set, the file keeps the attributes it was created with. The result is ignored.
    DWORD attributes = (stamp.readOnly ? FILE_ATTRIBUTE_READONLY : 0) |
                       (stamp.hidden ? FILE_ATTRIBUTE_HIDDEN : 0) |
                       (stamp.system ? FILE_ATTRIBUTE_SYSTEM : 0);
    if (attributes != 0)
        SetFileAttributesA(target.c_str(), attributes | FILE_ATTRIBUTE_ARCHIVE);
    return true;
}

void OUTPUT::Discard()
{
    if (handle != -1) {
        CloseHandle(AsHandle(handle));
        handle = -1;
    }
    if (!temp.empty()) {
        DeleteFileA(temp.c_str());
        temp.clear();
    }
    direct = false;
}

bool NameToSystem(const std::string& bytes, bool utf8, std::string& system)
{
    system.clear();
    // Handled first because MultiByteToWideChar fails on a zero length.
    if (bytes.empty())
        return true;
    UINT from = utf8 ? CP_UTF8 : CP_OEMCP;
    int n = static_cast<int>(bytes.size());
    // A sizing call only. MB_ERR_INVALID_CHARS is used just for UTF-8, so an invalid sequence
    // makes it return 0.
    int wide = MultiByteToWideChar(from, utf8 ? MB_ERR_INVALID_CHARS : 0, bytes.data(), n, nullptr, 0);
    bool valid = wide > 0;
    if (!valid)   // invalid UTF-8: decode again, marking the broken bytes
        wide = MultiByteToWideChar(from, 0, bytes.data(), n, nullptr, 0);
    std::wstring text(static_cast<size_t>(wide), L'\0');
    // The real decode, without the flag, so broken bytes appear as replacement characters.
    MultiByteToWideChar(from, 0, bytes.data(), n, &text[0], wide);
    // Best-fit mapping would turn characters the code page lacks into look-alikes
    // (a fullwidth solidus into "/"), naming another file or another folder.
    // The "used default" flag is refused when the ANSI code page is UTF-8,
    // which holds every character anyway.
    BOOL lost = FALSE;
    BOOL* lostFlag = GetACP() == CP_UTF8 ? nullptr : &lost;
    DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // A sizing pass; a result of 0 leaves system empty, and the call then returns false.
    int size = WideCharToMultiByte(CP_ACP, flags, text.data(), wide, nullptr, 0, nullptr, lostFlag);
    system.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, flags, text.data(), wide, &system[0], size, nullptr, lostFlag);
    // False when the input was invalid, the conversion failed, or some character had no ANSI form.
    // SetName then marks the name lost, and Refusal turns such a member away.
    return valid && size > 0 && !lost;
}

bool MakeDirectory(const std::string& path, CHANGES* changes)
{
    if (CreateDirectoryA(path.c_str(), nullptr)) {
        if (changes)
            changes->FolderMade(path);
        return true;
    }
    // Any failure that still leaves a folder at path counts as success, including a folder that
    // already existed. No watcher event is sent for it.
    return IsDirectory(path);
}

bool IsDirectory(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True for folders as well as files.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Flags 0: the move fails when to exists, matching the no-replace Rename on POSIX.
bool Rename(const std::string& from, const std::string& to) { return MoveFileExA(from.c_str(), to.c_str(), 0) != 0; }

bool RemoveFile(const std::string& path)
{
    if (DeleteFileA(path.c_str()))
        return true;
    DWORD failure = GetLastError();
    DWORD attributes = GetFileAttributesA(path.c_str());
    // Only a read-only file is retried; a folder never is.
    if (failure == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (DeleteFileA(path.c_str()))
            return true;
        failure = GetLastError();
        // The attribute is restored when the second delete also fails.
        SetFileAttributesA(path.c_str(), attributes);   // still there: as it was
    }
    // Restores the delete's error, which the attribute calls may have overwritten.
    SetLastError(failure);
    return false;
}

bool RemoveFolder(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    // The pattern also returns "." and "..", which carry the folder attribute and are skipped
    // below.
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

int LastError() { return static_cast<int>(GetLastError()); }

} // namespace zipfs
