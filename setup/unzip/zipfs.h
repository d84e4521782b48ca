// zipfs: the file-system calls of the ZIP kit, the one part of it that differs
// between Windows (win32/zipfs.cpp) and the native build (posix/zipfs.cpp).
// Paths are byte strings in the ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zipfs {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

constexpr int64_t kNoTime = INT64_MIN;

// Told of every change the kit makes in the file system, so that the changes
// can be undone (the installer's journal). Called on the extracting thread.
class CHANGES {
public:
    virtual ~CHANGES() = default;
    // A folder on the same volume for temporary files; empty: beside the target.
    virtual const std::string& TempFolder() const = 0;
    virtual void FolderMade(const std::string& path) = 0;
    virtual void FileMade(const std::string& path) = 0;
    // path exists and a new file is to take its name. MOVED: the old file is
    // out of the way now; OURS: it is a file of this run, replace it; REFUSED:
    // leave it, the write fails; LATER: a running program holds it, the new
    // file takes its place at the next restart (PlaceAtRestart).
    enum ASIDE { MOVED, OURS, REFUSED, LATER };
    virtual ASIDE MoveAside(const std::string& path) = 0;
    // After LATER: the finished file temp waits beside path and is queued to
    // replace it at the restart. True when that is arranged; placed receives
    // the name it waits under.
    virtual bool PlaceAtRestart(const std::string& /*path*/, const std::string& /*temp*/, std::string& /*placed*/)
    {
        return false;
    }
};

// An archive opened for reading at any offset.
class INPUT {
public:
    INPUT() = default;
    ~INPUT();
    INPUT(const INPUT&) = delete;
    INPUT& operator=(const INPUT&) = delete;

    bool Open(const char* path);
    uint64_t Size() const { return size; }
    // Reads up to n bytes at offset: the count read (short only at the end), -1 on error.
    long long ReadAt(uint64_t offset, void* buffer, size_t n);

private:
    intptr_t handle = -1;
    uint64_t size = 0;
};

// What an extracted file gets besides its bytes.
struct STAMP {
    int64_t mtime = kNoTime;   // seconds since 1970 UTC
    uint32_t unixMode = 0;     // permission bits of a Unix-made member, 0 when none
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
};

// A file written and put in place only when complete. A new name is written
// directly: the file is created under it (never over anything) and deleted
// again when the write fails or is discarded, so a failed or corrupt write
// leaves nothing under the real name, and a new file costs no rename. The
// watcher hears of it before the first byte, so a setup killed half-way undoes
// it on its next start. An existing name is written under a temporary name
// and renamed over it only when complete: the old file is replaced whole.
class OUTPUT {
public:
    OUTPUT() = default;
    ~OUTPUT();   // discards a file that was not committed
    OUTPUT(const OUTPUT&) = delete;
    OUTPUT& operator=(const OUTPUT&) = delete;

    // stamp: the time and attributes the file gets (the permission bits at once).
    // With changes, a file that replaces another is written in its temporary
    // folder and the existing file is moved aside through it instead of replaced.
    bool Create(const std::string& finalPath, const STAMP& stamp, CHANGES* changes = nullptr);
    bool Write(const void* data, size_t n);
    bool Commit();   // time and attributes, then the rename of a replacing file
    void Discard();
    // Written under the real name (a new file) and not yet committed or discarded.
    bool IsNew() const { return direct; }
    // The system's error code of the step that failed (errno or GetLastError).
    int Error() const { return error; }

private:
    bool CreateNew();
    intptr_t handle = -1;
    std::string temp;   // what Discard deletes: the temporary file, or the new file itself
    std::string target;
    bool direct = false;   // written under the real name
    STAMP stamp;
    CHANGES* changes = nullptr;
    int error = 0;
};

// A member name as the file system takes it (the ANSI code page on Windows,
// UTF-8 natively). bytes are UTF-8 when utf8 holds (general purpose bit 11 or
// the Unicode path extra field), else the OEM code page (IBM 437 natively), as
// the ZIP format defines for unflagged names. False when the name is not
// valid in its encoding or the system cannot hold every character of it;
// system then holds a readable stand-in ("?" for what is missing), for
// messages only.
bool NameToSystem(const std::string& bytes, bool utf8, std::string& system);

// Creates one directory whose parent exists; true when it is a directory
// afterwards. changes hears of it when it was made here.
bool MakeDirectory(const std::string& path, CHANGES* changes = nullptr);
bool IsDirectory(const std::string& path);
bool Exists(const std::string& path);

// Gives a file or folder a new name on the same volume; fails when to exists.
bool Rename(const std::string& from, const std::string& to);
// Deletes a file, read-only or not.
bool RemoveFile(const std::string& path);
// Removes an empty folder.
bool RemoveFolder(const std::string& path);
// The names of the files (not folders) in a folder.
std::vector<std::string> FilesIn(const std::string& folder);
// The system's error code of the last failed call above (errno or GetLastError).
int LastError();

} // namespace zipfs
