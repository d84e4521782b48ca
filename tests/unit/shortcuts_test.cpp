// The shortcut page's decisions without Windows: StartmenuOpts entries, the
// desktop icon on offer, the uninstall shortcut, and which files go where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shortcuts.h"
#include "stringtext.h"

namespace {

TEST(ShortcutEntry, FieldsMarksIconAndWebAddresses)
{
    // Fields are split at semicolons into name, target, arguments and icon. A missing field reads
    // as null, while a field that is present but empty, as in "Empty;a.exe;;", reads as an empty
    // text. A target that begins with "*#" loses both marks yet counts only as a candidate.
    struct Case {
        const char* element;
        const char *name, *target, *arguments, *icon;
        int index;
        bool candidate, desktop, web;
    } cases[] = {
        {"Tool;bin\\tool.exe", "Tool", "bin\\tool.exe", "", "<null string>", 0, false, false, false},
        {"Tool;*bin\\tool.exe;-x;bin\\tool.exe:2", "Tool", "bin\\tool.exe", "-x", "bin\\tool.exe", 2, true, false, false},
        {"Doc;#docs\\a.txt;;docs\\a.ico", "Doc", "docs\\a.txt", "", "docs\\a.ico", 0, false, true, false},
        {"Both;*#y.exe", "Both", "y.exe", "", "<null string>", 0, true, false, false},
        {"Home;https://example.test/", "Home", "https://example.test/", "", "<null string>", 0, false, false, true},
        {"Home;HTTP://example.test/", "Home", "HTTP://example.test/", "", "<null string>", 0, false, false, true},
        {"Marked;*http://example.test/", "Marked", "http://example.test/", "", "<null string>", 0, true, false, true},
        {"Files;ftp://example.test/", "Files", "ftp://example.test/", "", "<null string>", 0, false, false, false},
        // Only digits after the last ":" are an index.
        {"Abs;a.exe;;C:\\icons\\a.ico", "Abs", "a.exe", "", "C:\\icons\\a.ico", 0, false, false, false},
        {"Abs;a.exe;;C:\\icons\\a.dll:12", "Abs", "a.exe", "", "C:\\icons\\a.dll", 12, false, false, false},
        {"Empty;a.exe;;", "Empty", "a.exe", "", "", 0, false, false, false},
        {"NameOnly", "NameOnly", "", "", "<null string>", 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        SHORTCUTENTRY e = ParseShortcutEntry(STRING(c.element));
        EXPECT_EQ(Text(e.Name), c.name);
        EXPECT_EQ(Text(e.Target), c.target);
        EXPECT_EQ(Text(e.Arguments), c.arguments);
        EXPECT_EQ(Text(e.IconFile), c.icon);
        EXPECT_EQ(e.IconIndex, c.index);
        EXPECT_EQ(e.Candidate, c.candidate);
        EXPECT_EQ(e.Desktop, c.desktop);
        EXPECT_EQ(e.Web, c.web);
    }
}

TEST(DesktopCandidate, StarredEntryIsOfferedOnTheDesktopWithItsIcon)
{
    // Offer is the desktopIcon value passed in whenever some starred entry is not a web address,
    // and 0 otherwise. The entry comes back with "#" in place of "*" and keeps an arguments field
    // even when it is empty, so "Tool;*bin\\tool.exe" becomes "Tool;#bin\\tool.exe;". An icon
    // field is added only when one was given, and empty elements between "||" are skipped.
    struct Case {
        const char* options;
        int desktopIcon;
        int offer;
        const char* entry;
    } cases[] = {
        {"Tool;bin\\tool.exe|Home;https://example.test/", 2, 0, ""},
        {"Tool;*bin\\tool.exe;-x;bin\\tool.exe:2", 2, 2, "Tool;#bin\\tool.exe;-x;bin\\tool.exe:2"},
        {"Tool;*bin\\tool.exe", 1, 1, "Tool;#bin\\tool.exe;"},
        {"Tool;*bin\\tool.exe", 0, 0, "Tool;#bin\\tool.exe;"},
        // The last starred entry wins; a starred web address is not offered.
        {"A;*a.exe||B;*b.exe;-b|C;*https://example.test/", 3, 3, "B;#b.exe;-b"},
        {"C;*https://example.test/", 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        DESKTOPOFFER offer = FindDesktopCandidate(STRING(c.options), c.desktopIcon);
        EXPECT_EQ(offer.Offer, c.offer);
        EXPECT_EQ(Text(offer.Entry), c.entry);
    }
}

TEST(UninstallShortcut, RunsSetupWithTheKeyAndShowsIconOne)
{
    // The $PROGRAM placeholder in the name template is filled in. The target is setup.exe with
    // -remove and the key as its arguments, and the icon is index 1 of setup.exe.
    EXPECT_EQ(Text(UninstallShortcutEntry("Uninstall $PROGRAM", "Tool", "Tool")),
              "Uninstall Tool;setup.exe;-remove Tool;setup.exe:1");
    // A key with a blank must stay one word for -remove.
    EXPECT_EQ(Text(UninstallShortcutEntry("$PROGRAM entfernen", "My Tool", "My Tool")),
              "My Tool entfernen;setup.exe;-remove \"My Tool\";setup.exe:1");
}

TEST(ShortcutEntries, StartMenuEntriesOnlyWithAProgramGroup)
{
    // The parts are joined with "|" in the order options, uninstall, desktop. A null or empty part
    // adds neither an element nor a separator. Without a program group only the desktop entry
    // remains, or nothing when that entry is null.
    STRING options("Tool;bin\\tool.exe");
    STRING uninstall("U;setup.exe;-remove T;setup.exe:1");
    STRING desktop("Tool;#bin\\tool.exe;");
    EXPECT_EQ(Text(ShortcutEntries(true, options, uninstall, desktop)),
              "Tool;bin\\tool.exe|U;setup.exe;-remove T;setup.exe:1|Tool;#bin\\tool.exe;");
    EXPECT_EQ(Text(ShortcutEntries(true, STRING(""), uninstall, STRING())), "U;setup.exe;-remove T;setup.exe:1");
    EXPECT_EQ(Text(ShortcutEntries(true, options, STRING(), STRING(""))), "Tool;bin\\tool.exe");
    EXPECT_EQ(Text(ShortcutEntries(false, options, uninstall, desktop)), "Tool;#bin\\tool.exe;");
    EXPECT_EQ(Text(ShortcutEntries(false, options, uninstall, STRING())), "");
}

// A flat copy of one planned file in std::string fields, so gtest can compare whole vectors and,
// through the operator below, print them on a mismatch.
struct Made {
    std::string file, name, target, arguments, workdir, icon;
    int index;
    bool web, desktop;
    bool operator==(const Made& o) const
    {
        return file == o.file && name == o.name && target == o.target && arguments == o.arguments &&
               workdir == o.workdir && icon == o.icon && index == o.index && web == o.web && desktop == o.desktop;
    }
};
std::ostream& operator<<(std::ostream& out, const Made& m)
{
    return out << m.file << " [" << m.name << "] -> " << m.target << " " << m.arguments << " in " << m.workdir
               << " icon " << m.icon << "," << m.index << (m.web ? " web" : "") << (m.desktop ? " desktop" : "");
}

// Plans the entries with fixed group, desktop and program folders, copies each planned file and
// passes it to ListShortcut. The lists are handed back only when asked for, and a fresh
// SHORTCUTLISTS replaces whatever the caller held.
std::vector<Made> Plan(const char* entries, bool startmenu, SHORTCUTLISTS* lists = nullptr)
{
    std::vector<Made> made;
    SHORTCUTLISTS names;
    for (const SHORTCUTFILE& f : PlanShortcutFiles(STRING(entries), startmenu, "G:\\Group", "D:\\Desk", "C:\\Prog")) {
        made.push_back({Text(f.File), Text(f.Name), Text(f.Target), Text(f.Arguments), Text(f.WorkingDir),
                        Text(f.IconPath), f.IconIndex, f.Web, f.Desktop});
        ListShortcut(names, f);
    }
    if (lists)
        *lists = names;
    return made;
}

TEST(ShortcutPlan, ProgramGroupGetsLinkInternetShortcutAndUninstallLink)
{
    SHORTCUTLISTS lists;
    std::vector<Made> made =
        Plan("Tool;bin\\tool.exe|Home;https://example.test/|Uninstall Tool;setup.exe;-remove Tool;setup.exe:1", true,
             &lists);
    // Program targets become .LNK files whose target is joined to the program folder and which
    // start in that folder; an icon is joined the same way and keeps its index. A web address
    // becomes a .URL file holding the address as given, with null arguments, working folder and
    // icon.
    std::vector<Made> expected = {
        {"G:\\Group\\Tool.LNK", "Tool", "C:\\Prog\\bin\\tool.exe", "", "C:\\Prog", "<null string>", 0, false, false},
        {"G:\\Group\\Home.URL", "Home", "https://example.test/", "<null string>", "<null string>", "<null string>", 0, true, false},
        {"G:\\Group\\Uninstall Tool.LNK", "Uninstall Tool", "C:\\Prog\\setup.exe", "-remove Tool", "C:\\Prog",
         "C:\\Prog\\setup.exe", 1, false, false},
    };
    EXPECT_EQ(made, expected);
    EXPECT_EQ(Text(lists.Startmenu), "Tool|Home|Uninstall Tool");
    EXPECT_EQ(lists.Desktop.Length(), 0);
}

TEST(ShortcutPlan, DesktopEntriesGoToTheDesktopWithOrWithoutProgramGroup)
{
    const char* entries = "Tool;*bin\\tool.exe;-x;bin\\tool.exe:2|Doc;#docs\\a.txt|Tool;#bin\\tool.exe;-x;bin\\tool.exe:2";
    SHORTCUTLISTS lists;
    std::vector<Made> made = Plan(entries, true, &lists);
    // The starred Tool stays in the program group and is not a desktop file. The "#" entries, the
    // document included, become .LNK files in the desktop folder with the Desktop flag set, and
    // the two name lists follow the same split.
    std::vector<Made> expected = {
        {"G:\\Group\\Tool.LNK", "Tool", "C:\\Prog\\bin\\tool.exe", "-x", "C:\\Prog", "C:\\Prog\\bin\\tool.exe", 2, false,
         false},
        {"D:\\Desk\\Doc.LNK", "Doc", "C:\\Prog\\docs\\a.txt", "", "C:\\Prog", "<null string>", 0, false, true},
        {"D:\\Desk\\Tool.LNK", "Tool", "C:\\Prog\\bin\\tool.exe", "-x", "C:\\Prog", "C:\\Prog\\bin\\tool.exe", 2, false,
         true},
    };
    EXPECT_EQ(made, expected);
    EXPECT_EQ(Text(lists.Startmenu), "Tool");
    EXPECT_EQ(Text(lists.Desktop), "Doc|Tool");

    // No program group: only the desktop entries.
    made = Plan(entries, false, &lists);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].file, "D:\\Desk\\Doc.LNK");
    EXPECT_EQ(made[1].file, "D:\\Desk\\Tool.LNK");
    // Plan replaced the whole lists, so no start-menu names remain from the first run.
    EXPECT_EQ(lists.Startmenu.Length(), 0);
    EXPECT_EQ(Text(lists.Desktop), "Doc|Tool");
}

TEST(ShortcutPlan, EntriesThatCannotBeMadeAreLeftOut)
{
    // Empty elements, an element without a target, a desktop web address.
    std::vector<Made> made = Plan("|NameOnly||Web;#https://example.test/|Tool;bin\\tool.exe|", true);
    // Of the six elements only Tool yields a file, and an empty entry list plans nothing at all.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].file, "G:\\Group\\Tool.LNK");
    EXPECT_TRUE(Plan("", true).empty());
}

} // namespace
