// inusehost: files in use on a real system (see inusehost.h).
#include "inusehost.h"

#include <windows.h>
#include <restartmanager.h>

#include <algorithm>

#include "app.h"
#include "messagebox.h"
#include "torvo.h"

namespace {

// The Restart Manager arrived with Vista; it is loaded from the system folder
// when it is there, so that setup still starts where it is not.
struct RESTARTMANAGER {
    // Each pointer stays null unless the constructor finds the library and that export in it;
    // Usable needs all five, so a partly loaded library counts as no Restart Manager.
    decltype(&RmStartSession) Start = nullptr;
    decltype(&RmRegisterResources) Register = nullptr;
    decltype(&RmGetList) List = nullptr;
    decltype(&RmShutdown) Shutdown = nullptr;
    decltype(&RmEndSession) End = nullptr;

    RESTARTMANAGER()
    {
        // Only MAX_PATH characters are accepted for the folder, and a result of MAX_PATH or more
        // is refused, so the 32 spare characters always hold the appended "\rstrtmgr.dll" and its
        // NUL.
        char path[MAX_PATH + 32];
        UINT n = GetSystemDirectoryA(path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return;
        lstrcatA(path, "\\rstrtmgr.dll");
        // A full path is loaded, so the library comes from the system folder and not from the
        // search order.
        HMODULE module = LoadLibraryA(path);
        if (!module)
            return;
        Start = reinterpret_cast<decltype(Start)>(reinterpret_cast<void*>(GetProcAddress(module, "RmStartSession")));
        Register =
            reinterpret_cast<decltype(Register)>(reinterpret_cast<void*>(GetProcAddress(module, "RmRegisterResources")));
        List = reinterpret_cast<decltype(List)>(reinterpret_cast<void*>(GetProcAddress(module, "RmGetList")));
        Shutdown = reinterpret_cast<decltype(Shutdown)>(reinterpret_cast<void*>(GetProcAddress(module, "RmShutdown")));
        End = reinterpret_cast<decltype(End)>(reinterpret_cast<void*>(GetProcAddress(module, "RmEndSession")));
    }
    bool Usable() const { return Start && Register && List && Shutdown && End; }
};

const RESTARTMANAGER& RestartManager()
{
    // Built once on the first call and shared by every later one; the library is looked up a
    // single time per run.
    static const RESTARTMANAGER rm;
    return rm;
}

std::wstring Wide(const std::string& text, UINT codePage = CP_ACP)
{
    // The first call asks for the length including the NUL. On failure the string is a single NUL
    // that the resize cuts to empty. On success the resize drops the terminator, so the result's
    // length is its text's.
    int n = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

std::string Narrow(const std::wstring& text, UINT codePage = CP_ACP)
{
    // Same steps as Wide in the other direction: an unconvertible text gives an empty string.
    int n = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(n > 0 ? n : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.c_str(), -1, &narrow[0], n, nullptr, nullptr);
    narrow.resize(strlen(narrow.c_str()));
    return narrow;
}

// The program file's name of a process; empty when it cannot be read.
STRING ProcessName(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return STRING("");
    char image[MAX_PATH];
    DWORD size = sizeof image;
    STRING name("");
    if (QueryFullProcessImageNameA(process, 0, image, &size)) {
        // Keeps only what follows the last backslash: "C:\Tools\edit.exe" gives "edit.exe"; a name
        // without one is kept whole.
        const char* cut = strrchr(image, '\\');
        name = cut ? cut + 1 : image;
    }
    CloseHandle(process);
    return name;
}

void AddProgram(std::vector<INUSEPROGRAM>& programs, const STRING& name, DWORD pid)
{
    // One entry per process id. A second sighting of the same pid, from another file or source,
    // keeps the first name.
    if (std::none_of(programs.begin(), programs.end(), [pid](const INUSEPROGRAM& p) { return p.Pid == pid; }))
        programs.push_back({name, pid});
}

// A file's identity: the same file whatever the path that names it.
struct FILEID {
    // Volume serial number plus the 64-bit file index, as GetFileInformationByHandle reports them.
    DWORD Volume = 0, High = 0, Low = 0;
    bool operator==(const FILEID& o) const { return Volume == o.Volume && High == o.High && Low == o.Low; }
};

bool IdentityOf(HANDLE h, FILEID& id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// Opening for attributes only does not meet the holder's sharing mode.
bool IdentityOf(const std::string& path, FILEID& id)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = IdentityOf(h, id);
    CloseHandle(h);
    return ok;
}

// SYSTEM_HANDLE_INFORMATION_EX of the system's handle list (class 64).
struct HANDLEENTRY {
    PVOID Object;
    ULONG_PTR Pid;
    ULONG_PTR Handle;
    ULONG Access;
    USHORT BackTrace;
    USHORT Type;
    ULONG Attributes;
    ULONG Reserved;
};
struct HANDLELIST {
    ULONG_PTR Count;
    ULONG_PTR Reserved;
    HANDLEENTRY Entries[1];
};

using QUERYSYSTEMINFORMATION = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

std::vector<char> SystemHandles()
{
    auto query = reinterpret_cast<QUERYSYSTEMINFORMATION>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    // Starts at 1 MiB and grows on each length mismatch; any other status, a missing export or
    // eight failed tries gives an empty buffer.
    std::vector<char> buffer(1 << 20);
    for (int attempt = 0; query && attempt < 8; ++attempt) {
        ULONG needed = 0;
        LONG status = query(64, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0)
            return buffer;
        if (status != static_cast<LONG>(0xC0000004))   // STATUS_INFO_LENGTH_MISMATCH
            break;
        // Grows to the larger of double and the reported need plus 64 KiB: a 1 MiB buffer that
        // needs 1.5 MiB grows to 2 MiB.
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
    }
    return {};
}

// The processes with a handle open on one of the files. Only handles of disk
// files are looked at: asking a pipe's handle for more can block.
void ProgramsFromHandles(const std::vector<FILEID>& files, std::vector<INUSEPROGRAM>& programs)
{
    std::vector<char> buffer = SystemHandles();
    if (buffer.empty() || files.empty())
        return;
    const auto* list = reinterpret_cast<const HANDLELIST*>(buffer.data());
    // How many whole entries the buffer can hold. Together with Count it bounds the loop, so a
    // Count larger than what was returned is never read past.
    const ULONG_PTR fits = (buffer.size() - offsetof(HANDLELIST, Entries)) / sizeof(HANDLEENTRY);
    const DWORD self = GetCurrentProcessId();
    // The source process stays open while consecutive entries share its pid, so a process is
    // opened once per run of its entries rather than once per handle.
    DWORD openPid = 0;
    HANDLE process = nullptr;
    for (ULONG_PTR i = 0; i < list->Count && i < fits; ++i) {
        const HANDLEENTRY& e = list->Entries[i];
        DWORD pid = static_cast<DWORD>(e.Pid);
        // This process's own handles are skipped; the copies made below would otherwise show up
        // among them.
        if (pid == self)
            continue;
        if (pid != openPid) {
            if (process)
                CloseHandle(process);
            process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
            openPid = pid;
        }
        HANDLE copy = nullptr;
        // Entries whose process cannot be opened for duplication, or whose handle cannot be
        // copied, are passed over silently.
        if (!process || !DuplicateHandle(process, reinterpret_cast<HANDLE>(e.Handle), GetCurrentProcess(), &copy, 0,
                                         FALSE, DUPLICATE_SAME_ACCESS))
            continue;
        FILEID id;
        // The file type is asked first, so identity is only queried on disk files; a match adds
        // the owning process once.
        if (GetFileType(copy) == FILE_TYPE_DISK && IdentityOf(copy, id) &&
            std::find(files.begin(), files.end(), id) != files.end())
            AddProgram(programs, ProcessName(pid), pid);
        CloseHandle(copy);
    }
    if (process)
        CloseHandle(process);
}

HKEY OpenSessionManager(REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, access, &key) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

// PendingFileRenameOperations in UTF-8, one entry a string; false when it
// could not be read (a missing value is an empty list).
bool ReadPending(HKEY key, std::vector<std::string>& entries)
{
    entries.clear();
    DWORD type = 0, size = 0;
    // A first call with no buffer learns the type and the size in bytes.
    LONG rc = RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND)
        return true;
    if (rc != ERROR_SUCCESS || type != REG_MULTI_SZ)
        return false;
    // Two spare characters keep the buffer NUL-terminated even if the stored value lacks its
    // terminators.
    std::wstring data(size / sizeof(wchar_t) + 2, L'\0');
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                         &size) != ERROR_SUCCESS)
        return false;
    // Cut to what the second read returned, which may be less than the first size.
    data.resize(size / sizeof(wchar_t));
    // Entries are NUL-terminated; the list ends with an extra NUL. An empty
    // entry (the target of a deletion) is an entry like any other, so the
    // end is where the data ends, not at the first empty string.
    while (!data.empty() && data.back() == L'\0')
        data.pop_back();
    size_t start = 0;
    // Splits at each NUL. The last piece ends at the end of the data, and then start passes the
    // size and the loop stops. Example: "A\0\0B\0C" gives A, "", B, C (a deletion of A, a rename
    // of B to C).
    while (start <= data.size() && !data.empty()) {
        size_t end = data.find(L'\0', start);
        if (end == std::wstring::npos)
            end = data.size();
        entries.push_back(Narrow(data.substr(start, end - start), CP_UTF8));
        start = end + 1;
    }
    // The last deletion's empty target went with the trailing NULs.
    if (entries.size() % 2)
        entries.push_back(std::string());
    return true;
}

