// Installation scope and elevation without Windows: the scope chosen from
// setup.cfg, the command line and an existing installation; what each job
// needs in each scope with and without administrator rights; the elevated
// run's arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app.h"
#include "registration.h"
#include "registry.h"
#include "scope.h"
#include "shortcuts.h"

namespace {

// The first argument is the program itself, so the words under test start at the second.
void SetWords(const std::vector<std::string>& words)
{
    APP::ClearArguments();
    APP::AddArgument("C:\\setup\\setup.exe");
    for (const std::string& word : words)
        APP::AddArgument(word.c_str());
}

// Program Files ends in "\" and the user folder does not; the expected destinations show both
// joined to the suffix with a single "\".
SCOPEFOLDERS Folders()
{
    SCOPEFOLDERS folders;
    folders.ProgramFiles = "C:\\Program Files\\";
    folders.UserPrograms = "C:\\Users\\ann\\AppData\\Local\\Programs";
    return folders;
}

} // namespace

TEST(Scope, PolicyFromSetupCfg)
{
    // A missing, empty or unknown value gives the machine policy; the names are matched without
    // regard to case.
    EXPECT_EQ(ScopePolicy(nullptr), SCOPEPOLICY_MACHINE);
    EXPECT_EQ(ScopePolicy(""), SCOPEPOLICY_MACHINE);
    EXPECT_EQ(ScopePolicy("Machine"), SCOPEPOLICY_MACHINE);
    EXPECT_EQ(ScopePolicy("everyone"), SCOPEPOLICY_MACHINE);   // unknown: the safe old behaviour
    EXPECT_EQ(ScopePolicy("USER"), SCOPEPOLICY_USER);
    EXPECT_EQ(ScopePolicy("choice"), SCOPEPOLICY_CHOICE);
}

TEST(Scope, SwitchesOnTheCommandLine)
{
    // A switch may start with "/" or "-", case is ignored and only whole words count; when both
    // are given, ALLUSERS wins.
    const struct {
        std::vector<std::string> words;
        SCOPESWITCH expected;
    } cases[] = {
        {{}, SCOPESWITCH_NONE},
        {{"/SILENT"}, SCOPESWITCH_NONE},
        {{"/ALLUSERS"}, SCOPESWITCH_ALLUSERS},
        {{"-currentuser"}, SCOPESWITCH_CURRENTUSER},
        {{"/CURRENTUSERS"}, SCOPESWITCH_NONE},   // whole words only
        {{"/CURRENTUSER", "/ALLUSERS"}, SCOPESWITCH_ALLUSERS},
    };
    for (const auto& c : cases) {
        SetWords(c.words);
        EXPECT_EQ(ScopeSwitch(), c.expected) << (c.words.empty() ? "(none)" : c.words[0]);
    }
    APP::ClearArguments();
}

TEST(Scope, ChosenFromPolicySwitchAndExistingInstallation)
{
    const struct {
        SCOPEPOLICY policy;
        SCOPESWITCH choice;
        INSTALLEDAT installed;
        INSTALLSCOPE scope;
        bool offered;   // the destination page shows the choice
    } cases[] = {
        // A fixed policy wins over the switch and over an installation elsewhere.
        {SCOPEPOLICY_MACHINE, SCOPESWITCH_NONE, INSTALLED_NOWHERE, SCOPE_MACHINE, false},
        {SCOPEPOLICY_MACHINE, SCOPESWITCH_CURRENTUSER, INSTALLED_NOWHERE, SCOPE_MACHINE, false},
        {SCOPEPOLICY_USER, SCOPESWITCH_ALLUSERS, INSTALLED_NOWHERE, SCOPE_USER, false},
        {SCOPEPOLICY_USER, SCOPESWITCH_NONE, INSTALLED_MACHINE, SCOPE_USER, false},
        // "choice": an installation is updated where it is, then the switch, then the machine.
        {SCOPEPOLICY_CHOICE, SCOPESWITCH_NONE, INSTALLED_NOWHERE, SCOPE_MACHINE, true},
        {SCOPEPOLICY_CHOICE, SCOPESWITCH_CURRENTUSER, INSTALLED_NOWHERE, SCOPE_USER, true},
        {SCOPEPOLICY_CHOICE, SCOPESWITCH_ALLUSERS, INSTALLED_NOWHERE, SCOPE_MACHINE, true},
        {SCOPEPOLICY_CHOICE, SCOPESWITCH_ALLUSERS, INSTALLED_USER, SCOPE_USER, false},
        {SCOPEPOLICY_CHOICE, SCOPESWITCH_CURRENTUSER, INSTALLED_MACHINE, SCOPE_MACHINE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "policy " << c.policy << ", switch " << c.choice << ", installed "
                                        << c.installed);
        EXPECT_EQ(ChooseScope(c.policy, c.choice, c.installed), c.scope);
        // The choice is offered only under the choice policy with no installation to update.
        EXPECT_EQ(ScopeIsOffered(c.policy, c.installed), c.offered);
    }
}

