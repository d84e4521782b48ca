// zipwrite: see zipwrite.h. One data pass per member: the local header goes
// out with zero sizes, the data follows, and the header is patched once the
// sizes and CRC are known (no data descriptor, which older readers mishandle).
#include "zipwrite.h"

#include "payload.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Buffer size for reads and deflate output; Pack treats a read shorter than this as the member's
// end.
const size_t kChunk = 256 * 1024;
// ZIP readers take 0xffffffff in a size or offset field as a pointer to Zip64 data, so the largest
// plain value is one below it.
const uint64_t kLimit = 0xfffffffeULL;   // beyond it the archive would need Zip64
// Members up to this size are packed ahead in memory by the helpers; larger
// ones stream from their file. With the window below, memory stays under
// about 2 x helpers x 16 MiB whatever the payload.
const uint64_t kAhead = 16u << 20;

// Little-endian, as every ZIP field is; Put32 writes the low half first.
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

// A name with any byte at or above 0x80 gets general-purpose flag 0x800, which marks the name as
// UTF-8.
bool IsAscii(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The UTC modification time field: flags (mtime present) and the seconds.
std::string TimeField(int64_t mtime)
{
    // Extra field 0x5455 with 5 data bytes: one flag byte and four of time, 9 bytes in all, which
    // matches the extra length 9 in both headers. Times before 1970 become 0, and times past
    // 0x7fffffff are clamped.
    std::string field;
    Put16(field, 0x5455);
    Put16(field, 5);
    field += '\x01';
    Put32(field, static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(mtime, 0x7fffffff))));
    return field;
}

// 64-bit seek and tell, since the archive may pass 2 GB where long has 32 bits.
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
    // Buffered bytes must reach the file before the descriptor is cut at the stream's position.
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
    // Earlier times map to 1980-01-01 00:00, with month 1 at bit 5 and day 1 in the date half.
    if (seconds < 315532800)   // 1980-01-01
        return (1u << 5 | 1u) << 16;
    int64_t days = seconds / 86400, rest = seconds % 86400;
    // Civil date from days since 1970 (proleptic Gregorian).
    int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
    // Trace for 315532800: days 3652, z 723120, era 4, doe 138732, yoe 379, doy 306 and mp 10. So
    // day is 1, month is 1 and year is 379 + 1600 + 1 = 1980.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // The year field holds 1980 to 2107 in seven bits.
    if (year > 2107)
        year = 2107;
    uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
    // DOS time stores seconds halved, so 13:05:07 is stored as 13:05:06.
    uint32_t time = static_cast<uint32_t>((rest / 3600) << 11 | (rest % 3600 / 60) << 5 | (rest % 60) / 2);
    return date << 16 | time;
}

ZIPWRITER::~ZIPWRITER()
{
    // out is still open only when Finish did not complete, so an unfinished archive is closed and
    // deleted.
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
    return true;
}

std::string ZIPWRITER::LocalHeader(const ENTRY& e) const
{
    std::string h;
    Put32(h, 0x04034b50);
    // Version needed 2.0. The first write carries whatever CRC and sizes the new ENTRY holds, and
    // AddFile rewrites the header afterwards. The header's length depends only on the name, so the
    // rewrite covers exactly the same bytes, and Took keeps the truncated sizes below kLimit.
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

// The one pack loop of both paths: read gives up to kChunk bytes (0 at the
// end, -1 on a read error), write takes the member's data. The deflate calls,
// and so the bytes, are the same whether the member streams from its file or
// was read into memory.
ZIPWRITER::PACKRESULT ZIPWRITER::Pack(const std::function<long(unsigned char*, size_t)>& read,
                                      const std::function<bool(const unsigned char*, size_t)>& write, bool pack)
{
    PACKRESULT r;
    std::vector<unsigned char> in(kChunk), out(kChunk);
    z_stream z = {};
    // Negative window bits give raw deflate data with no zlib header or trailer, the form that ZIP
    // members carry.
    if (pack && deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        r.Fault = PACK_ZLIB;
        return r;
    }
    bool end = false;
    while (r.Fault == PACK_OK && !end) {
        // A member whose size is an exact multiple of kChunk needs one more read returning 0,
        // which then sends Z_FINISH with no input. For a 256 KiB file the first read is full and
        // the second ends the member.
        long got = read(in.data(), kChunk);
        // A read error counts as zero bytes; the loop ends after this round and nothing more is
        // written.
        if (got < 0)
            r.Fault = PACK_READ;
        size_t n = got > 0 ? static_cast<size_t>(got) : 0;
        end = n < kChunk;
        // The CRC covers the uncompressed bytes for both methods.
        r.Crc = static_cast<uint32_t>(crc32(r.Crc, in.data(), static_cast<uInt>(n)));
        r.Size += n;
        if (!pack) {
            if (r.Fault == PACK_OK && !write(in.data(), n))
                r.Fault = PACK_WRITE;
            r.Packed += n;
            continue;
        }
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
        // Output that fills the whole buffer may have more behind it, so deflate is called again
        // until it leaves room. With Z_FINISH this also drains the end of the stream.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(kChunk);
            deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
            size_t have = kChunk - z.avail_out;
            if (r.Fault == PACK_OK && !write(out.data(), have))
                r.Fault = PACK_WRITE;
            r.Packed += have;
        } while (r.Fault == PACK_OK && z.avail_out == 0);
    }
    if (pack)
        deflateEnd(&z);
    return r;
}

