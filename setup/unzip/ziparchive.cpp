// The ZIP kit, on zlib's inflate and CRC-32. Layout of the records: PKWARE's
// application note (end of central directory, Zip64 locator and end record,
// central and local headers, extra fields 0x0001, 0x000A and 0x5455).
#include "ziparchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>

using zipfs::kNoTime;
using zipfs::kSeparator;

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kLocator64Sig = 0x07064b50;
constexpr size_t kEndLength = 22;
constexpr size_t kLocatorLength = 20;
constexpr size_t kEnd64Length = 56;
constexpr size_t kCentralLength = 46;
constexpr size_t kLocalLength = 30;

// One read of the archive serves many small members; large ones stream through it.
constexpr size_t kWindowSize = 1 << 20;
// A member up to this size is inflated in one call and written in one piece.
constexpr size_t kOutputSize = 1 << 20;
// Deflate gives at most 258 bytes for two bits; a member claiming more than this
// per compressed byte cannot be genuine.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16; }
uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

int64_t DosTimeToUnix(uint32_t dos)
{
    struct tm t = {};
    t.tm_year = static_cast<int>((dos >> 25) & 0x7f) + 80;
    t.tm_mon = static_cast<int>((dos >> 21) & 0xf) - 1;
    t.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
    t.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
    t.tm_min = static_cast<int>((dos >> 5) & 0x3f);
    t.tm_sec = static_cast<int>(dos & 0x1f) * 2;
    t.tm_isdst = -1;   // the DOS stamp is local time
    time_t v = mktime(&t);
    return v == static_cast<time_t>(-1) ? kNoTime : static_cast<int64_t>(v);
}

int64_t FileTimeToUnix(uint64_t ft)
{
    const uint64_t epoch = 116444736000000000ULL;   // 1970-01-01 in 100 ns steps from 1601
    return ft < epoch ? kNoTime : static_cast<int64_t>((ft - epoch) / 10000000ULL);
}

bool IsDeviceName(std::string_view part)
{
    std::string_view base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    std::string upper(base);
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$" || upper == "CLOCK$")
        return true;
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

// The member's place below folder; the name must have passed ZipNameIsSafe.
std::string JoinPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!path.empty() && !IsSeparator(path.back()))
                path += kSeparator;
            path.append(part.data(), part.size());
        }
        start = end + 1;
    }
    return path;
}

std::string FolderOf(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

zipfs::STAMP StampOf(const ZIPMEMBER& m)
{
    zipfs::STAMP s;
    s.mtime = m.Mtime != kNoTime ? m.Mtime : DosTimeToUnix(m.DosTime);
    uint32_t dos = m.External & 0xff;
    uint32_t mode = m.External >> 16;
    bool unixHost = m.Host == 3 || m.Host == 19;
    bool regular = (mode & 0170000) == 0100000 || (mode & 0170000) == 0;
    // A Unix symbolic link becomes a plain file holding the link text: links are
    // never created, so no later member can be written through one.
    if (unixHost && regular && (mode & 0777) != 0) {
        s.unixMode = mode & 0777;
        s.readOnly = (mode & 0200) == 0;
    }
    s.readOnly = s.readOnly || (dos & 1);
    s.hidden = (dos & 2) != 0;
    s.system = (dos & 4) != 0;
    return s;
}

std::string Number(uint64_t v) { return std::to_string(v); }

} // namespace

const char* ZipErrorName(ZIPERROR error)
{
    switch (error) {
    case ZIPERROR_NONE: return "no error";
    case ZIPERROR_OPEN: return "cannot open or read the archive";
    case ZIPERROR_FORMAT: return "damaged archive";
    case ZIPERROR_NOTFOUND: return "no such member";
    case ZIPERROR_UNSAFENAME: return "member name leads outside the folder";
    case ZIPERROR_ENCRYPTED: return "encrypted member";
    case ZIPERROR_METHOD: return "unsupported compression method";
    case ZIPERROR_DATA: return "damaged or truncated data";
    case ZIPERROR_SIZE: return "size does not match";
    case ZIPERROR_CRC: return "CRC-32 does not match";
    case ZIPERROR_WRITE: return "cannot write the file";
    }
    return "unknown error";
}

