// shortcuts: the platform-free half of the shortcut page (see shortcuts.h).
#include "shortcuts.h"

#include <cstdlib>

#include "osysfile.h"
#include "torvo.h"

namespace {

// TOKENFLAG_EMPTY makes a missing field read as empty text. ParseShortcutEntry reads the icon
// field without it, so that a missing icon stays null.
STRING FieldOrEmpty(const STRING& element, int n)
{
    return element.Token(n, ";", TOKENFLAG_EMPTY);
}

// An empty text is not a number, so "app.ico:" keeps its colon in the file name and gets index 0.
bool AllDigits(const STRING& text)
{
    if (text.Length() == 0)
        return false;
    for (int i = 0; i < text.Length(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// "file" or "file:index". Only digits after the last ":" make an index, so a
// drive letter in the file name does not split it.
void ParseIcon(const STRING& field, SHORTCUTENTRY& entry)
{
    entry.IconIndex = 0;
    if (!field.NotNull()) {
        entry.IconFile = STRING();
        return;
    }
    int colon = -1;
    for (int at = field.Pos(":"); at >= 0; at = field.Pos(":", at + 1))
        colon = at;
    // For "C:\ico\app.ico:2" the last colon comes before "2", giving file "C:\ico\app.ico" and
    // index 2. In "C:\app.ico" the only colon is followed by "\app.ico", so the whole field is the
    // file.
    if (colon >= 0 && AllDigits(field.Mid(colon + 1))) {
        entry.IconFile = field.Left(colon);
        entry.IconIndex = std::atoi(field.Mid(colon + 1));
    } else {
        entry.IconFile = field;
    }
}

// Null and empty elements add nothing, and "|" goes only between elements: appending "a", then "",
// then "b" gives "a|b".
void AppendListElement(STRING& list, const STRING& element)
{
    if (!element.NotNull() || element.Length() == 0)
        return;
    if (list.Length() > 0)
        list += "|";
    list += element;
}

} // namespace

bool IsWebAddress(const char* text)
{
    if (!text)
        return false;
    STRING start(text);
    return start.Left(7) == "http://" || start.Left(8) == "https://";
}

SHORTCUTENTRY ParseShortcutEntry(const STRING& element)
{
    SHORTCUTENTRY entry;
    entry.Name = FieldOrEmpty(element, 0);
    STRING target = FieldOrEmpty(element, 1);
    // Only the first character sets Candidate or Desktop, but the loop below strips every leading
    // mark. So "*#app.exe" is a candidate with target "app.exe".
    entry.Candidate = target.Length() > 0 && target[0] == '*';
    entry.Desktop = target.Length() > 0 && target[0] == '#';
    int marks = 0;
    while (marks < target.Length() && (target[marks] == '*' || target[marks] == '#'))
        ++marks;
    entry.Target = target.Mid(marks);
    entry.Arguments = FieldOrEmpty(element, 2);
    ParseIcon(element.Token(3, ";"), entry);
    // A marked web address is still one.
    entry.Web = IsWebAddress(entry.Target);
    return entry;
}

DESKTOPOFFER FindDesktopCandidate(const STRING& startmenuOpts, int desktopIcon)
{
    DESKTOPOFFER offer{0, STRING("")};
    for (int i = 0;; ++i) {
        STRING element = startmenuOpts.Token(i, "|");
        if (!element.NotNull())
            break;
        SHORTCUTENTRY entry = ParseShortcutEntry(element);
        if (!entry.Candidate)
            continue;
        if (entry.Web) {
            LogLine("ShortcutPage no desktop icon for the web address %s\n", static_cast<const char*>(entry.Target));
            continue;
        }
        offer.Offer = desktopIcon;
        // The entry is rebuilt with "#" in place of "*", so when it is planned it goes to the
        // desktop folder. The loop keeps going, so the last marked entry wins.
        offer.Entry = entry.Name || ";#" || entry.Target || ";" || entry.Arguments;
        // The desktop icon looks like the program group's shortcut.
        if (entry.IconFile.NotNull())
            offer.Entry = offer.Entry || ";" || element.Token(3, ";");
    }
    return offer;
}

STRING UninstallShortcutEntry(const char* uninstallName, const char* appName, const char* iniKey,
                              const char* scopeWord)
{
    STRING name(uninstallName ? uninstallName : "");
    name.Replace("$PROGRAM", appName ? appName : "");
    STRING key(iniKey ? iniKey : "");
    // Only a blank or a tab forces quotes. Example: "Remove $PROGRAM" with "Editor", key "My Tool"
    // and scope "/CURRENTUSER" gives "Remove Editor;setup.exe;-remove "My Tool"
    // /CURRENTUSER;setup.exe:1". ParseIcon reads the last field as icon index 1 of setup.exe.
    if (key.Pos(" ") >= 0 || key.Pos("\t") >= 0)
        key = "\"" || key || "\"";
    if (scopeWord && *scopeWord)
        key = key || " " || scopeWord;
    return name || ";setup.exe;-remove " || key || ";setup.exe:1";
}

STRING ShortcutEntries(bool startmenu, const STRING& startmenuOpts, const STRING& uninstallEntry,
                       const STRING& desktopEntry)
{
    STRING entries("");
    // Without startmenu only the desktop entry remains. StartmenuOpts is appended whole, and its
    // own "|" separators become those of the result.
    if (startmenu) {
        AppendListElement(entries, startmenuOpts);
        AppendListElement(entries, uninstallEntry);
    }
    AppendListElement(entries, desktopEntry);
    return entries;
}

std::vector<SHORTCUTFILE> PlanShortcutFiles(const STRING& entries, bool startmenu, const char* groupDir,
                                            const char* desktopDir, const char* destDir)
{
    std::vector<SHORTCUTFILE> files;
    for (int i = 0;; ++i) {
        STRING element = entries.Token(i, "|");
        if (!element.NotNull())
            break;
        // An empty element, as in "a||b", is skipped silently; one with no target is skipped with
        // a log line.
        if (element.Length() == 0)
            continue;
        SHORTCUTENTRY entry = ParseShortcutEntry(element);
        if (entry.Target.Length() == 0) {
            LogLine("ShortcutPage entry without a target skipped: %s\n", static_cast<const char*>(element));
            continue;
        }
        if (entry.Web && entry.Desktop) {
            LogLine("ShortcutPage no desktop shortcut to the web address %s\n", static_cast<const char*>(entry.Target));
            continue;
        }
        // Without startmenu, program-group entries are dropped, while "#" entries are still made.
        if (!entry.Desktop && !startmenu)
            continue;
        SHORTCUTFILE file;
        file.Name = entry.Name;
        file.Web = entry.Web;
        file.Desktop = entry.Desktop;
        // The extension follows the kind: "Docs" with a web target becomes Docs.URL and a program
        // becomes Docs.LNK. The "#" mark decides between desktopDir and groupDir.
        file.File = OSYS::JoinPath(entry.Desktop ? desktopDir : groupDir, entry.Name || (entry.Web ? ".URL" : ".LNK"));
        file.IconIndex = 0;
        // A web shortcut takes only its address; arguments, working folder and icon stay unset.
        // IconIndex was set to 0 above for it and for programs without an icon.
        if (entry.Web) {
            file.Target = entry.Target;
        } else {
            file.Target = OSYS::JoinPath(destDir, entry.Target);
            file.Arguments = entry.Arguments;
            file.WorkingDir = destDir ? destDir : "";
            if (entry.IconFile.NotNull()) {
                file.IconPath = OSYS::JoinPath(destDir, entry.IconFile);
                file.IconIndex = entry.IconIndex;
            }
        }
        files.push_back(file);
    }
    return files;
}

void ListShortcut(SHORTCUTLISTS& lists, const SHORTCUTFILE& file)
{
    // The name goes to the list for the folder the file was planned in. An empty name adds
    // nothing.
    AppendListElement(file.Desktop ? lists.Desktop : lists.Startmenu, file.Name);
}