bool ZIPWRITER::WriteData(std::FILE* in, ENTRY& e, bool pack)
{
    PACKRESULT r = Pack(
        [in](unsigned char* buffer, size_t size) {
            size_t n = std::fread(buffer, 1, size, in);
            // A short read without ferror is the end of the file.
            return n < size && std::ferror(in) ? -1L : static_cast<long>(n);
        },
        [this](const unsigned char* data, size_t size) { return std::fwrite(data, 1, size, out) == size; }, pack);
    return Took(r, e);
}

// The member's CRC and sizes from a pack, or the failure's text.
bool ZIPWRITER::Took(const PACKRESULT& r, ENTRY& e)
{
    // The sizes are copied even on failure. The fault picks the message, and a success still fails
    // when a size would need Zip64.
    e.Crc = r.Crc;
    e.Size = r.Size;
    e.Packed = r.Packed;
    switch (r.Fault) {
    case PACK_ZLIB: return Fail("zlib cannot start deflating");
    case PACK_READ: return Fail("cannot read " + e.Name);
    case PACK_WRITE: return Fail("cannot write " + path);
    default: break;
    }
    if (e.Size > kLimit || e.Packed > kLimit)
        return Fail(e.Name + " is larger than 4 GB, which needs Zip64");
    return true;
}

ZIPWRITER::ENTRY ZIPWRITER::NewEntry(const std::string& name, int64_t mtime) const
{
    ENTRY e;
    e.Name = name;
    e.Flags = IsAscii(name) ? 0 : 0x800;
    e.Method = 8;
    e.DosTime = DosTimeOf(mtime);
    e.Mtime = mtime;
    // The member begins at the archive's current end, where its local header will go.
    e.Offset = Tell(out);
    return e;
}

bool ZIPWRITER::AddFile(const std::string& name, const std::string& source, int64_t mtime)
{
    ENTRY e = NewEntry(name, mtime);
    if (e.Offset > kLimit)
        return Fail("the archive is larger than 4 GB, which needs Zip64");
    std::FILE* in = OpenFile(source, "rb");
    if (!in)
        return Fail("cannot open " + source + ": " + std::strerror(errno));
    std::string header = LocalHeader(e);
    // The header goes out before the data, so the data can stream straight behind it.
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size() && WriteData(in, e, true);
    // Stored data is as long as the input, which here is never longer than the deflate attempt, so
    // writing it over the same place fits. For example, a 100-byte file that deflates to 105 bytes
    // is rewritten as 100 stored bytes with 5 stale bytes after them.
    if (ok && e.Packed >= e.Size) {
        // Deflate did not help (small or packed data): store it instead.
        e.Method = 0;
        ok = Seek(out, e.Offset + header.size()) == 0 && Seek(in, 0) == 0 && WriteData(in, e, false);
    }
    std::fclose(in);
    if (!ok)
        return error.empty() ? Fail("cannot write " + path) : false;
    // Seeking to next after the patch makes the following member overwrite any stale deflate tail.
    uint64_t next = e.Offset + header.size() + e.Packed;
    header = LocalHeader(e);
    if (Seek(out, e.Offset) != 0 || std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
        Seek(out, next) != 0)
        return Fail("cannot write " + path);
    // entries feeds the central directory that Finish writes.
    entries.push_back(e);
    return true;
}

// A member packed ahead: its file read whole, deflated (or stored when that
// is not smaller), all in memory.
struct ZIPWRITER::AHEAD {
    bool Done = false;
    bool Opened = false;
    int OpenError = 0;
    PACKRESULT Result;
    uint16_t Method = 8;
    std::string Data;
};

void ZIPWRITER::PackAhead(const ZIPSOURCE& source, AHEAD& ahead)
{
    std::string bytes;
    std::FILE* in = OpenFile(source.Path, "rb");
    ahead.Opened = in != nullptr;
    if (!in) {
        ahead.OpenError = errno;
        return;
    }
    // The whole file is read into memory; AddFiles sends only members up to kAhead here.
    char buffer[64 * 1024];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, n);
    // A read failure is kept and replayed as -1 from the read callback, so Took reports "cannot
    // read" just as the streaming path does.
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    auto packInto = [&](bool pack) {
        size_t at = 0;
        ahead.Data.clear();
        ahead.Result = Pack(
            [&](unsigned char* buffer, size_t size) {
                if (readFailed)
                    return -1L;
                // at never passes bytes.size(), so at the end n is 0 and Pack sees the end of the
                // member.
                size_t n = std::min(size, bytes.size() - at);
                std::memcpy(buffer, bytes.data() + at, n);
                at += n;
                return static_cast<long>(n);
            },
            [&](const unsigned char* data, size_t size) {
                ahead.Data.append(reinterpret_cast<const char*>(data), size);
                return true;
            },
            pack);
    };
    packInto(true);
    // The same stored fallback as AddFile: the lambda restarts at the first byte and replaces
    // Data.
    if (ahead.Result.Fault == PACK_OK && ahead.Result.Packed >= ahead.Result.Size) {
        ahead.Method = 0;
        packInto(false);
    }
}

