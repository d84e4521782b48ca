// startprogram: starting another program. The command line is built in
// lib/startprogram.cpp (portable); the start itself is Win32 only
// (lib/win32/startprogram.cpp).
#pragma once

#include "strings.h"

namespace OSYS {

// The command line StartProgram builds: the program path in double quotes
// (unless it already begins with one), then a blank and the arguments when
// there are any. A leading "*" (hidden start) is not part of the path.
STRING ProgramCommandLine(const char* programPath, const char* arguments);

#ifdef _WIN32
// Starts a program; a leading "*" on the path starts it with a hidden window.
// With wait, returns only when the program has ended. True when the process
// was created.
bool StartProgram(const char* programPath, const char* arguments, const char* workingDirectory,
                  const char* windowTitle, bool wait);
#endif

} // namespace OSYS
