// startprogram: the platform-free half (see startprogram.h).
#include "startprogram.h"

STRING OSYS::ProgramCommandLine(const char* programPath, const char* arguments)
{
    const char* path = programPath ? programPath : "";
    if (*path == '*')
        ++path;
    // Quoted even without arguments: an unquoted C:\Program Files\x.exe would
    // first try to run C:\Program.exe.
    STRING line = *path == '"' ? STRING(path) : STRING("\"") || path || "\"";
    if (arguments && *arguments)
        line = line || " " || arguments;
    return line;
}
