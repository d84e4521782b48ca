// Checking from outside what a Windows test program made: registry keys
// through reg.exe, shortcut files through the Linux tool lnkinfo
// (liblnk-utils), which knows nothing of Wine's shell.
//
// Wine starts an ELF program when asked to create a process from one, but
// neither hands back its output nor tells when it ends; so a Linux command
// runs in /bin/sh, writes its output and then its exit status into files,
// and the test waits for the status file.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace outside {

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Output (stdout and stderr) of a Windows program; false when it did not
// start or did not end in time.
inline bool RunProgram(const std::string& commandLine, std::string* output, DWORD* exitCode = nullptr,
                       int timeoutMs = 20000)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    std::vector<char> command(commandLine.begin(), commandLine.end());
    command.push_back('\0');
    BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &startup, &process);
    CloseHandle(writeEnd);
    output->clear();
    if (started) {
        char buffer[4096];
        DWORD count = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &count, nullptr) && count > 0)
            output->append(buffer, count);
    }
    CloseHandle(readEnd);
    if (!started)
        return false;
    // A Linux program started by Wine has no process handle, and the thread
    // "handle" beside it is not one: closing it would close whatever this
    // process has under that number (seen: the registry's HKEY_LOCAL_MACHINE).
    if (!process.hProcess)
        return false;
    bool ended = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (exitCode)
        *exitCode = code;
    if (!ended)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return ended;
}

// The Linux path of a Windows path under Wine; empty when not under Wine.
inline std::string UnixPath(const std::string& windowsPath)
{
    typedef char*(CDECL * UNIXNAME)(LPCWSTR);
    auto unixName = reinterpret_cast<UNIXNAME>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return std::string();
    int length = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(length > 0 ? length : 1);
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(), length);
    char* name = unixName(wide.data());
    if (!name)
        return std::string();
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// A text as one word for /bin/sh.
inline std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a command line of /bin/sh on the Linux host; false when it did not
// report its end in time. The command must not contain double quotes.
inline bool RunLinux(const std::string& shellCommand, std::string* output, int* exitCode = nullptr,
                     int timeoutMs = 20000)
{
    static int serial = 0;
    std::string base = "/tmp/outside_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial);
    std::string windowsBase = "Z:" + base;
    for (char& c : windowsBase)
        if (c == '/') c = '\\';
    std::string command = "Z:\\bin\\sh -c \"(" + shellCommand + ") > " + base + ".out 2>&1; echo $? > " + base +
                          ".tmp; mv " + base + ".tmp " + base + ".rc\"";
    std::string ignored;
    RunProgram(command, &ignored, nullptr, timeoutMs);
    bool ended = false;
    for (int waited = 0; waited < timeoutMs && !ended; waited += 50) {
        ended = GetFileAttributesA((windowsBase + ".rc").c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!ended)
            Sleep(50);
    }
    *output = ReadWholeFile(windowsBase + ".out");
    if (exitCode)
        *exitCode = ended ? std::atoi(ReadWholeFile(windowsBase + ".rc").c_str()) : -1;
    DeleteFileA((windowsBase + ".out").c_str());
    DeleteFileA((windowsBase + ".rc").c_str());
    return ended;
}

// One value of a registry key as reg.exe shows it.
struct REGENTRY {
    std::string type;   // "REG_SZ", "REG_DWORD", ...
    std::string data;   // as printed: text, or "0x..." for a DWORD
    bool operator==(const REGENTRY& other) const { return type == other.type && data == other.data; }
};
using REGVALUES = std::map<std::string, REGENTRY>;

// The values of a key ("HKLM\\Software\\..."), read by reg.exe query; empty
// when the key is missing.
inline REGVALUES RegQuery(const std::string& key)
{
    REGVALUES values;
    std::string output;
    DWORD code = 1;
    if (!RunProgram("reg.exe query \"" + key + "\"", &output, &code) || code != 0)
        return values;
    std::istringstream lines(output);
    std::string line;
    const std::string gap = "    ";
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "    Name    REG_TYPE    data"
        if (line.compare(0, gap.size(), gap) != 0) continue;
        size_t typeAt = line.find(gap + "REG_", gap.size());
        if (typeAt == std::string::npos) continue;
        std::string name = line.substr(gap.size(), typeAt - gap.size());
        size_t dataAt = line.find(gap, typeAt + gap.size());
        std::string type = line.substr(typeAt + gap.size(), dataAt == std::string::npos ? std::string::npos
                                                                                        : dataAt - typeAt - gap.size());
        std::string data = dataAt == std::string::npos ? std::string() : line.substr(dataAt + gap.size());
        values[name] = REGENTRY{type, data};
    }
    return values;
}

// What lnkinfo reads from a .LNK file.
struct LINKINFO {
    bool read = false;   // lnkinfo ran and understood the file
    std::string path;    // local path of the target
    std::string description, workingDir, arguments, iconLocation;
    int iconIndex = -1;
    std::string report;  // lnkinfo's whole output, for messages
};

inline LINKINFO ReadLink(const std::string& windowsPath)
{
    LINKINFO link;
    std::string unixPath = UnixPath(windowsPath);
    int code = -1;
    if (unixPath.empty() || !RunLinux("lnkinfo " + ShellQuote(unixPath), &link.report, &code) || code != 0)
        return link;
    link.read = true;
    std::map<std::string, std::string> fields;
    std::istringstream lines(link.report);
    std::string line;
    while (std::getline(lines, line)) {
        // "\tName\t\t\t: value"
        size_t colon = line.find(": ");
        if (line.empty() || line[0] != '\t' || colon == std::string::npos)
            continue;
        std::string name = line.substr(1, colon);
        name.erase(name.find_last_not_of("\t :") + 1);
        fields.emplace(name, line.substr(colon + 2));
    }
    link.path = fields["Local path"];
    link.description = fields["Description"];
    link.workingDir = fields["Working directory"];
    link.arguments = fields["Command line arguments"];
    link.iconLocation = fields["Icon location"];
    if (fields.count("Icon index"))
        link.iconIndex = std::atoi(fields["Icon index"].c_str());
    return link;
}

// The address an Internet shortcut (.URL) points to: URL= of [InternetShortcut].
inline std::string UrlOf(const std::string& urlFile)
{
    char url[2048] = "";
    GetPrivateProfileStringA("InternetShortcut", "URL", "", url, sizeof url, urlFile.c_str());
    return url;
}

} // namespace outside