bool WritePending(HKEY key, const std::vector<std::string>& entries)
{
    // An empty list removes the value instead of storing an empty REG_MULTI_SZ.
    if (entries.empty())
        return RegDeleteValueW(key, L"PendingFileRenameOperations") == ERROR_SUCCESS;
    std::wstring data;
    for (const std::string& entry : entries) {
        data += Wide(entry, CP_UTF8);
        data += L'\0';
    }
    // Each entry already ends in a NUL; this one closes the list, so a final empty target becomes
    // two NULs in a row, which ReadPending restores.
    data += L'\0';
    return RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                          reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

} // namespace

bool IsFileHeld(const std::string& path)
{
    // What a rename or a deletion needs: DELETE access, shared by every
    // other handle on the file.
    HANDLE h = CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    // Any failure other than a sharing violation (missing file, no access) counts as not held.
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

SYSTEMFILESINUSE::~SYSTEMFILESINUSE() { EndSession(); }

void SYSTEMFILESINUSE::EndSession()
{
    // Safe to call when no session is open; FindHeldFiles calls it so that every search starts a
    // fresh session, and CloseHolders acts on the session of the latest search.
    if (sessionOpen)
        RestartManager().End(session);
    sessionOpen = false;
}

INUSEREPORT SYSTEMFILESINUSE::FindHeldFiles(const std::vector<std::string>& paths)
{
    INUSEREPORT report;
    // Whether a file is held costs one opening; whether it is to be ignored
    // (this run's own modules) costs more, and is asked only of held files.
    for (const std::string& path : paths)
        if (IsFileHeld(path) && !(Ignore && Ignore(path)))
            report.Held.push_back(path);
    // With nothing held, no session is opened, and CloseHolders will return false.
    EndSession();
    if (report.Held.empty())
        return report;

    const RESTARTMANAGER& rm = RestartManager();
    // Session key buffer; its text is not used afterwards.
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    DWORD handle = 0;
    if (rm.Usable() && rm.Start(&handle, 0, key) == ERROR_SUCCESS) {
        session = handle;
        sessionOpen = true;
        // The wide strings outlive the Register call, since names points into them.
        std::vector<std::wstring> wide;
        for (const std::string& path : report.Held)
            wide.push_back(Wide(path));
        std::vector<LPCWSTR> names;
        for (const std::wstring& w : wide)
            names.push_back(w.c_str());
        UINT needed = 0, count = 0;
        DWORD reasons = 0;
        std::vector<RM_PROCESS_INFO> info;
        DWORD rc = rm.Register(session, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0, nullptr);
        if (rc == ERROR_SUCCESS)
            rc = rm.List(session, &needed, &count, nullptr, &reasons);
        // The list may grow between the two calls.
        for (int attempt = 0; rc == ERROR_MORE_DATA && attempt < 4; ++attempt) {
            // Four spare slots for processes that appear before the next call; at most four
            // retries, then whatever error remains is logged and no programs are added.
            info.resize(needed + 4);
            count = static_cast<UINT>(info.size());
            rc = rm.List(session, &needed, &count, info.data(), &reasons);
        }
        if (rc == ERROR_SUCCESS)
            for (UINT i = 0; i < count && i < info.size(); ++i)
                AddProgram(report.Programs, STRING(Narrow(info[i].strAppName).c_str()), info[i].Process.dwProcessId);
        LogLine("FilesInUse Restart Manager: error %lu, %u programs\n", static_cast<unsigned long>(rc), count);
        // Only programs named by the Restart Manager make the report closable; the handle-list
        // fallback below leaves Closable as it is.
        report.Closable = !report.Programs.empty();
    } else {
        LogLine("FilesInUse no Restart Manager\n");
    }
    // Runs when the Restart Manager is missing, failed, or named nobody. Paths whose identity
    // cannot be read are left out of the search.
    if (report.Programs.empty()) {
        std::vector<FILEID> ids;
        for (const std::string& path : report.Held) {
            FILEID id;
            if (IdentityOf(path, id))
                ids.push_back(id);
        }
        ProgramsFromHandles(ids, report.Programs);
        LogLine("FilesInUse open handles: %d programs\n", static_cast<int>(report.Programs.size()));
    }
    return report;
}

INUSEANSWER SYSTEMFILESINUSE::AskFilesInUse(const STRING& caption, const STRING& question)
{
    // Yes maps to closing the programs, No to waiting for the restart, Cancel to cancelling; any
    // other result, such as a failed box, gives no answer.
    switch (MessageBoxA(nullptr, question, caption, MB_YESNOCANCEL | MB_ICONWARNING | MB_SETFOREGROUND)) {
    case IDYES: return INUSE_ANSWER_CLOSE;
    case IDNO: return INUSE_ANSWER_RESTART;
    case IDCANCEL: return INUSE_ANSWER_CANCEL;
    default: return INUSE_NOANSWER;
    }
}

bool SYSTEMFILESINUSE::CloseHolders()
{
    // Needs the session left open by the last FindHeldFiles that found held files with the Restart
    // Manager present.
    if (!sessionOpen)
        return false;
    // No RmForceShutdown: a program that will not close keeps running, and
    // its files wait for the restart.
    DWORD rc = RestartManager().Shutdown(session, 0, nullptr);
    LogLine("FilesInUse RmShutdown: error %lu\n", static_cast<unsigned long>(rc));
    return rc == ERROR_SUCCESS;
}

bool SYSTEMFILESINUSE::ReplaceAtRestart(const std::string& from, const std::string& to)
{
    // The delayed move is recorded by the system among the pending renames; the target is replaced
    // when the computer restarts.
    bool ok = MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING) != FALSE;
    LogLine("FilesInUse at the restart %s replaces %s: %s\n", from.c_str(), to.c_str(), ok ? "queued" : "failed");
    return ok;
}