// Writes a member packed ahead at the archive's end, in place of AddFile.
bool ZIPWRITER::WriteAhead(const ZIPSOURCE& source, const AHEAD& ahead)
{
    // The offset is taken at writing time, so members land in the order of files, whichever helper
    // finished first.
    ENTRY e = NewEntry(source.Name, source.Mtime);
    if (e.Offset > kLimit)
        return Fail("the archive is larger than 4 GB, which needs Zip64");
    if (!ahead.Opened)
        return Fail("cannot open " + source.Path + ": " + std::strerror(ahead.OpenError));
    e.Method = ahead.Method;
    if (!Took(ahead.Result, e))
        return false;
    std::string header = LocalHeader(e);
    if (std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
        std::fwrite(ahead.Data.data(), 1, ahead.Data.size(), out) != ahead.Data.size())
        return Fail("cannot write " + path);
    entries.push_back(e);
    return true;
}

bool ZIPWRITER::AddFiles(const std::vector<ZIPSOURCE>& files, unsigned helpers)
{
    // With helpers at 0 no member is small, so every member goes through AddFile. A member whose
    // size cannot be read is also sent there.
    std::vector<bool> small(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        uint64_t size = std::filesystem::file_size(std::filesystem::u8path(files[i].Path), ec);
        small[i] = helpers > 0 && !ec && size <= kAhead;
    }
    std::vector<AHEAD> ahead(files.size());
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, written = 0;
    bool stop = false;
    // Helpers may start only members with an index below written + window. For example, with 4
    // helpers the window is 8, so after 3 members are written the helpers go no further than index
    // 10.
    const size_t window = 2 * static_cast<size_t>(helpers);
    // Each helper takes the next small member within the window ahead of the
    // writer, packs it and hands it over.
    auto helper = [&] {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            // Large members are left to the writer thread.
            while (!stop && next < files.size() && !small[next])
                ++next;
            changed.wait(held, [&] { return stop || next >= files.size() || next < written + window; });
            if (stop || next >= files.size())
                return;
            // While this helper waited, another may have moved next onto a large member, so the
            // skip runs again.
            if (!small[next])
                continue;
            size_t mine = next++;
            // The lock is dropped while packing, so other helpers and the writer can go on.
            held.unlock();
            AHEAD packed;
            PackAhead(files[mine], packed);
            held.lock();
            ahead[mine] = std::move(packed);
            ahead[mine].Done = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < helpers; ++i)
        pool.emplace_back(helper);
    bool ok = true;
    // The loop stops at the first failure, and later members are not written.
    for (size_t i = 0; i < files.size() && ok; ++i) {
        if (small[i]) {
            std::unique_lock<std::mutex> held(lock);
            // Member i is always reached: written equals i here, so i < written + window holds for
            // any window of 2 or more.
            changed.wait(held, [&] { return ahead[i].Done; });
            // Moving the data out releases it from ahead before later members are packed.
            AHEAD member = std::move(ahead[i]);
            held.unlock();
            ok = WriteAhead(files[i], member);
        } else {
            ok = AddFile(files[i].Name, files[i].Path, files[i].Mtime);
        }
        std::lock_guard<std::mutex> held(lock);
        // Raising written widens the window and wakes helpers waiting on it.
        written = i + 1;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> held(lock);
        // stop releases helpers that are still waiting. Joining them before returning is needed
        // because they refer to this function's locals.
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : pool)
        t.join();
    return ok;
}

bool ZIPWRITER::Finish()
{
    // The entry counts in the end record are 16-bit, and 0xffff marks Zip64, so at most 65,534
    // members fit.
    if (entries.size() >= 0xffff)
        return Fail("more than 65,534 files need Zip64");
    // The central directory starts where the last member's data ends, over any stale bytes left
    // after it.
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
        // Extra length 9 for the time field; then comment length, disk number, internal and
        // external attributes are all zero, followed by the local header's offset.
        Put16(directory, 9);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, static_cast<uint32_t>(e.Offset));
        directory += e.Name + TimeField(e.Mtime);
    }
    // The directory's offset and size go into 32-bit fields of the end record.
    if (start > kLimit || directory.size() > kLimit)
        return Fail("the archive is larger than 4 GB, which needs Zip64");
    std::string end;
    Put32(end, 0x06054b50);
    // This disk and the directory's disk are both 0. The count appears twice, for this disk and in
    // all, and the comment length is 0.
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
    // Cleared so the destructor does not delete a finished archive.
    out = nullptr;
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::u8path(path), ec);
        return Fail("cannot write " + path);
    }
    return true;
}
