// The ZIP kit over any archive bytes: listed, looked up and extracted member by
// member into a folder of a private sandbox, directly and through UNZIPPER as
// the installer drives it. Whatever the archive says, nothing may appear in
// the sandbox outside that folder, and nothing may stay in the folder that is
// not a member extracted without error (no half-written temporary files).
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "fuzzsupport.h"
#include "unzipper.h"
#include "ziparchive.h"

using fuzzsupport::Check;
using fuzzsupport::Fail;

namespace {

// sandbox/archive.zip and sandbox/a/b/out, the destination: a member climbing
// out of "out" lands in the sandbox, where the walk below sees it.
struct SANDBOX {
    std::string root, archive, deep, out;
    SANDBOX()
    {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/torvo-zipfuzz-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            Fail("cannot make the sandbox");
        root = pattern;
        archive = root + "/archive.zip";
        deep = root + "/a/b";
        out = deep + "/out";
        mkdir((root + "/a").c_str(), 0700);
        mkdir(deep.c_str(), 0700);
    }
};

SANDBOX& Sandbox()
{
    static SANDBOX* sandbox = new SANDBOX;
    return *sandbox;
}

std::set<std::string>* Extracted;   // relative paths, for the walk below
bool Outside;

int Visit(const char* path, const struct stat* info, int type, struct FTW*)
{
    const SANDBOX& s = Sandbox();
    std::string p(path);
    if (p == s.root || p == s.archive || p == s.root + "/a" || p == s.deep || p == s.out)
        return 0;
    if (p.compare(0, s.out.size() + 1, s.out + "/") != 0) {
        fprintf(stderr, "written outside the destination: %s\n", path);
        Outside = true;
        return 0;
    }
    if (type == FTW_F && !Extracted->count(p.substr(s.out.size() + 1))) {
        fprintf(stderr, "a file no member gave: %s (%lld bytes)\n", path, static_cast<long long>(info->st_size));
        Outside = true;
    }
    return 0;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    if (std::string(path) != Sandbox().out)
        chmod(path, 0700), remove(path);
    return 0;
}

void CheckAndEmpty(std::set<std::string>& extracted)
{
    Extracted = &extracted;
    Outside = false;
    nftw(Sandbox().root.c_str(), Visit, 16, FTW_PHYS);
    Check(!Outside, "the kit wrote outside its destination or left a stray file");
    nftw(Sandbox().out.c_str(), RemoveOne, 16, FTW_PHYS | FTW_DEPTH);
    // Anything above "out" was reported already; clear it for the next run.
    nftw((Sandbox().root + "/a").c_str(), RemoveOne, 16, FTW_PHYS | FTW_DEPTH);
    mkdir((Sandbox().root + "/a").c_str(), 0700);
    mkdir(Sandbox().deep.c_str(), 0700);
}

bool WriteArchive(const uint8_t* data, size_t size)
{
    FILE* f = fopen(Sandbox().archive.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

// Bounds on what one input may make the kit write: an archive of a few KiB
// can declare any sizes and repeat one member's data many times.
const uint64_t kMaxMemberSize = 1 << 20;
const size_t kMaxMembers = 64;

void ThroughTheKit(std::set<std::string>& extracted)
{
    ZIPARCHIVE zip;
    if (zip.Open(Sandbox().archive.c_str()) != ZIPERROR_NONE) {
        Check(zip.Count() == 0, "a failed Open left members");
        return;
    }
    uint64_t total = 0;
    for (size_t i = 0; i < zip.Count(); i++)
        total += zip.Member(i).Size;
    Check(total == zip.TotalSize(), "TotalSize is the sum of the sizes");
    for (size_t i = 0; i < zip.Count() && i < kMaxMembers; i++) {
        const ZIPMEMBER& m = zip.Member(i);
        long long found = zip.Find(m.Name, i);
        Check(found >= 0 && static_cast<size_t>(found) <= i && zip.Member(static_cast<size_t>(found)).Name == m.Name,
              "Find misses a listed member");
        if (m.Size > kMaxMemberSize)
            continue;
        ZIPERROR error = zip.Extract(i, Sandbox().out);
        if (error == ZIPERROR_NONE) {
            Check(ZipNameIsSafe(m.Name), "an unsafe name was extracted");
            if (!m.IsDirectory())
                extracted.insert(m.Name);
        }
    }
}

// The installer's way: listing by First/Next, extraction by name.
void ThroughUnzipper(std::set<std::string>& extracted)
{
    UNZIPPER unzipper(Sandbox().archive.c_str(), "readme.txt;the readme", "bin/app.exe");
    STRING name;
    int n = 0;
    for (uint64_t size = unzipper.First(name); name.Length() > 0 && n < static_cast<int>(kMaxMembers);
         size = unzipper.Next(name), n++) {
        if (size > kMaxMemberSize)
            continue;
        // The name goes in as a C text, so a NUL in it asks for a shorter name.
        if (unzipper.Extract(name, Sandbox().out.c_str()) == 1)
            extracted.insert(std::string(static_cast<const char*>(name)));
    }
    Check(n <= unzipper.Count() || !unzipper.IsListed(), "listed more members than the archive has");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Init();
    fuzzsupport::BoundAssertLog();
    if (!WriteArchive(data, size))
        Fail("cannot write the archive");
    std::set<std::string> extracted;
    ThroughTheKit(extracted);
    CheckAndEmpty(extracted);
    extracted.clear();
    ThroughUnzipper(extracted);
    CheckAndEmpty(extracted);
    return 0;
}
