// zipwrite: writes the archives setup.fil and custom.fil. Members are
// deflated with zlib (stored when that does not make them smaller), named in
// UTF-8 with the UTF-8 flag when a name is not plain ASCII (the installer's
// ZIP kit then turns it into the system's code page), and carry their time
// as DOS time and as a UTC time field, both from the seconds given, so the
// bytes depend on nothing but the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ZIPWRITER {
public:
    ZIPWRITER() = default;
    ~ZIPWRITER();   // an archive not finished is deleted
    ZIPWRITER(const ZIPWRITER&) = delete;
    ZIPWRITER& operator=(const ZIPWRITER&) = delete;

    bool Create(const std::string& path);
    // name: "/"-separated UTF-8; source: the file whose bytes go in; mtime: seconds since 1970 UTC.
    bool AddFile(const std::string& name, const std::string& source, int64_t mtime);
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
    bool Fail(const std::string& text);
    bool WriteData(std::FILE* in, ENTRY& entry, bool pack);
    std::string LocalHeader(const ENTRY& entry) const;

    std::FILE* out = nullptr;
    std::string path;
    std::vector<ENTRY> entries;
    std::vector<unsigned char> inBuffer, outBuffer;
    std::string error;
};

// DOS date and time (date in the high half) of seconds since 1970 UTC;
// times before 1980 become 1980-01-01.
uint32_t DosTimeOf(int64_t seconds);
