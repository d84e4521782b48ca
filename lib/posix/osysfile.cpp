// osysfile, native half: the file primitives on POSIX. Backslashes in paths
// are read as "/", so paths joined the Windows way work here too. Directory
// searches list in name order (Win32 gives no order either; callers may not
// rely on one) and match wildcards ignoring case, "*.*" matching every name.
#include "osysfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "dynarray.h"
#include "osysfileport.h"
#include "torvo.h"

namespace {

// Turns each backslash into a slash, so "logs\\a.txt" becomes "logs/a.txt"; a null path gives an
// empty string.
std::string Native(const char* path)
{
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// Win32 wildcard matching: "*" any run, "?" one character, case ignored.
bool Matches(const char* pattern, const char* name)
{
    // Short-cut for the Win32 idiom: it matches every name, including names without a dot, such as
    // "README", which the loop below would reject for lack of a '.'.
    if (std::strcmp(pattern, "*.*") == 0)
        return true;
    const char* star = nullptr;
    const char* resume = nullptr;
    // Backtracking on the last star. For "*.txt" against "a.b.txt", the star first takes nothing;
    // after each mismatch it takes one more character, until it covers "a.b" and ".txt" matches
    // the rest.
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' ||
                   std::tolower(static_cast<unsigned char>(*pattern)) == std::tolower(static_cast<unsigned char>(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over after the name is used up match nothing, so "abc*" matches "abc".
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// Names and Attributes are parallel, index for index; Current is the published entry, and Current
// equal to the size means the search is over.
struct SEARCH {
    std::vector<std::string> Names;
    std::vector<unsigned long> Attributes;
    size_t Current = 0;
};

// A symbolic link reads as Win32 shows a junction or link: FILEATTR_REPARSE,
// with FILEATTR_DIRECTORY when it leads to a directory.
unsigned long AttributesOf(const std::string& path)
{
    // lstat describes a link itself, so a link never counts as the file it points to.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return FILEATTR_INVALID;
    unsigned long attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        attributes |= FILEATTR_REPARSE;
        struct stat target;
        // stat follows the link. A dangling link fails here and stays plain FILEATTR_REPARSE.
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            attributes |= FILEATTR_DIRECTORY;
        return attributes;
    }
    if (S_ISDIR(st.st_mode))
        attributes |= FILEATTR_DIRECTORY;
    // Read-only is judged only by the owner's write bit, not by whether this process may write.
    if (!(st.st_mode & S_IWUSR))
        attributes |= FILEATTR_READONLY;
    return attributes;
}

// An empty name marks the end of the search for Next and for callers.
void Publish(const SEARCH* search, STRING& name)
{
    if (search && search->Current < search->Names.size())
        name = search->Names[search->Current].c_str();
    else
        name = "";
}

} // namespace

FINDFILE::FINDFILE(const char* pattern, STRING& name) : hFind(nullptr), pName(&name), pResult(nullptr)
{
    SEARCH* search = new SEARCH;
    pResult = search;
    VERIFY(this->pResult);
    std::string full = Native(pattern);
    size_t slash = full.rfind('/');
    // Splits at the last separator. For example "logs\\*.log" gives directory "logs" and wildcard
    // "*.log", "/x*" gives directory "/", and a bare "*.txt" searches ".".
    std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    std::string wildcard = slash == std::string::npos ? full : full.substr(slash + 1);
    DIR* dir = ::opendir(directory.c_str());
    // hFind stays null when the directory cannot be opened; the search is then empty, and the
    // published name is "".
    if (dir) {
        hFind = search;
        // readdir also returns "." and "..", which "*" and "*.*" match.
        for (struct dirent* entry; (entry = ::readdir(dir)) != nullptr;)
            if (Matches(wildcard.c_str(), entry->d_name))
                search->Names.push_back(entry->d_name);
        ::closedir(dir);
        std::sort(search->Names.begin(), search->Names.end());
        // Attributes are read after sorting so that they line up with Names by index.
        for (const std::string& n : search->Names)
            search->Attributes.push_back(AttributesOf(directory + "/" + n));
    }
    // The first match is published at construction, so callers read it before ever calling Next.
    Publish(search, name);
}

FINDFILE::~FINDFILE()
{
    delete static_cast<SEARCH*>(pResult);
}

bool FINDFILE::Next()
{
    SEARCH* search = static_cast<SEARCH*>(pResult);
    // At the end Current stays put, so further calls keep returning false with an empty name.
    if (search && search->Current < search->Names.size())
        ++search->Current;
    Publish(search, *pName);
    // No directory entry has an empty name, so length 0 can only mean that no entry is left.
    return pName->Length() > 0;
}

unsigned long FINDFILE::Attributes() const
{
    const SEARCH* search = static_cast<const SEARCH*>(pResult);
    if (!search || search->Current >= search->Names.size())
        return 0;
    return search->Attributes[search->Current];
}

bool FILENAME::Exists() const
{
    // access follows links, so a dangling link reports false here even though Attributes reports
    // it.
    return Path.NotNull() && ::access(Native(Path).c_str(), F_OK) == 0;
}

bool FILENAME::IsDirectory() const
{
    // A link to a directory carries FILEATTR_DIRECTORY too, so it counts as a directory.
    unsigned long attributes = osysfileport::Attributes(Path);
    return attributes != FILEATTR_INVALID && (attributes & FILEATTR_DIRECTORY);
}

STRING OSYS::GetCurrentDir()
{
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    return error ? STRING("") : STRING(current.string().c_str());
}

STRING OSYS::GetPathDirectory(const char* path)
{
    STRING whole(path ? path : "");
    // Either separator counts. "/a/b.txt" gives "/a", "/b" gives "/" and "b.txt" gives the current
    // directory.
    for (int i = whole.Length() - 1; i >= 0; --i)
        if (whole[i] == '/' || whole[i] == '\\')
            return i == 0 ? whole.Left(1) : whole.Left(i);
    return GetCurrentDir();
}

unsigned long osysfileport::Attributes(const char* path)
{
    if (!path)
        return FILEATTR_INVALID;
    return AttributesOf(Native(path));
}

bool osysfileport::CreateDir(const char* path)
{
    return path && ::mkdir(Native(path).c_str(), 0777) == 0;
}

bool osysfileport::RemoveDir(const char* path)
{
    return path && ::rmdir(Native(path).c_str()) == 0;
}

bool osysfileport::DeleteOneFile(const char* path)
{
    // Like Win32, it refuses directories and read-only files. A link to a directory carries
    // FILEATTR_DIRECTORY and is refused, so such links go through RemoveLink.
    unsigned long attributes = Attributes(path);
    if (attributes == FILEATTR_INVALID || (attributes & (FILEATTR_READONLY | FILEATTR_DIRECTORY)))
        return false;
    return ::unlink(Native(path).c_str()) == 0;
}

bool osysfileport::ReplaceWith(const char* from, const char* to)
{
    // rename replaces an existing target in one step, but only within one file system.
    return from && to && ::rename(Native(from).c_str(), Native(to).c_str()) == 0;
}

bool osysfileport::RemoveLink(const char* path)
{
    // Only a link is unlinked; a plain file of that name is left alone.
    return path && (Attributes(path) & FILEATTR_REPARSE) && ::unlink(Native(path).c_str()) == 0;
}

bool osysfileport::CopyOneFile(const char* from, const char* to, bool failIfExists)
{
    if (!from || !to)
        return false;
    std::string source = Native(from), target = Native(to);
    unsigned long targetAttributes = AttributesOf(target);
    // An existing read-only target is refused even when overwriting is allowed, as on Win32.
    if (targetAttributes != FILEATTR_INVALID && (failIfExists || (targetAttributes & FILEATTR_READONLY)))
        return false;
    struct stat st;
    // stat follows links, so copying a link copies what it leads to.
    if (::stat(source.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in)
        return false;
    FILE* out = std::fopen(target.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[8192];
    // Copying stops at the first fread that returns 0; ferror below tells end of file from a read
    // error.
    while (ok) {
        size_t got = std::fread(buffer, 1, sizeof(buffer), in);
        if (got == 0)
            break;
        ok = std::fwrite(buffer, 1, got, out) == got;
    }
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // Closing flushes buffered data, so a failed close means the copy is incomplete.
    if (out && std::fclose(out) != 0)
        ok = false;
    if (ok)
        ::chmod(target.c_str(), st.st_mode & 07777);   // a read-only source gives a read-only copy
    return ok;
}

STRING osysfileport::FullPath(const char* path)
{
    if (!path || !*path)
        return STRING();
    std::error_code error;
    // absolute uses the current directory. weakly_canonical resolves links in the part that exists
    // and keeps the rest as written, so a path that does not exist yet still gets a full form.
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(Native(path), error), error);
    if (error)
        return STRING();
    std::string text = full.lexically_normal().string();
    // Drops trailing separators, e.g. "/tmp/x/" becomes "/tmp/x", while "/" stays as it is.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return STRING(text.c_str());
}

bool osysfileport::FileIdentity(const char* path, unsigned long long* volume, unsigned long long* index)
{
    struct stat info;
    // The link is followed, so a link and its target share one identity.
    if (!path || stat(Native(path).c_str(), &info) != 0)
        return false;
    *volume = static_cast<unsigned long long>(info.st_dev);
    *index = static_cast<unsigned long long>(info.st_ino);
    return true;
}

bool osysfileport::IsRoot(const char* fullPath)
{
    // With FullPath form, "/" is the only root here; there are no drives or shares.
    return fullPath && std::strcmp(fullPath, "/") == 0;
}

void osysfileport::ProtectedFolders(DYNARRAY& folders)
{
    static const char* const system[] = {"/bin", "/boot", "/dev", "/etc", "/home", "/lib", "/opt",
                                         "/proc", "/root", "/sbin", "/sys", "/tmp", "/usr", "/var"};
    for (const char* folder : system)
        folders.Add(STRING(folder));
    // HOME and TMPDIR are added only when they are set, and as written, not resolved.
    for (const char* variable : {"HOME", "TMPDIR"})
        if (const char* value = std::getenv(variable))
            folders.Add(STRING(value));
}
