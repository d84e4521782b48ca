// build: a setup folder from a description. The description is setup.cfg's
// own keys plus where the files come from (DescriptionKeys); ";" and "#"
// lines are remarks. The folder is made beside the output folder, checked
// like `check` does (findings name the description's lines), and only then
// put in the output folder's place, so a refused build leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>

#include "findings.h"

struct BUILDOPTIONS {
    std::string Program;          // folder of setup.exe and the language libraries; empty: the description's SetupProgram
    std::string ToolFolder;       // where mksetup itself is: the last resort for Program
    bool FixedTime = false;       // every member gets Time instead of its file's time
    int64_t Time = 0;             // seconds since 1970 UTC
    std::string SignCert, SignKey, SignPassFile, Timestamp;   // signing, when SignCert is given
};

// False when the setup folder was not written; findings say why.
bool BuildSetup(const std::string& description, const std::string& outDir, const BUILDOPTIONS& options,
                FINDINGS& findings);

// setup.cfg's text as the installer's STRINGARRAY::Save writes it, CR LF included.
std::string SetupConfigBytes(const std::string& text);
