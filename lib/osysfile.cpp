// osysfile: the platform-free half of paths and tree operations; the
// primitives below them are in lib/win32/osysfile.cpp and lib/posix/osysfile.cpp.
#include "osysfile.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dynarray.h"
#include "osysfileport.h"
#include "torvo.h"

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Position of the last "\\", "/" or ":", or -1.
int LastSeparator(const STRING& path)
{
    for (int i = path.Length() - 1; i >= 0; --i)
        if (IsSeparator(path[i]) || path[i] == ':')
            return i;
    return -1;
}

// Paths compare ignoring case and the kind of separator.
bool SamePathChar(char a, char b)
{
    if (IsSeparator(a) && IsSeparator(b))
        return true;
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// True when folder is path itself or lies below it.
bool IsSameOrBelow(const STRING& folder, const STRING& path)
{
    int n = path.Length();
    if (n == 0 || folder.Length() < n)
        return false;
    for (int i = 0; i < n; ++i)
        if (!SamePathChar(folder[i], path[i]))
            return false;
    return folder.Length() == n || IsSeparator(folder[n]) || IsSeparator(path[n - 1]);
}

// One directory being listed; frames live on the heap so that deep trees do
// not use up a worker thread's small stack.
struct LISTFRAME {
    STRING Directory;
    STRING Name;
    std::unique_ptr<FINDFILE> Find;
    STRING Emit;   // the directory's own entry, listed after its contents; null for the top

    LISTFRAME(const STRING& directory, const char* pattern, const STRING& emit)
        : Directory(directory), Emit(emit)
    {
        FILENAME search(Directory, pattern);
        Find.reset(new FINDFILE(search, Name));
    }
};

} // namespace

FILENAME::FILENAME(const char* path) : Path(path) {}

FILENAME::FILENAME(const char* directory, const char* name)
{
    Path = (directory && *directory) ? STRING(directory) : OSYS::GetCurrentDir();
    if (Path.Length() == 0 || !IsSeparator(Path[Path.Length() - 1]))
        Path.Append("\\");
    Path.Append(name);
}

STRING FILENAME::DirectoryPart() const
{
    int at = LastSeparator(Path);
    return at < 0 ? STRING(".") : Path.Left(at);
}

STRING FILENAME::NamePart() const
{
    int at = LastSeparator(Path);
    return at < 0 ? Path : Path.Mid(at + 1);
}

STRING OSYS::JoinPath(const char* folder, const char* name, char separator)
{
    STRING path(folder ? folder : "");
    bool trimmed = false;
    for (const char* p = name ? name : ""; *p;) {
        const char* end = p;
        while (*end && !IsSeparator(*end))
            ++end;
        int length = static_cast<int>(end - p);
        if (length > 0 && !(length == 1 && *p == '.')) {
            // Trailing separators of folder give way to the one added here;
            // a folder of separators only (a root) keeps its first one.
            if (!trimmed) {
                int keep = path.Length();
                while (keep > 1 && IsSeparator(path[keep - 1]))
                    --keep;
                path.SetLength(keep);
                trimmed = true;
            }
            if (path.Length() > 0 && !IsSeparator(path[path.Length() - 1]))
                path += separator;
            path.Append(p, length);
        }
        p = *end ? end + 1 : end;
    }
    return path;
}

bool OSYS::FileExists(const char* path)
{
    return FILENAME(path).Exists();
}

bool OSYS::MakeDirectories(const char* path)
{
    STRING whole(path);
    for (int i = 1; i <= whole.Length(); ++i) {
        if (i < whole.Length() && !IsSeparator(whole[i]))
            continue;
        if (IsSeparator(whole[i - 1]))
            continue;   // a root or a doubled separator: nothing to create
        STRING prefix = whole.Left(i);
        if (!FILENAME(prefix).IsDirectory())
            osysfileport::CreateDir(prefix);   // errors show in the final test
    }
    return whole.Length() > 0 && FILENAME(whole).IsDirectory();
}

