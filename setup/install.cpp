// install: the platform-free half of the installer (see install.h).
#include "install.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "osysfile.h"
#include "torvo.h"

STRINGARRAY SetupConfig;
STRING ProductTitle("");
STRING DestDir("");
STRING InstallMode("0");
STRING ProgramGroupDir("");

const char* const UninstallKeyBase = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

STRING& ConfigDefault(STRINGARRAY& config, const char* key, const char* defaultValue)
{
    STRING& value = config.Value(key);
    // Only a null value is replaced. The default is written into the array itself, so every later
    // lookup of the key returns it.
    if (!value.NotNull())
        value = defaultValue;
    return value;
}

STRING MakeProductTitle(const char* appName, const char* appVersion)
{
    STRING title(appName ? appName : "");
    // The blank is added only for a non-empty version: "Editor" with "2.1" gives "Editor 2.1", and
    // "Editor" with "" gives "Editor".
    if (appVersion && *appVersion)
        title = title || " " || appVersion;
    return title;
}

int TextNumber(const char* text)
{
    // atoi reads leading digits: "12abc" gives 12, "abc" gives 0, and null gives 0 without a call.
    return text ? std::atoi(text) : 0;
}

int ConfigNumber(STRINGARRAY& config, const char* key)
{
    return TextNumber(config.Value(key));
}

void ApplyLanguageKeys(STRINGARRAY& array, const char* suffix)
{
    int n = static_cast<int>(std::strlen(suffix ? suffix : ""));
    DYNARRAY keys = array.Keys();
    // With suffix ".fr", "Title.fr" is stored as "Title" and overwrites any existing "Title",
    // "Title.de" is removed, and a plain "Title" key is skipped.
    for (int i = 0; i < keys.Count(); ++i) {
        STRING key = keys.Item(i);
        if (key.Pos(".") < 0)
            continue;
        if (key.Length() >= n && stricmp(key.Right(n), suffix, false) == 0) {
            STRING value = array.Value(key);   // a copy: the key goes next
            STRING base = key.Left(key.Length() - n);
            array.Remove(key);
            array.Value(base) = value;
        } else {
            array.Remove(key);
        }
    }
}

STRING InstallPathDestination(const char* installPath, const char* programFiles)
{
    STRING path(installPath ? installPath : "");
    // "*D:\Apps\Tool" gives "D:\Apps\Tool" as it stands.
    if (path.Length() > 0 && path[0] == '*')
        return path.Mid(1);
    STRING dest(programFiles ? programFiles : "");
    // Trailing backslashes are stripped first, so "C:\Program Files\\" and "Vendor\App" join with
    // one separator.
    while (dest.Length() > 0 && dest[dest.Length() - 1] == '\\')
        dest.SetLength(dest.Length() - 1);
    return OSYS::JoinPath(dest, path);
}

int DestinationProblem(const char* folder)
{
    std::string path(folder ? folder : "");
    // An empty text, or one holding only blanks and tabs, counts as empty.
    if (path.find_first_not_of(" \t") == std::string::npos)
        return DEST_STRING_EMPTY;
    auto slash = [](char c) { return c == '\\' || c == '/'; };
    // A drive path needs a letter, ":" and a slash: "C:\x" passes, "C:x" does not.
    bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                 slash(path[2]);
    // A network path is two slashes, a non-slash, then a slash after the server name followed by a
    // non-slash. "\\srv\share" passes; "\\srv" and "\\srv\" fail.
    size_t share = path.size() > 2 && slash(path[0]) && slash(path[1]) && !slash(path[2])
                       ? path.find_first_of("\\/", 2)
                       : std::string::npos;
    bool network = share != std::string::npos && share + 1 < path.size() && !slash(path[share + 1]);
    return drive || network ? 0 : DEST_STRING_NOTFULL;
}

INSTALLCHOICE ChooseInstallMode(bool installed, const STRING& installedVersion, const char* appVersion)
{
    INSTALLCHOICE choice{STRING(""), false, false};
    if (!installed)
        return choice;
    choice.Offer222 = choice.Offer223 = true;
    // A missing version reads as "<NULL>", which sorts after every version
    // that begins with a digit: nothing is preselected then.
    int order = stricmp(installedVersion, appVersion ? appVersion : "", false);
    // An older installed version, such as "1.2" against "1.3", preselects update and offers only
    // 223. An equal version preselects repair and offers only 222. A newer one offers both and
    // preselects nothing.
    if (order < 0) {
        choice.Mode = "2";
        choice.Offer222 = false;
    } else if (order == 0) {
        choice.Mode = "1";
        choice.Offer223 = false;
    }
    return choice;
}

const char* LicenceFileName(int licenceCode)
{
    if (licenceCode == 49)
        return "LIZENZ.TXT";
    if (licenceCode == 12)
        return "LICENSEFR.TXT";
    return "LICENSE.TXT";
}

STRING PrepareLicenceText(const STRING& text, const char* program)
{
    STRING result(text.NotNull() ? text : STRING(""));
    result.Replace("$PROGRAM", program ? program : "");
    // Line ends are collapsed to LF first, so the next step does not turn an existing CR LF into
    // CR CR LF. Mixed endings all end up as CR LF.
    result.Replace("\r\n", "\n");
    result.Replace("\n", "\r\n");
    return result;
}

int DeleteListedFiles(const char* destDir, const STRING& list)
{
    int removed = 0;
    ForEachListElement(list, [&](const STRING& element) {
        STRING path = OSYS::JoinPath(destDir, element);
#ifndef _WIN32
        // The native build tests this with its own separator.
        path.Replace("\\", "/");
#endif
        // A missing file makes std::remove fail; it is only logged and not counted.
        int rc = std::remove(path);
        LogLine("DeleteAfterExtract %s: %s\n", static_cast<const char*>(path), rc == 0 ? "deleted" : "not deleted");
        if (rc == 0)
            ++removed;
        // Returning true makes the visit go through every element of the list.
        return true;
    });
    return removed;
}
