// osysfileport: the file-system primitives under the tree operations of
// osysfile. lib/win32/osysfile.cpp and lib/posix/osysfile.cpp implement them
// (with FINDFILE, FILENAME::Exists, FILENAME::IsDirectory, OSYS::GetCurrentDir
// and OSYS::GetPathDirectory); only lib/osysfile.cpp includes this header.
#pragma once

#include "strings.h"

class DYNARRAY;

namespace osysfileport {

// FILEATTR_* bits of path, FILEATTR_INVALID when it does not exist.
unsigned long Attributes(const char* path);
bool CreateDir(const char* path);
bool RemoveDir(const char* path);
// Fails, as on Win32, for a read-only file.
bool DeleteOneFile(const char* path);
// Removes a junction or symbolic link itself, never what it leads to.
bool RemoveLink(const char* path);
bool CopyOneFile(const char* from, const char* to, bool failIfExists);
// Renames from to to, replacing a file of that name in one step.
bool ReplaceWith(const char* from, const char* to);

// The absolute form of path with "." and "..", short names and links
// resolved, platform separators and no trailing separator (except for a
// root); null when it cannot be made.
STRING FullPath(const char* path);
// What an existing file is rather than what it is called: its volume and its
// number there. False when it cannot be opened.
bool FileIdentity(const char* path, unsigned long long* volume, unsigned long long* index);
// True for a drive root, a share root or the file-system root, in FullPath form.
bool IsRoot(const char* fullPath);
// Appends the folders that must never be deleted (not yet in FullPath form).
void ProtectedFolders(DYNARRAY& folders);

} // namespace osysfileport
