// registration: the platform-free half of the uninstall entry (see
// registration.h).
#include "registration.h"

#include <sys/stat.h>

#include "osysfile.h"

namespace {

REGVALUE Text(const char* name, const STRING& text)
{
    // A null text is stored as "", so every string value is written, even when its key is missing.
    return REGVALUE{STRING(name), text.NotNull() ? text : STRING(""), false, 0};
}

// A key of setup.cfg; a missing one reads as empty.
STRING ConfigText(STRINGARRAY& config, const char* key)
{
    // This is used where the value is joined to other text, so a missing key adds empty text.
    const STRING& value = config.Value(key);
    return value.NotNull() ? value : STRING("");
}

REGVALUE Number(const char* name, unsigned long number)
{
    // Number values carry empty text and have IsNumber set.
    return REGVALUE{STRING(name), STRING(""), true, number};
}

} // namespace

#ifndef _WIN32
unsigned long long InstalledFileSize(const char* path)
{
    struct stat status;
    // A failed stat and a folder both give 0.
    if (stat(path, &status) != 0 || S_ISDIR(status.st_mode))
        return 0;
    return static_cast<unsigned long long>(status.st_size);
}
#endif

bool HasUninstallKey(STRINGARRAY& config)
{
    // A key that is present but has an empty value counts as absent.
    return config.Has("IniKey") && config.Value("IniKey").Length() > 0;
}

STRING UninstallCommand(const char* destDir, const char* iniKey, INSTALLSCOPE scope)
{
    STRING command = "\"" || OSYS::JoinPath(destDir, "Setup.exe") || "\" -remove \"" || (iniKey ? iniKey : "") || "\"";
    // Only the per-user scope appends the scope's switch word after a space; the machine command
    // ends at the closing quote.
    return scope == SCOPE_USER ? command || " " || ScopeSwitchWord(scope) : command;
}

std::vector<REGVALUE> UninstallEntryValues(STRINGARRAY& config, const char* destDir, const STRING& installedFiles,
                                           const char* urlInfoAbout, unsigned long estimatedKiB,
                                           INSTALLSCOPE scope)
{
    // A null destDir becomes "", in which case DisplayIcon starts with "\".
    STRING dest(destDir ? destDir : "");
    STRING version = ConfigText(config, "AppVersion");
    std::vector<REGVALUE> values = {
        Text("DisplayName", config.Value("StartmenuName")),
        Text("DisplayVersion", version),
        Text("DisplayIcon", dest || "\\" || ConfigText(config, "UninstallIcon")),
        Text("Publisher", STRING("Torvo Software")),
        Text("URLInfoAbout", STRING(urlInfoAbout ? urlInfoAbout : "")),
        Text("AppName", config.Value("AppName")),
        Text("Version", version),
        Text("UninstallString", UninstallCommand(dest, ConfigText(config, "IniKey"), scope)),
        Text("UninstallFiles", installedFiles),
        Text("UninstallPath", dest),
        Text("UninstallProtect", config.Value("ProtectedFiles")),
    };
    // An UninstallEmail without ";" is not written at all.
    if (config.Has("UninstallEmail") && config.Value("UninstallEmail").Pos(";") >= 0)
        values.push_back(Text("UninstallEmail", config.Value("UninstallEmail")));
    values.push_back(Text("InstallLocation", dest));
    // This is the same command as UninstallString with " /SILENT" appended.
    values.push_back(Text("QuietUninstallString", UninstallCommand(dest, ConfigText(config, "IniKey"), scope) || " /SILENT"));
    values.push_back(Number("EstimatedSize", estimatedKiB));
    values.push_back(Number("NoModify", 1));
    values.push_back(Number("NoRepair", 1));
    return values;
}

std::vector<REGVALUE> ShortcutValues(const char* programGroupDir, const STRING& startmenuNames,
                                     const STRING& desktopNames)
{
    std::vector<REGVALUE> values;
    // Each list is tested on its own, so desktop names can be written without the start-menu
    // values and the other way round.
    if (startmenuNames.Length() > 0) {
        values.push_back(Text("UninstallStartmenu", STRING(programGroupDir ? programGroupDir : "")));
        values.push_back(Text("UninstallStartmenuFiles", startmenuNames));
    }
    if (desktopNames.Length() > 0)
        values.push_back(Text("UninstallDesktopFiles", desktopNames));
    return values;
}

unsigned long SizeKiB(unsigned long long bytes)
{
    // The result is rounded up: 1024 bytes give 1, 1025 give 2 and 0 gives 0. Results above
    // 0xFFFFFFFF are clamped to that value.
    unsigned long long kib = bytes / 1024 + (bytes % 1024 != 0);
    return kib > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<unsigned long>(kib);
}
