// hostfiles: file calls of the native build, where paths are UTF-8 already.
#include "payload.h"

#include <sys/stat.h>

#include <filesystem>

bool FileMtime(const std::string& path, int64_t& mtime)
{
    struct stat info;
    // stat follows symbolic links, so a link reports its target's time, in whole seconds.
    if (stat(path.c_str(), &info) != 0)
        return false;
    mtime = static_cast<int64_t>(info.st_mtime);
    return true;
}

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

std::vector<std::string> Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

std::string ProgramFolder(const char* argv0)
{
    std::error_code ec;
    // /proc/self/exe names the running binary on Linux; elsewhere argv0 is made absolute against
    // the current folder.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        self = std::filesystem::absolute(argv0, ec);
    return self.parent_path().u8string();
}
