// scope: the platform-free decisions of installation scope and elevation
// (see scope.h).
#include "scope.h"

#include "app.h"
#include "install.h"
#include "registry.h"
#include "torvo.h"

// Machine until the installer or uninstaller sets it.
INSTALLSCOPE Scope = SCOPE_MACHINE;

// Null, empty or "machine" give the machine silently; any other word gives the machine and a log
// line.
SCOPEPOLICY ScopePolicy(const char* value)
{
    if (value && stricmp(value, "user", false) == 0)
        return SCOPEPOLICY_USER;
    if (value && stricmp(value, "choice", false) == 0)
        return SCOPEPOLICY_CHOICE;
    if (value && *value && stricmp(value, "machine", false) != 0)
        LogLine("ScopePolicy InstallScope %s is not machine, user or choice: machine\n", value);
    return SCOPEPOLICY_MACHINE;
}

SCOPESWITCH ScopeSwitch()
{
    // With both switches /ALLUSERS wins and the clash is logged.
    bool allUsers = TestArg("ALLUSERS");
    bool currentUser = TestArg("CURRENTUSER");
    if (allUsers && currentUser)
        LogLine("ScopeSwitch /ALLUSERS and /CURRENTUSER: /ALLUSERS\n");
    if (allUsers)
        return SCOPESWITCH_ALLUSERS;
    return currentUser ? SCOPESWITCH_CURRENTUSER : SCOPESWITCH_NONE;
}

INSTALLSCOPE ChooseScope(SCOPEPOLICY policy, SCOPESWITCH choice, INSTALLEDAT installed)
{
    // A fixed policy decides alone. With "choice" an existing installation wins over the switch:
    // installed for the user with /ALLUSERS still gives the user, and no log line is written.
    INSTALLSCOPE scope = SCOPE_MACHINE;
    if (policy == SCOPEPOLICY_USER)
        scope = SCOPE_USER;
    else if (policy == SCOPEPOLICY_CHOICE && installed != INSTALLED_NOWHERE)
        scope = installed == INSTALLED_USER ? SCOPE_USER : SCOPE_MACHINE;
    else if (policy == SCOPEPOLICY_CHOICE)
        scope = choice == SCOPESWITCH_CURRENTUSER ? SCOPE_USER : SCOPE_MACHINE;
    // The log line is written only when a fixed policy contradicts the switch, as a machine policy
    // with /CURRENTUSER does.
    bool ignored = policy != SCOPEPOLICY_CHOICE && choice != SCOPESWITCH_NONE &&
                   (choice == SCOPESWITCH_CURRENTUSER) != (scope == SCOPE_USER);
    if (ignored)
        LogLine("ChooseScope the product installs for %s only: the command line's switch is ignored\n",
                scope == SCOPE_USER ? "the current user" : "the whole machine");
    return scope;
}

bool ScopeIsOffered(SCOPEPOLICY policy, INSTALLEDAT installed)
{
    return policy == SCOPEPOLICY_CHOICE && installed == INSTALLED_NOWHERE;
}

// With no switch and entries in both roots the machine's is found.
INSTALLEDAT FindEntry(SCOPESWITCH choice, bool machineEntry, bool userEntry)
{
    if (choice == SCOPESWITCH_ALLUSERS)
        return machineEntry ? INSTALLED_MACHINE : INSTALLED_NOWHERE;
    if (choice == SCOPESWITCH_CURRENTUSER)
        return userEntry ? INSTALLED_USER : INSTALLED_NOWHERE;
    if (machineEntry)
        return INSTALLED_MACHINE;
    return userEntry ? INSTALLED_USER : INSTALLED_NOWHERE;
}

intptr_t UninstallRoot(INSTALLSCOPE scope)
{
    return scope == SCOPE_USER ? REGISTRY::CURRENTUSER : REGISTRY::LOCALMACHINE;
}

const char* ScopeSwitchWord(INSTALLSCOPE scope) { return scope == SCOPE_USER ? "/CURRENTUSER" : "/ALLUSERS"; }

SCOPEPLAN PlanScope(SETUP::JOB job, INSTALLSCOPE scope, bool elevated, bool relaunched, const SCOPEFOLDERS& folders,
                    const char* installPath)
{
    // Starts without elevation and without a destination; the order job returns it like that.
    SCOPEPLAN plan{false, UninstallRoot(scope), STRING("")};
    // The order form writes nothing of the machine's, whatever the scope.
    if (job == SETUP::JOB_ORDER)
        return plan;
    // Only a machine job in a process without administrator rights that is not the relaunched run
    // asks for elevation.
    plan.Elevate = scope == SCOPE_MACHINE && !elevated && !relaunched;
    // Only an installation gets a default destination, built on the user's programs folder or on
    // Program Files by scope.
    if (job == SETUP::JOB_INSTALL)
        plan.Destination =
            InstallPathDestination(installPath, scope == SCOPE_USER ? folders.UserPrograms : folders.ProgramFiles);
    return plan;
}

namespace {

// The command line after the program's name: the name ends at its closing
// quote when it starts with one, else at the first blank (as the command
// line parser reads it).
const char* ArgumentsOf(const char* commandLine)
{
    // A null command line reads as empty. For "\"C:\My Setup\setup.exe\" /S" the quotes keep the
    // blank inside the name, and the arguments are "/S"; an unclosed quote leaves no arguments.
    const char* p = commandLine ? commandLine : "";
    while (*p == ' ')
        ++p;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ')
            ++p;
    }
    while (*p == ' ')
        ++p;
    return p;
}

} // namespace

STRING ElevatedArguments(const char* commandLine, const char* const* extraWords, int count)
{
    STRING line(ArgumentsOf(commandLine));
    // Trailing blanks are cut so that each extra word follows exactly one blank.
    while (line.Length() > 0 && line[line.Length() - 1] == ' ')
        line.SetLength(line.Length() - 1);
    for (int i = 0; i < count; ++i) {
        // Null and empty extra words are skipped.
        if (!extraWords[i] || !*extraWords[i])
            continue;
        STRING word(extraWords[i]);
        if (line.Length() > 0)
            line.Append(" ");
        // A word holding a blank is wrapped in quotes: C:\My App becomes "C:\My App".
        if (word.Pos(" ") >= 0)
            line = line || "\"" || word || "\"";
        else
            line.Append(word);
    }
    if (line.Length() > 0)
        line.Append(" ");
    // /ELEVATED always comes last.
    line.Append("/ELEVATED");
    return line;
}
