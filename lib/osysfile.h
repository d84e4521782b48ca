// osysfile: paths, directory searches and the file-tree operations.
//
// Paths are joined with "\\". lib/win32/osysfile.cpp works on the Win32 file
// system; lib/posix/osysfile.cpp gives the native build the same operations
// (backslashes there are read as "/", so the same joined paths work).
// Nothing throws: failures come back as false, 0 or a count.
#pragma once

#include "strings.h"

#include <vector>

class DYNARRAY;

// A path value: the path text, built from a text or from a directory and a name.
class FILENAME {
public:
    explicit FILENAME(const char* path);
    // directory + "\\" + name, with one backslash; an empty directory means
    // the current one.
    FILENAME(const char* directory, const char* name);

    operator const STRING&() const { return Path; }
    operator const char*() const { return Path; }

    bool Exists() const;        // a file or directory of that name exists
    bool IsDirectory() const;   // it exists and is a directory
    // Text before / after the last "\\", "/" or ":". DirectoryPart is "." when
    // there is no separator; NamePart is then the whole text.
    STRING DirectoryPart() const;
    STRING NamePart() const;

    STRING Path;
};

// An open directory search over a pattern such as dir\*.txt. The caller's
// name STRING receives each entry's name and becomes empty when the search
// has no (further) entry; iterate while it is not empty.
class FINDFILE {
public:
    FINDFILE(const char* pattern, STRING& name);
    ~FINDFILE();
    FINDFILE(const FINDFILE&) = delete;
    FINDFILE& operator=(const FINDFILE&) = delete;

    bool Next();                     // true when there was a further entry
    unsigned long Attributes() const;   // FILEATTR_* bits of the current entry

    void* hFind;       // the platform search
    STRING* pName;     // the caller's name STRING
    void* pResult;     // the current entry (WIN32_FIND_DATAA on Win32); owned
};

// Attribute bits, with the Win32 values.
// FILEATTR_REPARSE marks a junction or symbolic link (natively: a symbolic
// link); a link to a directory has FILEATTR_DIRECTORY too.
enum : unsigned long {
    FILEATTR_READONLY = 0x1,
    FILEATTR_DIRECTORY = 0x10,
    FILEATTR_REPARSE = 0x400,
    FILEATTR_INVALID = 0xFFFFFFFFul
};

namespace OSYS {

// folder and name with one separator between them: name's own separators
// become separator too, and its empty and "." parts are dropped, so
// JoinPath("C:\\dest\\", "sub//./a.txt") is "C:\\dest\\sub\\a.txt". A null
// or empty folder gives name's parts alone; an empty name gives folder as it
// is. ".." is kept: callers that must stay inside folder check names first.
STRING JoinPath(const char* folder, const char* name, char separator = '\\');

bool FileExists(const char* path);
// Writes text (text mode: "\n" becomes "\r\n") to a temporary file beside
// fileName and then renames it over fileName, so that fileName is either the
// old file or the whole new one, never a half-written one. False, fileName
// untouched and no temporary file left, when either step fails.
bool SaveFileReplacing(const STRING& text, const char* fileName);
STRING GetCurrentDir();
// The directory that contains path: for a path without any directory the
// current directory; a drive root keeps its backslash (C:\), other results
// lose a trailing one.
STRING GetPathDirectory(const char* path);
// Creates every missing directory along path; true when it is a directory afterwards.
bool MakeDirectories(const char* path);

// Entries of directory matching pattern, as full paths appended to list (may
// be null), in the platform's search order. Directories whose names begin with
// "." are skipped; other directories only with recurse, and then after their
// own contents. A junction or link to a directory is listed like an empty
// directory: the walk never follows one. Returns the number of entries.
int ListFiles(const char* directory, const char* pattern, DYNARRAY* list, bool recurse);
// Copies the tree below from into to (directories created, each before its
// contents). True when every file was copied; a failure does not stop the walk.
bool CopyTree(const char* from, const char* to, const char* pattern, bool recurse, bool failIfExists);
// Deletes the matching files below directory, then tries to remove every
// directory listed and directory itself. Returns the number of directory
// removals attempted. Refuses (quiet assertion, returns 0, deletes nothing)
// a drive root, an empty path, or a well-known system or user folder or one
// that contains such a folder, also when reached through a link.
//
// Junctions and links are removed themselves, never what they lead to; when
// directory itself is one, only the link goes. Nothing is deleted that does
// not lie below directory once "..", short names and links are resolved.
int DeleteTree(const char* directory, const char* pattern, bool recurse);
// True for the folders DeleteTree refuses.
bool IsProtectedFolder(const char* directory);
// True when path is an absolute path ("X:\..." or "\\server\...", natively
// also "/...") that lies strictly below folder once both are resolved ("..",
// short names, junctions and links): folder itself is not below itself. False
// when either cannot be resolved. For folders named by outside input (the
// registry) that may only be deleted inside a folder of the user's own.
bool IsBelowFolder(const char* path, const char* folder);
#ifdef _WIN32
// The profile folder of the user this process runs as (from its token, not
// from the environment, which the user's programs can change); empty when
// unknown.
STRING UserProfileFolder();
// IsBelowFolder(path, UserProfileFolder()): a folder that a value of the
// current user's registry names may be deleted with this process's rights only
// when this holds.
bool IsBelowUserProfile(const char* path);
#endif

// The same question for many folders: the guarded folders are looked up and
// resolved once (on Windows each is several system calls), not per question.
class PROTECTEDFOLDERS {
public:
    PROTECTEDFOLDERS();
    PROTECTEDFOLDERS(const PROTECTEDFOLDERS&) = delete;
    PROTECTEDFOLDERS& operator=(const PROTECTEDFOLDERS&) = delete;
    bool Contains(const char* directory) const;   // as IsProtectedFolder

private:
    std::vector<STRING> resolved;
};

// Files named by path, asked about by any name of theirs: the same text, or
// another name of one of them (a short 8.3 name, a link, other case on
// Windows), compared by what the file is. Each file of the set is opened once,
// at the first question that needs it.
class FILESET {
public:
    FILESET() = default;
    explicit FILESET(std::vector<STRING> paths);
    int Count() const { return static_cast<int>(files.size()); }
    bool Holds(const char* path);

private:
    struct IDENTITY {
        unsigned long long Volume = 0;
        unsigned long long Index = 0;
        bool Known = false;
    };
    static IDENTITY IdentityOf(const char* path);

    std::vector<STRING> files;
    std::vector<IDENTITY> identities;   // empty until needed
};

} // namespace OSYS
