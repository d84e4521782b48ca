// zipwrite: see zipwrite.h. One data pass per member: the local header goes
// out with zero sizes, the data follows, and the header is patched once the
// sizes and CRC are known (no data descriptor, which older readers mishandle).
#include "zipwrite.h"

#include "payload.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

const size_t kChunk = 256 * 1024;
const uint64_t kLimit = 0xfffffffeULL;   // beyond it the archive would need Zip64

void Put16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

bool IsAscii(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The UTC modification time field: flags (mtime present) and the seconds.
std::string TimeField(int64_t mtime)
{
    std::string field;
    Put16(field, 0x5455);
    Put16(field, 5);
    field += '\x01';
    Put32(field, static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(mtime, 0x7fffffff))));
    return field;
}

int Seek(std::FILE* f, uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET);
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET);
#endif
}

uint64_t Tell(std::FILE* f)
{
#ifdef _WIN32
    return static_cast<uint64_t>(_ftelli64(f));
#else
    return static_cast<uint64_t>(ftello(f));
#endif
}

// Cuts the file at its current position.
bool TruncateHere(std::FILE* f)
{
    if (std::fflush(f) != 0)
        return false;
#ifdef _WIN32
    return _chsize_s(_fileno(f), static_cast<long long>(Tell(f))) == 0;
#else
    return ftruncate(fileno(f), static_cast<off_t>(Tell(f))) == 0;
#endif
}

} // namespace

uint32_t DosTimeOf(int64_t seconds)
{
    if (seconds < 315532800)   // 1980-01-01
        return (1u << 5 | 1u) << 16;
    int64_t days = seconds / 86400, rest = seconds % 86400;
    // Civil date from days since 1970 (proleptic Gregorian).
    int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    if (year > 2107)
        year = 2107;
    uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
    uint32_t time = static_cast<uint32_t>((rest / 3600) << 11 | (rest % 3600 / 60) << 5 | (rest % 60) / 2);
    return date << 16 | time;
}

ZIPWRITER::~ZIPWRITER()
{
    if (out) {
        std::fclose(out);
        std::error_code ec;
        std::filesystem::remove(std::filesystem::u8path(path), ec);
    }
}

bool ZIPWRITER::Fail(const std::string& text)
{
    error = text;
    return false;
}

bool ZIPWRITER::Create(const std::string& file)
{
    path = file;
    out = OpenFile(file, "wb");
    if (!out)
        return Fail("cannot create " + file + ": " + std::strerror(errno));
    inBuffer.resize(kChunk);
    outBuffer.resize(kChunk);
    return true;
}

std::string ZIPWRITER::LocalHeader(const ENTRY& e) const
{
    std::string h;
    Put32(h, 0x04034b50);
    Put16(h, 20);
    Put16(h, e.Flags);
    Put16(h, e.Method);
    Put32(h, e.DosTime);
    Put32(h, e.Crc);
    Put32(h, static_cast<uint32_t>(e.Packed));
    Put32(h, static_cast<uint32_t>(e.Size));
    Put16(h, static_cast<uint32_t>(e.Name.size()));
    Put16(h, 9);
    return h + e.Name + TimeField(e.Mtime);
}

bool ZIPWRITER::WriteData(std::FILE* in, ENTRY& e, bool pack)
{
    z_stream z = {};
    if (pack && deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return Fail("zlib cannot start deflating");
    e.Crc = 0;
    e.Size = e.Packed = 0;
    bool ok = true, end = false;
    while (ok && !end) {
        size_t n = std::fread(inBuffer.data(), 1, kChunk, in);
        if (n < kChunk) {
            if (std::ferror(in))
                ok = Fail("cannot read " + e.Name);
            end = true;
        }
        e.Crc = static_cast<uint32_t>(crc32(e.Crc, inBuffer.data(), static_cast<uInt>(n)));
        e.Size += n;
        if (!pack) {
            ok = ok && std::fwrite(inBuffer.data(), 1, n, out) == n;
            e.Packed += n;
            continue;
        }
        z.next_in = inBuffer.data();
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = outBuffer.data();
            z.avail_out = static_cast<uInt>(kChunk);
            deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
            size_t have = kChunk - z.avail_out;
            ok = ok && std::fwrite(outBuffer.data(), 1, have, out) == have;
            e.Packed += have;
        } while (ok && z.avail_out == 0);
    }
    if (pack)
        deflateEnd(&z);
    if (ok && (e.Size > kLimit || e.Packed > kLimit))
        return Fail(e.Name + " is larger than 4 GB, which needs Zip64");
    return ok || !error.empty() ? ok : Fail("cannot write " + path);
}

bool ZIPWRITER::AddFile(const std::string& name, const std::string& source, int64_t mtime)
{
    ENTRY e;
    e.Name = name;
    e.Flags = IsAscii(name) ? 0 : 0x800;
    e.Method = 8;
    e.DosTime = DosTimeOf(mtime);
    e.Mtime = mtime;
    e.Offset = Tell(out);
    if (e.Offset > kLimit)
        return Fail("the archive is larger than 4 GB, which needs Zip64");
    std::FILE* in = OpenFile(source, "rb");
    if (!in)
        return Fail("cannot open " + source + ": " + std::strerror(errno));
    std::string header = LocalHeader(e);
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size() && WriteData(in, e, true);
    if (ok && e.Packed >= e.Size) {
        // Deflate did not help (small or packed data): store it instead.
        e.Method = 0;
        ok = Seek(out, e.Offset + header.size()) == 0 && Seek(in, 0) == 0 && WriteData(in, e, false);
    }
    std::fclose(in);
    if (!ok)
        return error.empty() ? Fail("cannot write " + path) : false;
    uint64_t next = e.Offset + header.size() + e.Packed;
    header = LocalHeader(e);
    if (Seek(out, e.Offset) != 0 || std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
        Seek(out, next) != 0)
        return Fail("cannot write " + path);
    entries.push_back(e);
    return true;
}

bool ZIPWRITER::Finish()
{
    if (entries.size() >= 0xffff)
        return Fail("more than 65,534 files need Zip64");
    uint64_t start = Tell(out);
    std::string directory;
    for (const ENTRY& e : entries) {
        Put32(directory, 0x02014b50);
        Put16(directory, 20);   // made by: MS-DOS (FAT attributes), version 2.0
        Put16(directory, 20);
        Put16(directory, e.Flags);
        Put16(directory, e.Method);
        Put32(directory, e.DosTime);
        Put32(directory, e.Crc);
        Put32(directory, static_cast<uint32_t>(e.Packed));
        Put32(directory, static_cast<uint32_t>(e.Size));
        Put16(directory, static_cast<uint32_t>(e.Name.size()));
        Put16(directory, 9);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, static_cast<uint32_t>(e.Offset));
        directory += e.Name + TimeField(e.Mtime);
    }
    if (start > kLimit || directory.size() > kLimit)
        return Fail("the archive is larger than 4 GB, which needs Zip64");
    std::string end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<uint32_t>(entries.size()));
    Put16(end, static_cast<uint32_t>(entries.size()));
    Put32(end, static_cast<uint32_t>(directory.size()));
    Put32(end, static_cast<uint32_t>(start));
    Put16(end, 0);
    directory += end;
    bool ok = std::fwrite(directory.data(), 1, directory.size(), out) == directory.size();
    // A last member stored after trying deflate leaves the longer attempt's
    // bytes beyond the end record.
    ok = ok && TruncateHere(out);
    ok = std::fclose(out) == 0 && ok;
    out = nullptr;
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::u8path(path), ec);
        return Fail("cannot write " + path);
    }
    return true;
}