bool SYSTEMFILESINUSE::DeleteAtRestart(const std::string& path)
{
    // A null target queues a deletion: its entry in the pending renames has an empty target.
    bool ok = MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
    LogLine("FilesInUse at the restart %s goes: %s\n", path.c_str(), ok ? "queued" : "failed");
    return ok;
}

bool SYSTEMFILESINUSE::Withdraw(const std::string& path)
{
    HKEY key = OpenSessionManager(KEY_QUERY_VALUE | KEY_SET_VALUE);
    if (!key)
        return false;
    std::vector<std::string> pending;
    bool ok = ReadPending(key, pending);
    if (ok) {
        // The path goes through the ANSI code page to UTF-8, the form ReadPending gives its
        // entries, so the two can be compared.
        std::vector<std::string> kept = WithoutPendingOperations(pending, {Narrow(Wide(path), CP_UTF8)});
        // Written back only when something was removed; an unchanged list counts as success with
        // no write.
        ok = kept.size() == pending.size() || WritePending(key, kept);
        // Each queued operation takes two entries, source and target, so the removed entries are
        // halved for the count.
        LogLine("FilesInUse queued operations on %s taken back: %d\n", path.c_str(),
                static_cast<int>((pending.size() - kept.size()) / 2));
    }
    RegCloseKey(key);
    return ok;
}

