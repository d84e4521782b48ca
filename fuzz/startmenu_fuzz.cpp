// StartmenuOpts as the shortcut page reads it: the desktop offer, the list of
// entries and the plan of shortcut files, and what the uninstall entry records
// of them. Every planned file lies directly in the folder it was planned for
// and is listed exactly once for the uninstaller.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzzsupport.h"
#include "shortcuts.h"

using fuzzsupport::Check;

namespace {

bool StartsWith(const STRING& text, const STRING& start)
{
    // Length is compared first, so Left is never asked for more than the text holds.
    return text.Length() >= start.Length() && text.Left(start.Length()) == start;
}

// Counts the non-empty "|" fields until Token gives null past the last one: "a||b" counts 2.
int CountElements(const STRING& list)
{
    int n = 0;
    for (int i = 0;; ++i) {
        STRING element = list.Token(i, "|");
        if (!element.NotNull())
            return n;
        n += element.Length() > 0;
    }
}

STRING Text(FuzzedDataProvider& input, size_t max)
{
    // The text ends at the first NUL in the input.
    return STRING(input.ConsumeRandomLengthString(max).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Init();
    FuzzedDataProvider input(data, size);
    bool startmenu = input.ConsumeBool();
    int desktopIcon = input.ConsumeIntegralInRange(0, 3);
    STRING appName = Text(input, 40);
    STRING iniKey = Text(input, 40);
    STRING opts = Text(input, 4096);

    // Each element parses; the marks never stay in the target.
    for (int i = 0;; ++i) {
        // A null Token marks the end of the list; an empty field is still parsed.
        STRING element = opts.Token(i, "|");
        if (!element.NotNull())
            break;
        SHORTCUTENTRY entry = ParseShortcutEntry(element);
        Check(entry.Name.NotNull() && entry.Target.NotNull() && entry.Arguments.NotNull(), "null field");
        Check(entry.Target.Length() == 0 || (entry.Target[0] != '*' && entry.Target[0] != '#'), "mark in target");
    }

    DESKTOPOFFER offer = FindDesktopCandidate(opts, desktopIcon);
    // The offer is either none or exactly the desktop choice asked for.
    Check(offer.Offer == 0 || offer.Offer == desktopIcon, "desktop offer");
    // The offered entry is used only when the input also accepts it.
    STRING desktopEntry = offer.Offer > 0 && input.ConsumeBool() ? offer.Entry : STRING();
    if (desktopEntry.NotNull())
        Check(ParseShortcutEntry(desktopEntry).Desktop, "the offered entry is not for the desktop");
    STRING uninstall = UninstallShortcutEntry("Uninstall $PROGRAM", appName, iniKey);
    STRING entries = ShortcutEntries(startmenu, opts, uninstall, desktopEntry);

    const char* group = "C:\\Users\\u\\Start Menu\\Programs\\Tool";
    const char* desktop = "C:\\Users\\u\\Desktop";
    std::vector<SHORTCUTFILE> files = PlanShortcutFiles(entries, startmenu, group, desktop, "C:\\Program Files\\Tool");
    // At most one file may come from each non-empty entry.
    Check(files.size() <= static_cast<size_t>(CountElements(entries)), "more files than entries");
    SHORTCUTLISTS lists;
    for (const SHORTCUTFILE& file : files) {
        Check(startmenu || file.Desktop, "a program group file without the program group");
        // The prefix includes the trailing backslash, so a sibling folder such as "...\ToolX" does
        // not pass as the group.
        Check(StartsWith(file.File, STRING(file.Desktop ? desktop : group) || "\\"), "file outside its folder");
        // Only the upper-case extensions ".LNK" and ".URL" are accepted.
        Check(file.File.Length() >= 4 && (file.File.Right(4) == ".LNK" || file.File.Right(4) == ".URL"),
              "file extension");
        Check(!file.Web || IsWebAddress(file.Target), "web file without a web address");
        ListShortcut(lists, file);
    }
    // Files with an empty Name add nothing to either count, so each named file must appear as
    // exactly one non-empty element across both lists.
    int listed = CountElements(lists.Startmenu) + CountElements(lists.Desktop);
    int named = 0;
    for (const SHORTCUTFILE& file : files)
        named += file.Name.Length() > 0;
    Check(listed == named, "every named file is listed once");
    return 0;
}
