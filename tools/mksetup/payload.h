// payload: the files of a product folder as archive members: names relative
// to the folder, "/"-separated, UTF-8, sorted by their bytes, so the archive
// does not depend on the order in which the file system lists them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PAYLOADFILE {
    std::string Name;     // member name
    std::string Path;     // where the bytes are, for fopen
    int64_t Mtime = 0;    // seconds since 1970 UTC
};

// False when the folder cannot be listed; error says why.
bool ListPayload(const std::string& folder, std::vector<PAYLOADFILE>& files, std::string& error);

// The calls that differ between Windows (win32/hostfiles.cpp) and the native
// build (posix/hostfiles.cpp). Paths are UTF-8 everywhere in this tool.

// The file's modification time in seconds since 1970 UTC; false when it has none.
bool FileMtime(const std::string& path, int64_t& mtime);
// fopen of a UTF-8 path.
std::FILE* OpenFile(const std::string& path, const char* mode);
// The command line's words in UTF-8 (argv as it stands natively).
std::vector<std::string> Arguments(int argc, char** argv);
// The folder of the running program.
std::string ProgramFolder(const char* argv0);