bool ZipNameIsSafe(std::string_view name)
{
    if (name.empty() || IsSeparator(name[0]))
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == ':')
            return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Windows drops trailing dots and blanks, so "..." or ".. " would climb too.
        if (part.find_first_not_of(". ") == std::string_view::npos || IsDeviceName(part))
            return false;
    }
    return true;
}

struct ZIPARCHIVE::INFLATER {
    z_stream z = {};
    bool ready = false;
    ~INFLATER()
    {
        if (ready)
            inflateEnd(&z);
    }
};

ZIPARCHIVE::ZIPARCHIVE() = default;
ZIPARCHIVE::~ZIPARCHIVE() = default;

ZIPERROR ZIPARCHIVE::Fail(ZIPERROR error, std::string text)
{
    detail = std::move(text);
    return error;
}

ZIPERROR ZIPARCHIVE::Open(const char* path)
{
    members.clear();
    byName.clear();
    totalSize = 0;
    if (path == nullptr || !input.Open(path))
        return Fail(ZIPERROR_OPEN, std::string("cannot open ") + (path ? path : "(null)"));
    ZIPERROR error = ReadDirectory();
    if (error != ZIPERROR_NONE) {
        members.clear();
        return error;
    }
    for (size_t i = 0; i < members.size(); ++i) {
        byName.emplace(members[i].Name, i);   // the first of equal names wins
        totalSize += std::min(members[i].Size, UINT64_MAX - totalSize);
    }
    return ZIPERROR_NONE;
}

ZIPERROR ZIPARCHIVE::ReadDirectory()
{
    const uint64_t size = input.Size();
    if (size < kEndLength)
        return Fail(ZIPERROR_FORMAT, "too short for a ZIP archive");
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(size, 0xffff + kEndLength + kLocatorLength));
    std::vector<uint8_t> end(tail);
    if (input.ReadAt(size - tail, end.data(), tail) != static_cast<long long>(tail))
        return Fail(ZIPERROR_OPEN, "cannot read the end of the archive");

    // The end record is the last one whose comment fits in the file.
    size_t at = tail - kEndLength + 1;
    do {
        --at;
        if (Get32(&end[at]) == kEndSig && at + kEndLength + Get16(&end[at + 20]) <= tail)
            break;
    } while (at > 0);
    if (Get32(&end[at]) != kEndSig)
        return Fail(ZIPERROR_FORMAT, "no end of central directory: not a ZIP archive");
    const uint8_t* e = &end[at];
    uint64_t endOffset = size - tail + at;
    uint64_t count = Get16(e + 10);
    uint64_t cdSize = Get32(e + 12);
    uint64_t cdOffset = Get32(e + 16);
    bool split = Get16(e + 4) != 0 || Get16(e + 6) != 0;
    uint64_t cdEnd = endOffset;
    bool zip64 = false;

    if (at >= kLocatorLength && Get32(e - kLocatorLength) == kLocator64Sig) {
        uint8_t rec[kEnd64Length];
        uint64_t recOffset = Get64(e - kLocatorLength + 8);
        bool found = input.ReadAt(recOffset, rec, sizeof rec) == static_cast<long long>(sizeof rec) &&
                     Get32(rec) == kEnd64Sig;
        if (!found && endOffset >= kLocatorLength + kEnd64Length) {
            // Data prepended to the archive shifts the record from where the locator says.
            recOffset = endOffset - kLocatorLength - kEnd64Length;
            found = input.ReadAt(recOffset, rec, sizeof rec) == static_cast<long long>(sizeof rec) &&
                    Get32(rec) == kEnd64Sig;
        }
        if (!found)
            return Fail(ZIPERROR_FORMAT, "Zip64 end record missing");
        split = Get32(rec + 16) != 0 || Get32(rec + 20) != 0;
        count = Get64(rec + 32);
        cdSize = Get64(rec + 40);
        cdOffset = Get64(rec + 48);
        cdEnd = recOffset;
        zip64 = true;
    }
    if (split)
        return Fail(ZIPERROR_FORMAT, "archives split over several disks are not supported");
    if (cdSize > cdEnd || cdOffset > cdEnd - cdSize)
        return Fail(ZIPERROR_FORMAT, "central directory lies outside the archive");
    const uint64_t cdStart = cdEnd - cdSize;
    // Anything before the first member (a self-extractor stub) moves every offset.
    const uint64_t shift = cdStart - cdOffset;

    std::vector<uint8_t> cd(static_cast<size_t>(cdSize));
    if (cdSize && input.ReadAt(cdStart, cd.data(), cd.size()) != static_cast<long long>(cdSize))
        return Fail(ZIPERROR_OPEN, "cannot read the central directory");
    if (!ParseDirectory(cd.data(), cd.size(), count, static_cast<int64_t>(shift)))
        return ZIPERROR_FORMAT;
    // Writers that do not use Zip64 for more than 65535 members store the count modulo 65536.
    if (zip64 ? members.size() != count : (members.size() & 0xffff) != count)
        return Fail(ZIPERROR_FORMAT, "central directory holds " + Number(members.size()) + " members, the end record says " +
                                         Number(count));
    dataEnd = cdStart;
    return ZIPERROR_NONE;
}

