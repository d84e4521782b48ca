// Test programs only: a test must never reach this machine's own files. A new
// Wine prefix links the user's Desktop, Documents, Downloads, Music, Pictures
// and Videos to the Linux home folder; Wine shows such a link as a folder with
// FILE_ATTRIBUTE_REPARSE_POINT. scripts/wineprefix.sh makes them real folders;
// a test program started in a prefix where one is still a link refuses to run.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>

namespace {

bool IsLink(REFKNOWNFOLDERID id, const char* name)
{
    PWSTR path = nullptr;
    bool link = false;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        DWORD attributes = GetFileAttributesW(path);
        link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (link)
            fprintf(stderr, "prefixguard: the %s folder %ls is a link out of the Wine prefix\n", name, path);
    }
    CoTaskMemFree(path);
    return link;
}

struct CHECKPREFIX {
    CHECKPREFIX()
    {
        struct {
            const KNOWNFOLDERID* Id;
            const char* Name;
        } folders[] = {
            {&FOLDERID_Desktop, "Desktop"}, {&FOLDERID_Documents, "Documents"}, {&FOLDERID_Downloads, "Downloads"},
            {&FOLDERID_Music, "Music"},     {&FOLDERID_Pictures, "Pictures"},   {&FOLDERID_Videos, "Videos"},
        };
        bool anyLink = false;
        for (const auto& folder : folders)
            anyLink = IsLink(*folder.Id, folder.Name) || anyLink;
        if (anyLink) {
            fprintf(stderr, "prefixguard: refusing to run; prepare the prefix with scripts/wineprefix.sh\n");
            fflush(stderr);
            ExitProcess(2);
        }
    }
} checkPrefix;

} // namespace