void OfferRestart(const STRING& caption, const STRING& product)
{
    // Whether to offer, only tell, or do nothing is decided elsewhere; Tell shows the notice and
    // never restarts.
    RESTARTENDING ending = EndingWithRestart(RestartNeeded(), false, NoRestartRun(), 0);
    STRING text = LanguageString(ending.Offer ? INUSE_STRING_OFFER : INUSE_STRING_NEEDED);
    text.Replace("$PROGRAM", product);
    if (ending.Tell) {
        OSYS::MessageInfo(nullptr, caption, text);
        return;
    }
    if (!ending.Offer || !OSYS::MessageYesNo(nullptr, caption, text)) {
        LogLine("FilesInUse restart not now\n");
        return;
    }
    HANDLE token = nullptr;
    // A reboot through ExitWindowsEx needs the shutdown privilege enabled in the process token. If
    // enabling it fails, the call below fails and "refused" is logged.
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privilege = {};
        privilege.PrivilegeCount = 1;
        privilege.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privilege.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privilege, 0, nullptr, nullptr);
        CloseHandle(token);
    }
    // No EWX_FORCE: programs with unsaved work may still say no.
    BOOL ok = ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION |
                                            SHTDN_REASON_FLAG_PLANNED);
    LogLine("FilesInUse restart asked for: %s\n", ok ? "yes" : "refused");
}
