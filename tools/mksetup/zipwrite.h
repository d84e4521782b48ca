// zipwrite: writes the archives setup.fil and custom.fil. Members are
// deflated with zlib (stored when that does not make them smaller), named in
// UTF-8 with the UTF-8 flag when a name is not plain ASCII (the installer's
// ZIP kit then turns it into the system's code page), and carry their time
// as DOS time and as a UTC time field, both from the seconds given, so the
// bytes depend on nothing but the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// One member to add: "/"-separated UTF-8 name, the file whose bytes go in,
// its time in seconds since 1970 UTC.
struct ZIPSOURCE {
    std::string Name;
    std::string Path;
    int64_t Mtime = 0;
};

class ZIPWRITER {
public:
    ZIPWRITER() = default;
    ~ZIPWRITER();   // an archive not finished is deleted
    ZIPWRITER(const ZIPWRITER&) = delete;
    ZIPWRITER& operator=(const ZIPWRITER&) = delete;

    bool Create(const std::string& path);
    // name: "/"-separated UTF-8; source: the file whose bytes go in; mtime: seconds since 1970 UTC.
    bool AddFile(const std::string& name, const std::string& source, int64_t mtime);
    // The members in order, as AddFile one by one would write them, byte for
    // byte. Members up to 16 MiB are read and deflated ahead, in memory, by
    // that many helper threads (0: none); larger ones stream through AddFile.
    bool AddFiles(const std::vector<ZIPSOURCE>& files, unsigned helpers);
    bool Finish();
    // What failed, for the user.
    const std::string& Error() const { return error; }

private:
    struct ENTRY {
        std::string Name;
        uint32_t Crc = 0;
        uint64_t Packed = 0, Size = 0, Offset = 0;
        uint16_t Method = 0, Flags = 0;
        uint32_t DosTime = 0;
        int64_t Mtime = 0;
    };
    enum PACKFAULT { PACK_OK, PACK_ZLIB, PACK_READ, PACK_WRITE };
    struct PACKRESULT {
        PACKFAULT Fault = PACK_OK;
        uint32_t Crc = 0;
        uint64_t Size = 0, Packed = 0;
    };
    struct AHEAD;
    static PACKRESULT Pack(const std::function<long(unsigned char*, size_t)>& read,
                           const std::function<bool(const unsigned char*, size_t)>& write, bool pack);
    static void PackAhead(const ZIPSOURCE& source, AHEAD& ahead);
    bool Fail(const std::string& text);
    bool Took(const PACKRESULT& result, ENTRY& entry);
    bool WriteData(std::FILE* in, ENTRY& entry, bool pack);
    ENTRY NewEntry(const std::string& name, int64_t mtime) const;
    bool WriteAhead(const ZIPSOURCE& source, const AHEAD& ahead);
    std::string LocalHeader(const ENTRY& entry) const;

    std::FILE* out = nullptr;
    std::string path;
    std::vector<ENTRY> entries;
    std::string error;
};

// DOS date and time (date in the high half) of seconds since 1970 UTC;
// times before 1980 become 1980-01-01.
uint32_t DosTimeOf(int64_t seconds);