bool ZIPARCHIVE::ParseDirectory(const uint8_t* p, size_t length, uint64_t expected, int64_t shift)
{
    members.reserve(static_cast<size_t>(std::min<uint64_t>(expected, length / kCentralLength)));
    size_t pos = 0;
    while (pos + 4 <= length && Get32(p + pos) == kCentralSig) {
        if (pos + kCentralLength > length) {
            Fail(ZIPERROR_FORMAT, "central directory cut short");
            return false;
        }
        const uint8_t* h = p + pos;
        size_t nameLength = Get16(h + 28), extraLength = Get16(h + 30), commentLength = Get16(h + 32);
        size_t next = pos + kCentralLength + nameLength + extraLength + commentLength;
        if (next > length) {
            Fail(ZIPERROR_FORMAT, "central directory entry " + Number(members.size()) + " runs past its end");
            return false;
        }
        ZIPMEMBER m;
        m.Host = h[5];
        m.Flags = Get16(h + 8);
        m.Method = Get16(h + 10);
        m.DosTime = static_cast<uint32_t>(Get16(h + 14)) << 16 | Get16(h + 12);
        m.Crc = Get32(h + 16);
        m.Packed = Get32(h + 20);
        m.Size = Get32(h + 24);
        m.External = Get32(h + 38);
        m.HeaderOffset = Get32(h + 42);
        m.Name.assign(reinterpret_cast<const char*>(h + kCentralLength), nameLength);
        std::replace(m.Name.begin(), m.Name.end(), '\\', '/');

        // Extra fields: Zip64 sizes and offset, NTFS and Unix modification times.
        bool needSize = m.Size == 0xffffffff, needPacked = m.Packed == 0xffffffff;
        bool needOffset = m.HeaderOffset == 0xffffffff;
        int64_t ntfsTime = kNoTime, unixTime = kNoTime;
        const uint8_t* x = h + kCentralLength + nameLength;
        const uint8_t* xEnd = x + extraLength;
        while (xEnd - x >= 4) {
            uint16_t id = Get16(x), n = Get16(x + 2);
            const uint8_t* d = x + 4;
            if (n > xEnd - d)
                break;
            if (id == 0x0001) {
                const uint8_t* f = d;
                auto take = [&](uint64_t& v, bool need) {
                    if (need && d + n - f >= 8) {
                        v = Get64(f);
                        f += 8;
                        return true;
                    }
                    return !need;
                };
                if (!take(m.Size, needSize) || !take(m.Packed, needPacked) || !take(m.HeaderOffset, needOffset)) {
                    Fail(ZIPERROR_FORMAT, "Zip64 field of \"" + m.Name + "\" is too short");
                    return false;
                }
                needSize = needPacked = needOffset = false;
            } else if (id == 0x000a && n >= 32 && Get16(d + 4) == 1 && Get16(d + 6) >= 24) {
                ntfsTime = FileTimeToUnix(Get64(d + 8));
            } else if (id == 0x5455 && n >= 5 && (d[0] & 1)) {
                unixTime = static_cast<int32_t>(Get32(d + 1));
            }
            x = d + n;
        }
        if (needSize || needPacked || needOffset) {
            Fail(ZIPERROR_FORMAT, "Zip64 field of \"" + m.Name + "\" is missing");
            return false;
        }
        m.Mtime = ntfsTime != kNoTime ? ntfsTime : unixTime;
        m.HeaderOffset += static_cast<uint64_t>(shift);
        members.push_back(std::move(m));
        pos = next;
    }
    return true;
}

