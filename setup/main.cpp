// main: the platform-free part of the setup driver: the hook pointers, the
// dummy hook and the choice of the job.
#include "main.h"

#include <cinttypes>

#include "app.h"
#include "strings.h"
#include "torvo.h"

namespace {

int SETUPHOOK_CALL BuiltinSetupHook(int /*event*/, const char* /*text*/) { return 1; }

} // namespace

SETUPHOOK_PROC SetupHook = BuiltinSetupHook;
NEWSETUPHOOK_PROC NewSetupHook = SETUP::NewSetupHookDummy;

namespace SETUP {

int SETUPHOOK_CALL NewSetupHookDummy(int event, intptr_t a2, intptr_t /*a3*/, intptr_t /*a4*/, intptr_t /*a5*/,
                                     intptr_t a6)
{
    // a6 may be an address: print it whole on 64-bit builds.
    LogLine("SETUP::NewSetupHookDummy %d %d %08" PRIxPTR "\n", event, static_cast<int>(a2), static_cast<uintptr_t>(a6));
    return 1;
}

bool UseProductHook(const char* appName, NEWSETUPHOOK_PROC productHook)
{
    if (appName == nullptr || stricmp(appName, "QOR", false) != 0 || NewSetupHook != NewSetupHookDummy)
        return false;
    NewSetupHook = productHook;
    LogLine("SETUP::UseProductHook %s: the product's own hook\n", appName);
    return true;
}

JOB ChooseJob()
{
    if (TestArgValue("ORDER", 0))
        return JOB_ORDER;
    if (TestArgValue("REMOVE", 0))
        return JOB_REMOVE;
    return JOB_INSTALL;
}

const char* JobName(JOB job)
{
    switch (job) {
    case JOB_ORDER:
        return "order";
    case JOB_REMOVE:
        return "remove";
    default:
        return "install";
    }
}

} // namespace SETUP