TEST(Scope, RemovalFindsTheEntryTheSwitchNames)
{
    // As the cases read, the second argument tells whether a machine entry exists and the third
    // whether a user one does; without a switch the machine entry is preferred, and a switch looks
    // only in its own scope.
    EXPECT_EQ(FindEntry(SCOPESWITCH_NONE, true, true), INSTALLED_MACHINE);
    EXPECT_EQ(FindEntry(SCOPESWITCH_NONE, false, true), INSTALLED_USER);
    EXPECT_EQ(FindEntry(SCOPESWITCH_NONE, false, false), INSTALLED_NOWHERE);
    EXPECT_EQ(FindEntry(SCOPESWITCH_CURRENTUSER, true, true), INSTALLED_USER);
    EXPECT_EQ(FindEntry(SCOPESWITCH_CURRENTUSER, true, false), INSTALLED_NOWHERE);
    EXPECT_EQ(FindEntry(SCOPESWITCH_ALLUSERS, false, true), INSTALLED_NOWHERE);
}

// job x scope x rights -> elevate or not, destination, registry root.
TEST(Scope, DecisionTable)
{
    // Elevation is asked only to install or remove for the machine when not elevated and not
    // relaunched; removal and the order form get no destination, and the registry root follows the
    // scope alone.
    const struct {
        SETUP::JOB job;
        INSTALLSCOPE scope;
        bool elevated;
        bool relaunched;
        bool elevate;
        intptr_t root;
        const char* destination;
    } cases[] = {
        {SETUP::JOB_INSTALL, SCOPE_MACHINE, false, false, true, REGISTRY::LOCALMACHINE, "C:\\Program Files\\Vendor\\Tool"},
        {SETUP::JOB_INSTALL, SCOPE_MACHINE, true, false, false, REGISTRY::LOCALMACHINE, "C:\\Program Files\\Vendor\\Tool"},
        // The elevated run never starts another, whatever its rights turned out to be.
        {SETUP::JOB_INSTALL, SCOPE_MACHINE, false, true, false, REGISTRY::LOCALMACHINE, "C:\\Program Files\\Vendor\\Tool"},
        {SETUP::JOB_INSTALL, SCOPE_USER, false, false, false, REGISTRY::CURRENTUSER,
         "C:\\Users\\ann\\AppData\\Local\\Programs\\Vendor\\Tool"},
        {SETUP::JOB_INSTALL, SCOPE_USER, true, false, false, REGISTRY::CURRENTUSER,
         "C:\\Users\\ann\\AppData\\Local\\Programs\\Vendor\\Tool"},
        {SETUP::JOB_REMOVE, SCOPE_MACHINE, false, false, true, REGISTRY::LOCALMACHINE, ""},
        {SETUP::JOB_REMOVE, SCOPE_MACHINE, true, false, false, REGISTRY::LOCALMACHINE, ""},
        {SETUP::JOB_REMOVE, SCOPE_USER, false, false, false, REGISTRY::CURRENTUSER, ""},
        {SETUP::JOB_REMOVE, SCOPE_USER, true, false, false, REGISTRY::CURRENTUSER, ""},
        // The order form never asks for rights.
        {SETUP::JOB_ORDER, SCOPE_MACHINE, false, false, false, REGISTRY::LOCALMACHINE, ""},
        {SETUP::JOB_ORDER, SCOPE_USER, false, false, false, REGISTRY::CURRENTUSER, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << SETUP::JobName(c.job) << ", scope " << c.scope << ", elevated "
                                        << c.elevated << ", relaunched " << c.relaunched);
        SCOPEPLAN plan = PlanScope(c.job, c.scope, c.elevated, c.relaunched, Folders(), "\\Vendor\\Tool");
        EXPECT_EQ(plan.Elevate, c.elevate);
        EXPECT_EQ(plan.UninstallRoot, c.root);
        EXPECT_EQ(std::string(plan.Destination), c.destination);
    }
    // A full path chosen by the vendor stays what it is in either scope.
    EXPECT_EQ(std::string(PlanScope(SETUP::JOB_INSTALL, SCOPE_USER, false, false, Folders(), "*D:\\Tools").Destination),
              "D:\\Tools");
}