int OSYS::ListFiles(const char* directory, const char* pattern, DYNARRAY* list, bool recurse)
{
    int count = 0;
    std::vector<std::unique_ptr<LISTFRAME>> stack;
    stack.emplace_back(new LISTFRAME(STRING(directory), pattern, STRING()));
    while (!stack.empty()) {
        LISTFRAME& frame = *stack.back();
        if (frame.Name.Length() == 0) {
            STRING emit = frame.Emit;
            stack.pop_back();
            if (emit.NotNull()) {
                ++count;
                if (list)
                    list->Add(emit);
            }
            continue;
        }
        STRING name = frame.Name;
        unsigned long attributes = frame.Find->Attributes();
        bool isDirectory = (attributes & FILEATTR_DIRECTORY) != 0;
        STRING full = FILENAME(frame.Directory, name).Path;
        frame.Find->Next();
        if (!isDirectory || (recurse && name[0] != '.' && (attributes & FILEATTR_REPARSE))) {
            // A link to a directory is an entry of its own; behind it lies
            // another tree (Data -> D:\Photos) that is none of this walk's business.
            ++count;
            if (list)
                list->Add(full);
        } else if (recurse && name[0] != '.') {
            stack.emplace_back(new LISTFRAME(full, pattern, full));
        }
    }
    return count;
}

bool OSYS::CopyTree(const char* fromDir, const char* toDir, const char* pattern, bool recurse, bool failIfExists)
{
    DYNARRAY list;
    ListFiles(fromDir, pattern, &list, recurse);
    STRING from(fromDir);
    list.Add(from);
    int fl = from.Length();
    bool ok = true;
    // Backwards: the source itself first, then each directory before its contents.
    for (int i = list.Count() - 1; i >= 0; --i) {
        STRING source = list.Item(i);
        if (!(source.Left(fl) == from)) {
            VERIFY_INFO(source.Left(fl)==from, source);
            ok = false;
            continue;
        }
        STRING target = JoinPath(toDir, source.Mid(fl));
        if (FILENAME(source).IsDirectory()) {
            MakeDirectories(target);
        } else if (!osysfileport::CopyOneFile(source, target, failIfExists)) {
            LogLine("OSYS::CopyTree copy %.1024s to %.1024s failed\n", (const char*)source, (const char*)target);
            ok = false;
        }
    }
    return ok;
}

OSYS::PROTECTEDFOLDERS::PROTECTEDFOLDERS()
{
    DYNARRAY folders;
    osysfileport::ProtectedFolders(folders);
    // The lists name most folders more than once (the Windows folder as a
    // shell folder, an environment value and itself): each is resolved once.
    std::unordered_set<std::string> seen;
    for (int i = 0; i < folders.Count(); ++i) {
        const STRING& folder = folders.Item(i);
        if (folder.Length() == 0)
            continue;
        STRING key = folder;
        key.ToUpper();
        if (!seen.insert(std::string(key, static_cast<size_t>(key.Length()))).second)
            continue;
        STRING protectedFull = osysfileport::FullPath(folder);
        if (protectedFull.NotNull())
            resolved.push_back(protectedFull);
    }
}

bool OSYS::PROTECTEDFOLDERS::Contains(const char* directory) const
{
    if (!directory || !*directory)
        return true;   // an empty path would mean the current directory
    STRING full = osysfileport::FullPath(directory);
    if (!full.NotNull() || full.Length() == 0 || osysfileport::IsRoot(full))
        return true;
    for (const STRING& protectedFull : resolved)
        if (IsSameOrBelow(protectedFull, full))
            return true;
    return false;
}

bool OSYS::IsProtectedFolder(const char* directory) { return PROTECTEDFOLDERS().Contains(directory); }

bool OSYS::IsBelowFolder(const char* path, const char* folder)
{
    if (!path || !*path || !folder || !*folder)
        return false;
    STRING fullPath = osysfileport::FullPath(path);
    STRING fullFolder = osysfileport::FullPath(folder);
    return fullPath.NotNull() && fullFolder.NotNull() && fullPath.Length() > fullFolder.Length() &&
           IsSameOrBelow(fullPath, fullFolder);
}

OSYS::FILESET::FILESET(std::vector<STRING> paths) : files(std::move(paths)) {}

OSYS::FILESET::IDENTITY OSYS::FILESET::IdentityOf(const char* path)
{
    IDENTITY id;
    id.Known = osysfileport::FileIdentity(path, &id.Volume, &id.Index);
    return id;
}

