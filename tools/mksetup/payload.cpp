// payload: see payload.h.
#include "payload.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool ListPayload(const std::string& folder, std::vector<PAYLOADFILE>& files, std::string& error)
{
    files.clear();
    std::error_code ec;
    const fs::path root = fs::u8path(folder);
    // files is cleared first. On a failure later in the walk it holds the entries listed so far.
    if (!fs::is_directory(root, ec)) {
        error = folder + " is not a folder";
        return false;
    }
    // directory_options::none does not descend into symbolic links to folders. An iteration error
    // ends the loop and is reported after it.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        PAYLOADFILE file;
        file.Name = it->path().lexically_relative(root).generic_u8string();
        file.Path = it->path().u8string();
        if (!FileMtime(file.Path, file.Mtime)) {
            error = "cannot read the time of " + file.Path;
            return false;
        }
        files.push_back(file);
    }
    if (ec) {
        error = "cannot list " + folder + ": " + ec.message();
        return false;
    }
    // Byte order of the "/"-separated UTF-8 names, since std::string compares its chars as
    // unsigned.
    std::sort(files.begin(), files.end(), [](const PAYLOADFILE& a, const PAYLOADFILE& b) { return a.Name < b.Name; });
    return true;
}