long long ZIPARCHIVE::Find(std::string_view name, size_t hint) const
{
    std::string normal;
    if (name.find('\\') != std::string_view::npos) {
        normal.assign(name.data(), name.size());
        std::replace(normal.begin(), normal.end(), '\\', '/');
        name = normal;
    }
    if (hint < members.size() && members[hint].Name == name)
        return static_cast<long long>(hint);
    auto it = byName.find(name);
    return it == byName.end() ? -1 : static_cast<long long>(it->second);
}

// Creates folder and whatever is missing above it. Folders made once are
// remembered: an archive names the same folders over and over.
bool ZIPARCHIVE::MakeFolders(const std::string& folder)
{
    std::string current = folder;
    while (current.size() > 1 && IsSeparator(current.back()))
        current.pop_back();
    std::vector<size_t> missing;   // lengths of the prefixes still to create, deepest first
    while (!current.empty() && !madeFolders.count(current) && !zipfs::MakeDirectory(current)) {
        missing.push_back(current.size());
        size_t cut = current.find_last_of("/\\");
        if (cut == std::string::npos || cut == 0)
            return false;
        while (cut > 1 && IsSeparator(current[cut - 1]))
            --cut;
        current.resize(cut);
    }
    if (!current.empty())
        madeFolders.insert(current);
    for (size_t i = missing.size(); i-- > 0;) {
        std::string level = folder.substr(0, missing[i]);
        if (!zipfs::MakeDirectory(level))
            return false;
        madeFolders.insert(level);
    }
    return true;
}

const uint8_t* ZIPARCHIVE::Fetch(uint64_t offset, size_t want, size_t& got)
{
    want = std::min(want, kWindowSize);
    if (offset >= windowStart && offset - windowStart <= windowLength) {
        size_t at = static_cast<size_t>(offset - windowStart);
        size_t have = windowLength - at;
        if (have >= want || windowStart + windowLength >= input.Size()) {
            got = std::min(have, want);
            return window.data() + at;
        }
    }
    if (window.size() < kWindowSize)
        window.resize(kWindowSize);
    long long n = input.ReadAt(offset, window.data(), kWindowSize);
    if (n < 0) {
        windowLength = 0;
        got = 0;
        return nullptr;
    }
    windowStart = offset;
    windowLength = static_cast<size_t>(n);
    got = std::min(windowLength, want);
    return window.data();
}

ZIPERROR ZIPARCHIVE::CopyStored(const ZIPMEMBER& m, uint64_t dataOffset, zipfs::OUTPUT& out, uint32_t& crc)
{
    uint64_t left = m.Packed;
    uint64_t pos = dataOffset;
    while (left > 0) {
        size_t got = 0;
        const uint8_t* p = Fetch(pos, static_cast<size_t>(std::min<uint64_t>(left, kWindowSize)), got);
        if (p == nullptr || got == 0)
            return Fail(ZIPERROR_DATA, "\"" + m.Name + "\": data cut short");
        crc = static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(got)));
        if (!out.Write(p, got))
            return Fail(ZIPERROR_WRITE, "\"" + m.Name + "\": write failed, error " + Number(out.Error()));
        pos += got;
        left -= got;
    }
    return ZIPERROR_NONE;
}

