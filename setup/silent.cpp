// silent: the platform-free decisions of unattended runs (see silent.h).
#include "silent.h"

#include <cctype>

#include "app.h"
#include "torvo.h"

// /PASSIVE counts too, so every caller of SilentRun treats a passive run as unattended; PassiveRun
// tells the two apart.
bool SilentRun() { return TestArg("SILENT") || TestArg("PASSIVE"); }

// "/SILENT" promises that nothing is shown: it wins over "/PASSIVE".
bool PassiveRun() { return TestArg("PASSIVE") && !TestArg("SILENT"); }

// Only cancellation, a busy lock and a pending restart pass through. Every other code, failure
// codes included, becomes 0: 4 gives 0, but 3010 stays 3010.
int InteractiveExitCode(int code)
{
    bool passedOn = code == SETUPEXIT_CANCELLED || code == SETUPEXIT_BUSY || code == SETUPEXIT_RESTART;
    return passedOn ? code : SETUPEXIT_OK;
}

STRING DirArgument()
{
    STRING dir = GetArgValue("DIR", 0);
    if (!dir.NotNull())
        return dir;
    // Stopping at length 3 keeps a drive root: "D:\Apps\\" becomes "D:\Apps", and "D:\" stays as
    // it is.
    while (dir.Length() > 3 && dir[dir.Length() - 1] == '\\')
        dir.SetLength(dir.Length() - 1);
    return dir;
}

bool IsFullPath(const char* path)
{
    if (path == nullptr)
        return false;
    // A drive path needs letter, colon and backslash, so "C:" and "C:file" are refused.
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\')
        return true;
    // A UNC path needs a server and a share: "\\server\share".
    if (path[0] != '\\' || path[1] != '\\' || path[2] == '\\' || path[2] == '\0')
        return false;
    const char* share = path + 2;
    while (*share != '\0' && *share != '\\')
        ++share;
    // The share must be present and must not start with another separator. "\\srv\share" passes,
    // while "\\srv", "\\srv\" and "\\srv\\x" fail.
    return share[0] == '\\' && share[1] != '\0' && share[1] != '\\';
}

STRING ChooseDestination(const STRING& previous, const STRING& dirArgument, const STRING& installPathDefault)
{
    if (previous.NotNull() && previous.Length() > 0) {
        if (dirArgument.NotNull() && !(dirArgument == previous))
            LogLine("ChooseDestination /DIR %s ignored: the product is installed in %s\n",
                    static_cast<const char*>(dirArgument), static_cast<const char*>(previous));
        return previous;
    }
    if (dirArgument.NotNull())
        return dirArgument;
    return installPathDefault;
}

STRING SetupLockName(const char* iniKey)
{
    STRING name("Global\\TorvoSetup.");
    for (const char* c = iniKey ? iniKey : ""; *c != '\0'; ++c) {
        // Lower case is taken byte by byte, so "My\Tool" gives "Global\TorvoSetup.my_tool".
        char ch = *c == '\\' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        name.AppendBytes(&ch, 1);
    }
    return name;
}
