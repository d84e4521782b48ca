// winhelp: no help viewer outside Windows; requests are only logged.
#include "winhelp.h"

#include "torvo.h"

bool WINHELP::PlatformViewer(void*, const char* helpFile, int command, int context)
{
    LogLine("WINHELP::PlatformViewer %s command %d context %d (no viewer)\n", helpFile, command,
            context);
    return true;
}