TEST(Scope, ElevatedRunGetsTheSameArgumentsAsTheyStood)
{
    // The program path, quoted or not, is cut off, also when a word follows the closing quote
    // directly; trailing blanks go, the extra words are appended with quotes where they hold a
    // space and empty ones are skipped, and "/ELEVATED" always comes last.
    EXPECT_EQ(std::string(ElevatedArguments("C:\\setup\\setup.exe", nullptr, 0)), "/ELEVATED");
    EXPECT_EQ(std::string(ElevatedArguments("\"C:\\My Setup\\setup.exe\" /SILENT \"/DIR:C:\\a b\"  ", nullptr, 0)),
              "/SILENT \"/DIR:C:\\a b\" /ELEVATED");
    EXPECT_EQ(std::string(ElevatedArguments("\"C:\\My Setup\\setup.exe\"-remove \"My Tool\"", nullptr, 0)),
              "-remove \"My Tool\" /ELEVATED");
    const char* words[] = {"/ALLUSERS", "/DIR:C:\\Program Files\\Tool", ""};
    EXPECT_EQ(std::string(ElevatedArguments("setup.exe /LANG:GER", words, 3)),
              "/LANG:GER /ALLUSERS \"/DIR:C:\\Program Files\\Tool\" /ELEVATED");
}

TEST(Scope, PerUserRemovalCommandsNameTheirEntry)
{
    // For the user scope the command names the entry's key and adds "/CURRENTUSER" so the removal
    // finds the per-user entry.
    EXPECT_EQ(std::string(UninstallCommand("C:\\Prog", "Tool", SCOPE_USER)),
              "\"C:\\Prog\\Setup.exe\" -remove \"Tool\" /CURRENTUSER");
    STRINGARRAY config;
    config.Value("IniKey") = "My Tool";
    bool quiet = false;
    // The quiet command uses the IniKey value from the configuration, not the folder name, and
    // adds "/SILENT" after the scope switch.
    for (const REGVALUE& value : UninstallEntryValues(config, "C:\\P", STRING(""), "", 0, SCOPE_USER))
        if (value.Name == "QuietUninstallString") {
            EXPECT_EQ(std::string(value.Text), "\"C:\\P\\Setup.exe\" -remove \"My Tool\" /CURRENTUSER /SILENT");
            quiet = true;
        }
    EXPECT_TRUE(quiet);
    // The shortcut entry is semicolon-separated: text with $PROGRAM filled in, program, arguments
    // naming the key and switch, and icon.
    EXPECT_EQ(std::string(UninstallShortcutEntry("Uninstall $PROGRAM", "Tool", "My Tool", "/CURRENTUSER")),
              "Uninstall Tool;setup.exe;-remove \"My Tool\" /CURRENTUSER;setup.exe:1");
}
