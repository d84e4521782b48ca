// Stand-in for the uninstall driver until the uninstaller exists: it only
// reports that it was chosen.
#include "jobs.h"
#include "torvo.h"

int RunUninstaller(const char* programPath)
{
    LogLine("RunUninstaller: the uninstaller is not built yet (%s)\n", programPath);
    return 0;
}
