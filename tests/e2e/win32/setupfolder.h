// A setup folder for end-to-end tests: a fresh temporary folder holding the
// built setup.exe and its four language libraries, with setup.cfg and other
// files written by the test, the sample hook library on request, and the
// running setup.exe. The folder goes when the object does.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "stringarray.h"
#include "testpaths.h"
#include "uidriver.h"

namespace e2e {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

inline std::string TempFolder(const std::string& prefix)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::random_device random;
    std::string path = std::string(temp) + prefix + std::to_string(random());
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

inline void RemoveTree(const std::string& path)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            std::string full = path + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else {
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(full.c_str());
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The file name of a process's program, lower case; empty when it is gone.
inline std::string ProgramName(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    char path[MAX_PATH * 2] = "";
    DWORD size = sizeof path;
    if (process) {
        if (!QueryFullProcessImageNameA(process, 0, path, &size)) path[0] = '\0';
        CloseHandle(process);
    }
    std::string name = path;
    name = name.substr(name.rfind('\\') + 1);
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return name;
}

// Whether something holds the file open without sharing its deletion.
inline bool IsHeld(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

// holdfile.exe (tools/) holding the file open without sharing until the
// process object goes (or two minutes have passed); null when it did not
// start or the file is not held within ten seconds.
inline std::unique_ptr<uidriver::Process> Hold(const std::string& path, const std::string& folder = "C:\\")
{
    std::unique_ptr<uidriver::Process> holder(new uidriver::Process);
    if (!holder->Start("\"" + testpaths::Binary("tools/holdfile.exe") + "\" \"" + path + "\" 120", folder))
        return nullptr;
    for (int waited = 0; !IsHeld(path) && waited < 10000; waited += 20)
        Sleep(20);
    return IsHeld(path) ? std::move(holder) : nullptr;
}

// The uninstall entry of a product, HKEY_LOCAL_MACHINE.
inline std::string UninstallKey(const std::string& iniKey)
{
    return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + iniKey;
}

inline void WriteUninstallEntry(const std::string& iniKey, const KeyValues& values)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, UninstallKey(iniKey).c_str(), &key), ERROR_SUCCESS);
    for (const auto& v : values)
        RegSetValueExA(key, v.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.second.c_str()),
                       static_cast<DWORD>(v.second.size() + 1));
    RegCloseKey(key);
}

inline void DeleteUninstallEntry(const std::string& iniKey)
{
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey(iniKey).c_str());
}

class SetupFolder {
public:
    SetupFolder() : folder(TempFolder("setup_e2e_"))
    {
        const char* files[] = {"setup.exe", "setupenglish.dll", "setupgerman.dll", "setupfrench.dll",
                               "setuphungarian.dll"};
        for (const char* file : files)
            CopyFileA(testpaths::Binary(std::string("setup/") + file).c_str(), Path(file).c_str(), FALSE);
    }
    ~SetupFolder()
    {
        process.reset();   // ends a setup.exe still running
        RemoveTree(folder);
    }
    SetupFolder(const SetupFolder&) = delete;
    SetupFolder& operator=(const SetupFolder&) = delete;

    std::string Path(const std::string& name = std::string()) const
    {
        return name.empty() ? folder : folder + "\\" + name;
    }

    // setup.cfg in the key/value file format (the library writes the escapes).
    void WriteConfig(const KeyValues& keys, const std::string& name = "setup.cfg") const
    {
        STRINGARRAY config;
        for (const auto& kv : keys)
            config.Value(kv.first.c_str()) = kv.second.c_str();
        ASSERT_TRUE(config.Save(Path(name).c_str()));
    }

    void WriteFile(const std::string& name, const std::string& content) const { WriteFileAt(Path(name), content); }
    static void WriteFileAt(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }

    // The sample hook library as SETUPHOOK.DLL; it records every event in
    // samplehook.log beside itself. variant: another build of it (tools/).
    void AddHook(const std::string& variant = "samplehook") const
    {
        ASSERT_TRUE(CopyFileA(testpaths::Binary("tools/" + variant + ".dll").c_str(), Path("SETUPHOOK.DLL").c_str(),
                              FALSE));
    }
    std::vector<std::string> HookLog() const { return Lines(ReadFile(Path("samplehook.log"))); }

    // Starts setup.exe (again) with the words given, logging to logit.log,
    // and with /NOASSERT, so that a failed check goes to assert.log instead
    // of stopping the run with a question.
    bool Start(const std::string& words = std::string())
    {
        std::string command = "\"" + Path("setup.exe") + "\" /NOASSERT /LOGIT";
        if (!words.empty()) command += " " + words;
        process.reset(new uidriver::Process);
        return process->Start(command, folder);
    }
    // Waits for setup.exe to end; its exit code, or -1 when it did not end.
    long WaitForExit(int timeoutMs = 15000)
    {
        DWORD code = 0;
        return process && process->Wait(&code, timeoutMs) ? static_cast<long>(code) : -1;
    }
    // Top-level windows of the running setup.exe with that title (a glob).
    uidriver::WindowQuery Window(const std::string& title) const
    {
        uidriver::WindowQuery query = uidriver::WindowQuery::Title(title);
        query.processId = process ? process->Id() : 0;
        return query;
    }
    std::string AssertLog() const { return ReadFile(Path("assert.log")); }
    std::string TraceLog() const { return ReadFile(Path("logit.log")); }

    std::unique_ptr<uidriver::Process> process;

private:
    std::string folder;
};

} // namespace e2e