ZIPERROR ZIPARCHIVE::Inflate(const ZIPMEMBER& m, uint64_t dataOffset, zipfs::OUTPUT& out, uint32_t& crc)
{
    if (!inflater)
        inflater.reset(new INFLATER);
    z_stream& z = inflater->z;
    if (!inflater->ready) {
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return Fail(ZIPERROR_DATA, "inflate cannot start");
        inflater->ready = true;
    } else {
        inflateReset(&z);
    }
    size_t capacity = static_cast<size_t>(std::min<uint64_t>(m.Size + 1, kOutputSize));
    if (output.size() < capacity)
        output.resize(capacity);

    uint64_t leftIn = m.Packed, posIn = dataOffset, produced = 0;
    z.avail_in = 0;
    for (;;) {
        if (z.avail_in == 0 && leftIn > 0) {
            size_t got = 0;
            const uint8_t* p = Fetch(posIn, static_cast<size_t>(std::min<uint64_t>(leftIn, kWindowSize)), got);
            if (p == nullptr || got == 0)
                return Fail(ZIPERROR_DATA, "\"" + m.Name + "\": data cut short");
            z.next_in = const_cast<Bytef*>(p);
            z.avail_in = static_cast<uInt>(got);
            posIn += got;
            leftIn -= got;
        }
        // Room for one byte beyond the declared size, to catch a member that lies
        // about its size, and never more: a bomb stops there.
        uInt room = static_cast<uInt>(std::min<uint64_t>(output.size(), m.Size + 1 - produced));
        z.next_out = output.data();
        z.avail_out = room;
        int rc = inflate(&z, Z_NO_FLUSH);
        size_t n = room - z.avail_out;
        produced += n;
        if (produced > m.Size)
            return Fail(ZIPERROR_SIZE, "\"" + m.Name + "\": more data than the declared " + Number(m.Size) + " bytes");
        if (n > 0) {
            crc = static_cast<uint32_t>(crc32(crc, output.data(), static_cast<uInt>(n)));
            if (!out.Write(output.data(), n))
                return Fail(ZIPERROR_WRITE, "\"" + m.Name + "\": write failed, error " + Number(out.Error()));
        }
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && leftIn == 0)
            return Fail(ZIPERROR_DATA, "\"" + m.Name + "\": compressed data cut short");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return Fail(ZIPERROR_DATA, "\"" + m.Name + "\": " + (z.msg ? z.msg : "inflate error"));
    }
    if (produced != m.Size)
        return Fail(ZIPERROR_SIZE, "\"" + m.Name + "\": " + Number(produced) + " bytes instead of " + Number(m.Size));
    return ZIPERROR_NONE;
}

ZIPERROR ZIPARCHIVE::Extract(size_t index, const std::string& folder)
{
    detail.clear();
    if (index >= members.size())
        return Fail(ZIPERROR_NOTFOUND, "no member " + Number(index));
    const ZIPMEMBER& m = members[index];
    if (!ZipNameIsSafe(m.Name))
        return Fail(ZIPERROR_UNSAFENAME, "\"" + m.Name + "\" would be written outside the folder");
    const std::string path = JoinPath(folder, m.Name);
    if (m.IsDirectory()) {
        if (!MakeFolders(path))
            return Fail(ZIPERROR_WRITE, "cannot create the folder " + path);
        return ZIPERROR_NONE;
    }
    if (m.IsEncrypted())
        return Fail(ZIPERROR_ENCRYPTED, "\"" + m.Name + "\" is encrypted");
    if (m.Method != 0 && m.Method != 8)
        return Fail(ZIPERROR_METHOD, "\"" + m.Name + "\" uses compression method " + Number(m.Method));
    if (m.Method == 0 ? m.Size != m.Packed : m.Size / kMaxDeflateRatio > m.Packed)
        return Fail(ZIPERROR_SIZE, "\"" + m.Name + "\" cannot give " + Number(m.Size) + " bytes from " +
                                       Number(m.Packed));

    size_t got = 0;
    const uint8_t* h = Fetch(m.HeaderOffset, kLocalLength, got);
    if (h == nullptr || got < kLocalLength || Get32(h) != kLocalSig)
        return Fail(ZIPERROR_FORMAT, "\"" + m.Name + "\": no local header at offset " + Number(m.HeaderOffset));
    uint64_t dataOffset = m.HeaderOffset + kLocalLength + Get16(h + 26) + Get16(h + 28);
    if (dataOffset > dataEnd || m.Packed > dataEnd - dataOffset)
        return Fail(ZIPERROR_DATA, "\"" + m.Name + "\": data runs past the end of the archive");

    if (!MakeFolders(FolderOf(path)))
        return Fail(ZIPERROR_WRITE, "cannot create the folder " + FolderOf(path));
    zipfs::OUTPUT out;
    if (!out.Create(path))
        return Fail(ZIPERROR_WRITE, "cannot create " + path + ", error " + Number(out.Error()));
    uint32_t crc = 0;
    ZIPERROR error = m.Method == 0 ? CopyStored(m, dataOffset, out, crc) : Inflate(m, dataOffset, out, crc);
    if (error != ZIPERROR_NONE)
        return error;   // out's destructor removes the partial file
    if (crc != m.Crc)
        return Fail(ZIPERROR_CRC, "\"" + m.Name + "\": CRC-32 is " + Number(crc) + ", the archive says " + Number(m.Crc));
    if (!out.Commit(StampOf(m)))
        return Fail(ZIPERROR_WRITE, "cannot replace " + path + ", error " + Number(out.Error()));
    return ZIPERROR_NONE;
}
