// Paths of the source and build trees as a test program sees them. The trees
// are Linux paths; under Wine the Linux root is drive Z:.
#pragma once
#include <string>

namespace testpaths {

inline std::string Native(const std::string& unixPath)
{
#ifdef _WIN32
    std::string p = "Z:" + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
#else
    return unixPath;
#endif
}

// A file below the source tree, e.g. Source("tests/fixtures/x.cfg").
inline std::string Source(const std::string& rel) { return Native(std::string(TORVO_SOURCE_DIR) + "/" + rel); }

// A file below the build tree.
inline std::string Binary(const std::string& rel) { return Native(std::string(TORVO_BINARY_DIR) + "/" + rel); }

} // namespace testpaths
