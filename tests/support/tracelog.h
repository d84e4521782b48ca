// The program's trace log in a temporary file, for the life of the object:
// /LOGIT to the file and the given /LOG mask on; Text() closes the log and
// reads it back. The file goes when the object does.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "torvo.h"

class TRACELOG {
public:
    // Default mask: detail 15 with the device layer and the TCP/IP hex trace.
    explicit TRACELOG(const char* fileName, const char* mask = "783")
        : path_((std::filesystem::temp_directory_path() / fileName).string())
    {
        LogOption(("/LOGIT:" + path_).c_str());
        LogOption((std::string("/LOG:") + mask).c_str());
    }
    ~TRACELOG()
    {
        LogOption("/LOGITCLOSE");
        std::remove(path_.c_str());
    }
    TRACELOG(const TRACELOG&) = delete;
    TRACELOG& operator=(const TRACELOG&) = delete;

    std::string Text()
    {
        LogOption("/LOGITCLOSE");
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string path_;
};
