// Reads back a print job from the PDF printer of scripts/services through
// tests/fixtures/print/pdfcheck. Start it before the print, so that it knows
// which PDFs were there already; Finish() then gives this job's PDF only and
// leaves every other file in the printer's output folder alone.
#pragma once
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testpaths.h"

class PRINTCHECK {
public:
    struct RESULT {
        bool ok = false;
        std::string info;    // pdfinfo, or why no PDF was found
        std::string text;    // pdftotext -layout, pages ended by form feeds
        std::string words;   // pdftotext -bbox
    };

    // document: the job's title; text, when given: a word only this job prints,
    // for documents whose title other jobs share. False when the script did not
    // start or did not get ready.
    bool Start(const std::string& document, const std::string& text = "")
    {
        out = testpaths::Binary("tests/print-" + document + "-" + std::to_string(GetTickCount()) + "-" +
                                std::to_string(GetCurrentProcessId()));
        std::string command = "/bin/sh " + Unix(testpaths::Source("tests/fixtures/print/pdfcheck")) + " " +
                              document + " " + Unix(out);
        if (!text.empty())
            command += " " + text;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return false;
        // Wine starts a Linux program without a process of its own: the
        // handles it hands back are not handles, and closing one of them
        // closes whatever this process has under that number.
        if (process.hProcess) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        return WaitForFile("ready", 20000);
    }

    // Waits (bounded) for the job's PDF. The folder of the script's output is
    // removed when the PDF was found and kept for a look otherwise.
    RESULT Finish()
    {
        RESULT result;
        // A Linux process has no usable handle under Wine: its "done" file tells.
        WaitForFile("done", 90000);
        result.ok = Read("done") == "ok\n";
        result.info = Read("info.txt");
        result.text = Read("text.txt");
        result.words = Read("words.html");
        if (result.ok)
            RemoveFolder();
        return result;
    }

private:
    static std::string Unix(std::string path)
    {
        path = path.substr(2);   // drive Z: is the Linux root
        for (char& c : path)
            if (c == '\\')
                c = '/';
        return path;
    }

    bool WaitForFile(const char* name, int milliseconds) const
    {
        std::string path = out + "\\" + name;
        for (int waited = 0; waited < milliseconds; waited += 100) {
            if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
                return true;
            Sleep(100);
        }
        return false;
    }

    std::string Read(const char* name) const
    {
        std::ifstream in(out + "\\" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void RemoveFolder() const
    {
        for (const char* name : {"print.pdf", "info.txt", "text.txt", "words.html", "before", "others", "ready", "done"})
            DeleteFileA((out + "\\" + name).c_str());
        RemoveDirectoryA(out.c_str());
    }

    std::string out;
};