bool OSYS::FILESET::Holds(const char* path)
{
    if (!path || !*path)
        return false;
    for (const STRING& file : files)
        if (std::strcmp(path, file) == 0)
            return true;
    IDENTITY wanted = IdentityOf(path);
    if (!wanted.Known)
        return false;
    if (identities.size() != files.size()) {
        identities.clear();
        for (const STRING& file : files)
            identities.push_back(IdentityOf(file));
    }
    for (const IDENTITY& id : identities)
        if (id.Known && id.Volume == wanted.Volume && id.Index == wanted.Index)
            return true;
    return false;
}

// Decides for each entry of a deletion whether it lies below the root, with
// "..", short names and links resolved: a file or folder itself, a link by
// its folder (the link is what goes, not its target). A file link that the
// platform does not show as one (Wine 8) resolves to its target and so stays
// when the target lies elsewhere. Links share their folder, resolved once.
class STAYINSIDE {
public:
    explicit STAYINSIDE(const char* root) : Root(osysfileport::FullPath(root)) {}

    bool Allows(const STRING& entry, bool isLink)
    {
        if (!isLink) {
            STRING full = osysfileport::FullPath(entry);
            return Root.NotNull() && full.NotNull() && IsSameOrBelow(full, Root);
        }
        STRING folder = FILENAME(entry).DirectoryPart();
        if (!LastFolder.NotNull() || std::strcmp(folder, LastFolder) != 0) {
            LastFolder = folder;
            STRING full = osysfileport::FullPath(folder);
            LastInside = Root.NotNull() && full.NotNull() && IsSameOrBelow(full, Root);
        }
        return LastInside;
    }

private:
    STRING Root;
    STRING LastFolder;
    bool LastInside = false;
};

int OSYS::DeleteTree(const char* directory, const char* pattern, bool recurse)
{
    // An uninstall entry may name C:\ or the Program Files folder itself;
    // deleting "everything below" must never reach such a folder.
    bool mayDelete = !IsProtectedFolder(directory);
    if (!mayDelete) {
        VERIFY_QUIET_INFO(mayDelete, directory ? directory : "<NULL>");
        LogLine("OSYS::DeleteTree refused %.1024s\n", directory ? directory : "<NULL>");
        return 0;
    }
    unsigned long rootAttributes = osysfileport::Attributes(directory);
    if (rootAttributes != FILEATTR_INVALID && (rootAttributes & FILEATTR_REPARSE)) {
        bool removed = osysfileport::RemoveLink(directory);
        LogLine("OSYS::DeleteTree %.1024s is a link: %s\n", directory, removed ? "link removed" : "link kept");
        return (rootAttributes & FILEATTR_DIRECTORY) ? 1 : 0;
    }
    DYNARRAY list;
    ListFiles(directory, pattern, &list, recurse);
    STAYINSIDE inside(directory);
    DYNARRAY directories;
    for (int i = 0; i < list.Count(); ++i) {
        const STRING& entry = list.Item(i);
        unsigned long attributes = osysfileport::Attributes(entry);
        bool isLink = attributes != FILEATTR_INVALID && (attributes & FILEATTR_REPARSE);
        if (!inside.Allows(entry, isLink)) {
            LogLine("OSYS::DeleteTree %.1024s lies outside %.1024s: kept\n", (const char*)entry, directory);
            continue;
        }
        if (isLink) {
            if (!osysfileport::RemoveLink(entry))
                LogLine("OSYS::DeleteTree cannot remove the link %.1024s itself: kept\n", (const char*)entry);
        } else if (attributes != FILEATTR_INVALID && !(attributes & FILEATTR_DIRECTORY))
            osysfileport::DeleteOneFile(entry);   // a read-only file stays, and so do its directories
        else
            directories.Add(entry);
    }
    if (rootAttributes != FILEATTR_INVALID && !(rootAttributes & FILEATTR_DIRECTORY))
        osysfileport::DeleteOneFile(directory);
    else
        directories.Add(STRING(directory));
    for (int i = 0; i < directories.Count(); ++i)
        osysfileport::RemoveDir(directories.Item(i));
    return directories.Count();
}
