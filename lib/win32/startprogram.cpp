// startprogram: the Win32 half (see startprogram.h).
#include "startprogram.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "torvo.h"

// A leading '*' on the program path asks for a hidden window and is not part of the path. The
// result is whether the process was created. With wait set, the call returns only once the process
// has ended or the wait has failed. Both process handles are closed in every case.
bool OSYS::StartProgram(const char* programPath, const char* arguments, const char* workingDirectory,
                        const char* windowTitle, bool wait)
{
    // For example, "*C:\tool.exe" gives hidden true and path "C:\tool.exe", while "C:\tool.exe" is
    // used unchanged.
    bool hidden = programPath && *programPath == '*';
    const char* path = programPath ? programPath + (hidden ? 1 : 0) : "";
    LogLine("START PROGRAM: %.1024s %.1024s\n", path, arguments ? arguments : "");

    STRING line = ProgramCommandLine(path, arguments);
    std::vector<char> commandLine(line.Buffer, line.Buffer + line.Length() + 1);   // CreateProcessA may write to it
    std::vector<char> title;
    if (windowTitle)
        title.assign(windowTitle, windowTitle + std::strlen(windowTitle) + 1);

    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.lpTitle = title.empty() ? nullptr : title.data();
    if (hidden) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof(process));
    // With no application name, the program comes from the first token of the command line. An
    // empty working directory is passed as null, so the child starts in the caller's current
    // directory.
    BOOL created = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  workingDirectory && *workingDirectory ? workingDirectory : nullptr, &startup, &process);
    LogLine("START PROGRAM: rc= %d\n", created ? 1 : 0);
    if (created && wait) {
        DWORD rc;
        // The loop repeats on any other wait result and ends only when the process is signalled or
        // the wait itself fails.
        do
            rc = WaitForSingleObject(process.hProcess, INFINITE);
        while (rc != WAIT_OBJECT_0 && rc != WAIT_FAILED);
    }
    if (created) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    LogLine("START PROGRAM: return\n");
    return created != FALSE;
}
