// The ZIP kit, on zlib's inflate and CRC-32. Layout of the records: PKWARE's
// application note (end of central directory, Zip64 locator and end record,
// central and local headers, extra fields 0x0001, 0x000A and 0x5455).
#include "ziparchive.h"

#include "osys.h"
#include "osysfile.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>
#include <unordered_map>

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
// Larger members are inflated in chunks of this size, each checked and written
// on a second thread while the next one is inflated.
constexpr size_t kChunkSize = 256 << 10;
// Slots of members extracted ahead, per thread that fills them: enough that a
// helper always finds one waiting, few enough that the files made ahead of
// their turn stay a handful.
constexpr size_t kSlotsPerThread = 16;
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
std::string MemberPath(const std::string& folder, std::string_view name)
{
    return std::string(OSYS::JoinPath(folder.c_str(), std::string(name).c_str(), kSeparator));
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
    case ZIPERROR_NAME: return "name not possible on this system";
    case ZIPERROR_OVERLAP: return "members overlap (an archive built to expand without limit)";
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
    bool named = false;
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
        named = true;
    }
    // Nothing but "." parts is the folder itself: a file of that name would be
    // written beside the folder, into its parent.
    return named;
}

std::string ZipResolvedName(std::string_view name)
{
    std::string resolved;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(start, end - start);
        start = end + 1;
        while (!part.empty() && (part.back() == '.' || part.back() == ' '))
            part.remove_suffix(1);
        if (part.empty())
            continue;
        if (!resolved.empty())
            resolved += '/';
        for (char c : part)
            resolved += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return resolved;
}

// A read window over the archive: members are usually taken in archive order,
// so one read serves many small members. One per thread.
struct ZIPARCHIVE::READER {
    explicit READER(zipfs::INPUT& archive) : input(archive) {}

    // At least min(want, window size) bytes at offset, fewer only at the end of
    // the archive; null when the archive cannot be read.
    const uint8_t* Fetch(uint64_t offset, size_t want, size_t& got)
    {
        want = std::min(want, kWindowSize);
        if (offset >= start && offset - start <= length) {
            size_t at = static_cast<size_t>(offset - start);
            size_t have = length - at;
            if (have >= want || start + length >= input.Size()) {
                got = std::min(have, want);
                return window.data() + at;
            }
        }
        if (window.size() < kWindowSize)
            window.resize(kWindowSize);
        long long n = input.ReadAt(offset, window.data(), kWindowSize);
        if (n < 0) {
            length = 0;
            got = 0;
            return nullptr;
        }
        start = offset;
        length = static_cast<size_t>(n);
        got = std::min(length, want);
        return window.data();
    }

    zipfs::INPUT& input;
    std::vector<uint8_t> window;
    uint64_t start = 0;
    size_t length = 0;
};

struct ZIPARCHIVE::DECODER {
    z_stream z = {};
    bool ready = false;

    ~DECODER()
    {
        if (ready)
            inflateEnd(&z);
    }
    bool Reset()
    {
        if (ready)
            return inflateReset(&z) == Z_OK;
        ready = inflateInit2(&z, -MAX_WBITS) == Z_OK;
        return ready;
    }
};

// A second thread that runs one job at a time; the caller waits for a job
// before it touches what the job uses.
struct ZIPARCHIVE::HELPER {
    EVENTSEM work{false};
    EVENTSEM done{true};
    OSYS::THREADHANDLE thread = nullptr;
    std::function<void()> job;
    bool quit = false;

    HELPER() { thread = OSYS::CreateThread(Main, this); }
    ~HELPER()
    {
        if (thread == nullptr)
            return;
        Wait();
        quit = true;
        work.Set();
        OSYS::WaitThread(thread, OSYS::WAITFOREVER);
    }

    static unsigned long Main(void* self)
    {
        HELPER& h = *static_cast<HELPER*>(self);
        for (;;) {
            h.work.Wait(OSYS::WAITFOREVER);
            h.work.Reset();
            if (h.quit)
                return 0;
            h.job();
            h.done.Set();
        }
    }

    void Start(std::function<void()> next)
    {
        Wait();
        done.Reset();
        job = std::move(next);
        work.Set();
    }

    void Wait() { done.Wait(OSYS::WAITFOREVER); }
};

namespace {

std::string Quoted(const ZIPMEMBER& m) { return "\"" + m.Name + "\""; }

uint32_t Crc32(uint32_t crc, const uint8_t* p, uint64_t n)
{
    while (n > 0) {
        uInt piece = static_cast<uInt>(std::min<uint64_t>(n, 1u << 30));
        crc = static_cast<uint32_t>(crc32(crc, p, piece));
        p += piece;
        n -= piece;
    }
    return crc;
}

} // namespace

// Where one member's bytes go, whichever road brings them (the stored copy,
// inflate on this thread, the writer thread, a helper): the declared size as
// a bound, the running CRC-32, the file, and the first failure with its text.
// Count belongs to the thread that makes the bytes, Store to the one that
// writes them; one that hands Store to another thread waits for it before it
// counts again or finishes.
struct ZIPARCHIVE::SINK {
    const ZIPMEMBER* m = nullptr;
    std::string path;
    zipfs::OUTPUT out;
    uint64_t counted = 0;
    uint32_t crc = 0;
    ZIPERROR error = ZIPERROR_NONE;
    std::string detail;
    CRITSECT failing;   // a writer and its producer may fail at the same moment

    // Makes the member's file (its folder must exist); false with the error kept.
    bool Open(const ZIPMEMBER& member, const std::string& target, zipfs::CHANGES* changes)
    {
        m = &member;
        path = target;
        counted = 0;
        crc = 0;
        error = ZIPERROR_NONE;
        detail.clear();
        if (out.Create(path, StampOf(member), changes))
            return true;
        return Fail(ZIPERROR_WRITE, "cannot create " + path + ", error " + Number(out.Error()));
    }

    // Keeps the first failure only: what went wrong first explains the rest.
    bool Fail(ZIPERROR code, std::string text)
    {
        failing.Enter();
        if (error == ZIPERROR_NONE) {
            error = code;
            detail = std::move(text);
        }
        failing.Leave();
        return false;
    }
    bool Failed() const { return error != ZIPERROR_NONE; }

    // Room for the next piece: never more than one byte beyond the declared
    // size, so a member that lies about its size is caught there and a bomb
    // stops there.
    size_t Room(size_t capacity) const
    {
        return static_cast<size_t>(std::min<uint64_t>({capacity, m->Size + 1 - counted, 1u << 30}));
    }
    bool Count(size_t n)
    {
        counted += n;
        if (counted <= m->Size)
            return true;
        return Fail(ZIPERROR_SIZE, Quoted(*m) + ": more data than the declared " + Number(m->Size) + " bytes");
    }
    bool Store(const uint8_t* p, size_t n)
    {
        crc = Crc32(crc, p, n);
        if (out.Write(p, n))
            return true;
        return Fail(ZIPERROR_WRITE, Quoted(*m) + ": write failed, error " + Number(out.Error()));
    }
    bool Put(const uint8_t* p, size_t n) { return Count(n) && Store(p, n); }

    // After the last byte: size and CRC-32 against the directory, then the
    // file under its name. A failed file is deleted.
    ZIPERROR Finish()
    {
        if (!Failed() && counted != m->Size)
            Fail(ZIPERROR_SIZE, Quoted(*m) + ": " + Number(counted) + " bytes instead of " + Number(m->Size));
        if (!Failed() && crc != m->Crc)
            Fail(ZIPERROR_CRC, Quoted(*m) + ": CRC-32 is " + Number(crc) + ", the archive says " + Number(m->Crc));
        if (!Failed() && !out.Commit())
            Fail(ZIPERROR_WRITE, "cannot replace " + path + ", error " + Number(out.Error()));
        if (Failed())
            out.Discard();
        return error;
    }
};

// Members extracted ahead of their turn. The calling thread makes each one's
// folders and file in archive order (the watcher hears of them in that order)
// and leaves it in a slot; whichever thread is free first, a helper or the
// caller while it waits for a member a helper has, takes the oldest waiting
// slot and fills the file. A new file is finished there too (size and CRC-32
// checked, time and attributes set, closed); one that replaces a file is put
// in place at its turn on the calling thread, which alone moves old files
// aside. The caller's turn for a member takes the result from its slot, or
// deletes the file when the caller passed the member over.
struct ZIPARCHIVE::SLOT {
    enum STATE { FREE, WAITING, TAKEN, DONE };
    std::atomic<int> state{FREE};
    size_t index = 0;
    std::string folder;
    SINK sink;
    bool finished = false;   // Finish ran where the file was filled (a new file)
};

// A helper thread with its own read window, inflate state and buffer: memory
// grows with the helpers, never with a member.
struct ZIPARCHIVE::WORKER {
    explicit WORKER(zipfs::INPUT& archive) : reader(archive) {}
    READER reader;
    DECODER decoder;
    std::vector<uint8_t> chunk = std::vector<uint8_t>(kOutputSize);
    OSYS::THREADHANDLE thread = nullptr;
    POOL* pool = nullptr;
};

// The slots, a ring the calling thread fills at the back and empties at the
// front, and the helpers that take from it. Only the calling thread moves
// head and tail; a slot changes hands through its state alone. The events are
// set only when somebody sleeps on them: under Wine each one is a call to the
// server.
struct ZIPARCHIVE::POOL {
    POOL(size_t count, uint64_t end) : slots(new SLOT[count]), capacity(count), dataEnd(end) {}
    ~POOL();

    SLOT& At(size_t position) { return slots[position % capacity]; }
    size_t Used() const { return tail.load() - head.load(); }

    // The oldest waiting slot, taken for the thread that asks; null when none waits.
    SLOT* Claim()
    {
        for (size_t k = head.load(), end = tail.load(); k < end; ++k) {
            int waiting = SLOT::WAITING;
            if (At(k).state.compare_exchange_strong(waiting, SLOT::TAKEN))
                return &At(k);
        }
        return nullptr;
    }
    void Done(SLOT& s)
    {
        s.state.store(SLOT::DONE);
        if (callerWaits.load())
            progress.Set();
    }
    static unsigned long Main(void* self);

    std::unique_ptr<SLOT[]> slots;
    const size_t capacity;
    const uint64_t dataEnd;
    std::atomic<size_t> head{0};
    std::atomic<size_t> tail{0};
    std::vector<std::unique_ptr<WORKER>> workers;
    EVENTSEM work{false};       // a slot waits, or quit
    EVENTSEM progress{false};   // a helper finished a slot
    std::atomic<int> idle{0};   // helpers asleep on work
    std::atomic<bool> callerWaits{false};
    std::atomic<bool> quit{false};
};

namespace {

// Where the member's data begins, behind its local header.
ZIPERROR LocateData(ZIPARCHIVE::READER& reader, const ZIPMEMBER& m, uint64_t dataEnd, uint64_t& offset,
                    std::string& detail)
{
    size_t got = 0;
    const uint8_t* h = reader.Fetch(m.HeaderOffset, kLocalLength, got);
    if (h == nullptr || got < kLocalLength || Get32(h) != kLocalSig) {
        detail = Quoted(m) + ": no local header at offset " + Number(m.HeaderOffset);
        return ZIPERROR_FORMAT;
    }
    offset = m.HeaderOffset + kLocalLength + Get16(h + 26) + Get16(h + 28);
    if (offset > dataEnd || m.Packed > dataEnd - offset) {
        detail = Quoted(m) + ": data runs past the end of the archive";
        return ZIPERROR_DATA;
    }
    return ZIPERROR_NONE;
}

// The next piece of the member's data at offset, at most left bytes; null with
// the sink's error when the archive ends or cannot be read.
const uint8_t* NextInput(ZIPARCHIVE::READER& reader, ZIPARCHIVE::SINK& sink, uint64_t& offset, uint64_t& left,
                         size_t& got)
{
    const uint8_t* p = reader.Fetch(offset, static_cast<size_t>(std::min<uint64_t>(left, kWindowSize)), got);
    if (p == nullptr || got == 0) {
        sink.Fail(ZIPERROR_DATA, Quoted(*sink.m) + ": data cut short");
        return nullptr;
    }
    offset += got;
    left -= got;
    return p;
}

// A stored member: its data goes to the sink as it is.
void CopyStored(ZIPARCHIVE::READER& reader, ZIPARCHIVE::SINK& sink, uint64_t offset)
{
    for (uint64_t left = sink.m->Packed; left > 0;) {
        size_t got = 0;
        const uint8_t* p = NextInput(reader, sink, offset, left, got);
        if (p == nullptr || !sink.Put(p, got))
            return;
    }
}

// Inflates the member's data into buffer (room for capacity bytes) and hands
// each piece to deliver, which may move buffer to where the next piece goes.
// The sink bounds the pieces and receives every failure.
template <class DELIVER>
void InflateData(ZIPARCHIVE::READER& reader, z_stream& z, ZIPARCHIVE::SINK& sink, uint64_t offset,
                 uint8_t* buffer, size_t capacity, DELIVER deliver)
{
    uint64_t leftIn = sink.m->Packed;
    z.avail_in = 0;
    for (;;) {
        if (z.avail_in == 0 && leftIn > 0) {
            size_t got = 0;
            const uint8_t* p = NextInput(reader, sink, offset, leftIn, got);
            if (p == nullptr)
                return;
            z.next_in = const_cast<Bytef*>(p);
            z.avail_in = static_cast<uInt>(got);
        }
        uInt room = static_cast<uInt>(sink.Room(capacity));
        z.next_out = buffer;
        z.avail_out = room;
        int rc = inflate(&z, Z_NO_FLUSH);
        size_t n = room - z.avail_out;
        if (n > 0 && !deliver(buffer, n))
            return;
        if (rc == Z_STREAM_END)
            return;
        if ((rc == Z_BUF_ERROR && z.avail_in == 0 && leftIn == 0) || (rc != Z_OK && rc != Z_BUF_ERROR)) {
            const char* why = rc == Z_BUF_ERROR ? "compressed data cut short" : z.msg ? z.msg : "inflate error";
            sink.Fail(ZIPERROR_DATA, Quoted(*sink.m) + ": " + why);
            return;
        }
    }
}

// A member inflated on this thread, each piece checked and written before the next.
void InflateHere(ZIPARCHIVE::READER& reader, z_stream& z, ZIPARCHIVE::SINK& sink, uint64_t offset,
                 uint8_t* buffer, size_t capacity)
{
    InflateData(reader, z, sink, offset, buffer, capacity, [&sink](uint8_t*& piece, size_t n) {
        return sink.Put(piece, n);
    });
}

// After a slot's file is filled: a new file is finished at once, on the
// thread that filled it; a replacing one waits for its turn.
void Settle(ZIPARCHIVE::SLOT& s)
{
    s.finished = s.sink.out.IsNew();
    if (s.finished)
        s.sink.Finish();
}

// A member's data at offset into its sink: a stored member copied from
// reader, a deflated one handed to inflate(offset).
template <class INFLATE>
void FillAt(ZIPARCHIVE::READER& reader, ZIPARCHIVE::SINK& sink, uint64_t offset, INFLATE inflate)
{
    if (sink.m->Method == 0)
        CopyStored(reader, sink, offset);
    else
        inflate(offset);
}

// The same, the data found behind the member's local header first.
template <class INFLATE>
void FillFrom(ZIPARCHIVE::READER& reader, ZIPARCHIVE::SINK& sink, uint64_t dataEnd, INFLATE inflate)
{
    uint64_t offset = 0;
    std::string text;
    ZIPERROR error = LocateData(reader, *sink.m, dataEnd, offset, text);
    if (error != ZIPERROR_NONE)
        sink.Fail(error, text);
    else
        FillAt(reader, sink, offset, inflate);
}

// A helper's part of a slot: the member's data into its file.
void FillOnHelper(ZIPARCHIVE::WORKER& w, ZIPARCHIVE::SLOT& s, uint64_t dataEnd)
{
    ZIPARCHIVE::SINK& sink = s.sink;
    FillFrom(w.reader, sink, dataEnd, [&](uint64_t offset) {
        if (!w.decoder.Reset())
            sink.Fail(ZIPERROR_DATA, "inflate cannot start");
        else
            InflateHere(w.reader, w.decoder.z, sink, offset, w.chunk.data(), w.chunk.size());
    });
    Settle(s);
}

} // namespace

unsigned long ZIPARCHIVE::POOL::Main(void* self)
{
    WORKER& w = *static_cast<WORKER*>(self);
    POOL& pool = *w.pool;
    while (!pool.quit.load()) {
        SLOT* s = pool.Claim();
        if (s == nullptr) {
            // Asleep only after a last look: a slot put in meanwhile is seen
            // here, one put in later finds this helper idle and wakes it.
            pool.work.Reset();
            ++pool.idle;
            if (!pool.quit.load() && (s = pool.Claim()) == nullptr)
                pool.work.Wait(OSYS::WAITFOREVER);
            --pool.idle;
            if (s == nullptr)
                continue;
        }
        FillOnHelper(w, *s, pool.dataEnd);
        pool.Done(*s);
    }
    return 0;
}

// The helpers finish what they hold and stop; files of members whose turn
// never came go.
ZIPARCHIVE::POOL::~POOL()
{
    quit.store(true);
    work.Set();
    for (std::unique_ptr<WORKER>& w : workers)
        OSYS::WaitThread(w->thread, OSYS::WAITFOREVER);
    for (size_t k = head.load(); k < tail.load(); ++k) {
        SLOT& s = At(k);
        if (s.state.load() == SLOT::DONE && s.finished && !s.sink.Failed())
            zipfs::RemoveFile(s.sink.path);
        s.sink.out.Discard();
    }
}

namespace {

// The shape of UTF-8: each lead byte followed by its continuation bytes.
// (Overlong forms and the like are left to the conversion, which refuses them.)
bool IsUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 0 : c >= 0xc2 && c <= 0xdf ? 1 : (c & 0xf0) == 0xe0 ? 2 : c >= 0xf0 && c <= 0xf4 ? 3 : 4;
        if (n == 4 || n >= s.size() - i)
            return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

// The member's name in the system's code page. A name is UTF-8 when flagged
// (bit 11) or given by a Unicode path field; otherwise the ZIP format says
// OEM. One exception: Info-ZIP zip on Unix stores the file system's bytes
// unflagged, and a name from a Unix host that reads as UTF-8 is UTF-8 (OEM
// text that happens to be valid UTF-8 is all but unheard of). Plain ASCII
// names are the same in every encoding.
void SetName(ZIPMEMBER& m, const std::string& stored, const std::string& unicodeName)
{
    const std::string& bytes = unicodeName.empty() ? stored : unicodeName;
    bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    bool utf8 = (m.Flags & 0x800) != 0 || !unicodeName.empty() || ((m.Host == 3 || m.Host == 19) && IsUtf8(bytes));
    if (ascii)
        m.Name = bytes;
    else
        m.NameLost = !zipfs::NameToSystem(bytes, utf8, m.Name);
    std::replace(m.Name.begin(), m.Name.end(), '\\', '/');
}

} // namespace

ZIPARCHIVE::ZIPARCHIVE() = default;
ZIPARCHIVE::~ZIPARCHIVE() = default;

ZIPERROR ZIPARCHIVE::Fail(ZIPERROR error, std::string text)
{
    detail = std::move(text);
    return error;
}

ZIPERROR ZIPARCHIVE::Open(const char* path)
{
    pool.reset();
    aheadFrom = 0;
    lastIndex = SIZE_MAX;
    reader.reset();
    members.clear();
    byName.clear();
    atTurn.clear();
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
    PlanAhead();
    return ZIPERROR_NONE;
}

// Which members may be extracted ahead: stored and deflated files that pass
// the checks of their turn. Not a name the archive holds twice (compared as
// Windows does): those are written in archive order on the calling thread,
// so the later one wins as it would in sequence. Nor a file whose name is
// also a folder of the archive, or whose folders include a file's name: a
// folder made ahead would turn away the file of an earlier member, a file
// made ahead the folder of an earlier one.
void ZIPARCHIVE::PlanAhead()
{
    std::unordered_map<std::string, unsigned> uses;
    std::unordered_set<std::string> files, folders;
    std::vector<std::string> resolved(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const std::string& path = resolved[i] = ZipResolvedName(members[i].Name);
        for (size_t cut = path.find('/'); cut != std::string::npos; cut = path.find('/', cut + 1))
            folders.insert(path.substr(0, cut));
        ++uses[path];
        (members[i].IsDirectory() ? folders : files).insert(path);
    }
    auto worthAhead = [&](size_t i) {
        const ZIPMEMBER& m = members[i];
        bool readable = m.Method == 0 ? m.Size == m.Packed : m.Method == 8 && m.Size / kMaxDeflateRatio <= m.Packed;
        if (m.IsDirectory() || m.NameLost || m.IsEncrypted() || !readable || !ZipNameIsSafe(m.Name))
            return false;
        const std::string& path = resolved[i];
        if (uses[path] != 1 || folders.count(path))
            return false;
        for (size_t cut = path.find('/'); cut != std::string::npos; cut = path.find('/', cut + 1))
            if (files.count(path.substr(0, cut)))
                return false;
        return true;
    };
    nextAhead.assign(members.size() + 1, static_cast<uint32_t>(members.size()));
    for (size_t i = members.size(); i-- > 0;)
        nextAhead[i] = worthAhead(i) ? static_cast<uint32_t>(i) : nextAhead[i + 1];
    if (nextAhead[0] == members.size())
        nextAhead.clear();
}

// What the end of central directory record, or its Zip64 twin, says.
struct ZIPARCHIVE::ENDRECORD {
    uint64_t offset = 0;   // of the end record
    uint64_t count = 0;
    uint64_t cdSize = 0;
    uint64_t cdOffset = 0;   // as written: prepended data not allowed for
    uint64_t cdEnd = 0;      // where the directory ends: the end record or the Zip64 one
    bool split = false;
    bool zip64 = false;
};

ZIPERROR ZIPARCHIVE::FindEnd(ENDRECORD& end)
{
    const uint64_t size = input.Size();
    if (size < kEndLength)
        return Fail(ZIPERROR_FORMAT, "too short for a ZIP archive");
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(size, 0xffff + kEndLength + kLocatorLength));
    std::vector<uint8_t> bytes(tail);
    if (input.ReadAt(size - tail, bytes.data(), tail) != static_cast<long long>(tail))
        return Fail(ZIPERROR_OPEN, "cannot read the end of the archive");

    // The end record is the last one whose comment fits in the file.
    size_t at = tail - kEndLength + 1;
    do {
        --at;
        if (Get32(&bytes[at]) == kEndSig && at + kEndLength + Get16(&bytes[at + 20]) <= tail)
            break;
    } while (at > 0);
    if (Get32(&bytes[at]) != kEndSig)
        return Fail(ZIPERROR_FORMAT, "no end of central directory: not a ZIP archive");
    const uint8_t* e = &bytes[at];
    end.offset = size - tail + at;
    end.count = Get16(e + 10);
    end.cdSize = Get32(e + 12);
    end.cdOffset = Get32(e + 16);
    end.split = Get16(e + 4) != 0 || Get16(e + 6) != 0;
    end.cdEnd = end.offset;
    if (at >= kLocatorLength && Get32(e - kLocatorLength) == kLocator64Sig)
        return ReadEnd64(end, Get64(e - kLocatorLength + 8));
    return ZIPERROR_NONE;
}

// The Zip64 end record where the locator says, or just before the locator
// when data prepended to the archive moved it.
ZIPERROR ZIPARCHIVE::ReadEnd64(ENDRECORD& end, uint64_t recOffset)
{
    uint8_t rec[kEnd64Length];
    auto readAt = [&](uint64_t at) {
        return input.ReadAt(at, rec, sizeof rec) == static_cast<long long>(sizeof rec) && Get32(rec) == kEnd64Sig;
    };
    bool found = readAt(recOffset);
    if (!found && end.offset >= kLocatorLength + kEnd64Length) {
        recOffset = end.offset - kLocatorLength - kEnd64Length;
        found = readAt(recOffset);
    }
    if (!found)
        return Fail(ZIPERROR_FORMAT, "Zip64 end record missing");
    end.split = Get32(rec + 16) != 0 || Get32(rec + 20) != 0;
    end.count = Get64(rec + 32);
    end.cdSize = Get64(rec + 40);
    end.cdOffset = Get64(rec + 48);
    end.cdEnd = recOffset;
    end.zip64 = true;
    return ZIPERROR_NONE;
}

ZIPERROR ZIPARCHIVE::ReadDirectory()
{
    ENDRECORD end;
    ZIPERROR error = FindEnd(end);
    if (error != ZIPERROR_NONE)
        return error;
    if (end.split)
        return Fail(ZIPERROR_FORMAT, "archives split over several disks are not supported");
    if (end.cdSize > end.cdEnd || end.cdOffset > end.cdEnd - end.cdSize)
        return Fail(ZIPERROR_FORMAT, "central directory lies outside the archive");
    const uint64_t cdStart = end.cdEnd - end.cdSize;
    // Anything before the first member (a self-extractor stub) moves every offset.
    const uint64_t shift = cdStart - end.cdOffset;

    std::vector<uint8_t> cd(static_cast<size_t>(end.cdSize));
    if (end.cdSize && input.ReadAt(cdStart, cd.data(), cd.size()) != static_cast<long long>(end.cdSize))
        return Fail(ZIPERROR_OPEN, "cannot read the central directory");
    if (!ParseDirectory(cd.data(), cd.size(), end.count, static_cast<int64_t>(shift)))
        return ZIPERROR_FORMAT;
    // Writers that do not use Zip64 for more than 65535 members store the count modulo 65536.
    if (end.zip64 ? members.size() != end.count : (members.size() & 0xffff) != end.count)
        return Fail(ZIPERROR_FORMAT, "central directory holds " + Number(members.size()) + " members, the end record says " +
                                         Number(end.count));
    dataEnd = cdStart;
    return CheckOverlap();
}

// Each member's header and data must have bytes of their own. Entries that
// share data (many pointing at one deflated stream, or a stream that quotes the
// headers after it) would each pass the bound on a single member and yet
// expand, all together, far beyond any bound; with no overlap the members'
// data cannot outgrow the archive, so neither can what they expand to.
ZIPERROR ZIPARCHIVE::CheckOverlap()
{
    std::vector<const ZIPMEMBER*> byOffset(members.size());
    for (size_t i = 0; i < members.size(); ++i)
        byOffset[i] = &members[i];
    std::sort(byOffset.begin(), byOffset.end(),
              [](const ZIPMEMBER* a, const ZIPMEMBER* b) { return a->HeaderOffset < b->HeaderOffset; });
    // The last member against the directory is checked when it is extracted
    // (LocateData), with a member's own error.
    for (size_t i = 0; i + 1 < byOffset.size(); ++i) {
        const ZIPMEMBER& m = *byOffset[i];
        uint64_t next = byOffset[i + 1]->HeaderOffset;
        if (m.HeaderOffset > next || m.Packed > next - m.HeaderOffset ||
            kLocalLength > next - m.HeaderOffset - m.Packed) {
            // The text first: m is one of the members about to go.
            std::string detail =
                Quoted(m) + " at offset " + Number(m.HeaderOffset) + " shares its bytes with the member after it";
            members.clear();
            return Fail(ZIPERROR_OVERLAP, detail);
        }
    }
    return ZIPERROR_NONE;
}
namespace {

// The Zip64 extra field: 64-bit values for exactly the fields that read
// 0xffffffff, in the order size, packed size, offset.
bool ReadZip64(ZIPMEMBER& m, const uint8_t* d, size_t n, bool needSize, bool needPacked, bool needOffset)
{
    const uint8_t* f = d;
    auto take = [&](uint64_t& v, bool need) {
        if (need && d + n - f >= 8) {
            v = Get64(f);
            f += 8;
            return true;
        }
        return !need;
    };
    return take(m.Size, needSize) && take(m.Packed, needPacked) && take(m.HeaderOffset, needOffset);
}

} // namespace

// The extra fields of a central record h: Zip64 sizes and offset, NTFS and
// Unix modification times, a Unicode path. False when a Zip64 value is missing.
bool ZIPARCHIVE::ParseExtra(ZIPMEMBER& m, const uint8_t* h, size_t nameLength, size_t extraLength,
                            std::string& unicodeName)
{
    bool needSize = m.Size == 0xffffffff, needPacked = m.Packed == 0xffffffff;
    bool needOffset = m.HeaderOffset == 0xffffffff;
    int64_t ntfsTime = kNoTime, unixTime = kNoTime;
    const uint8_t* x = h + kCentralLength + nameLength;
    const uint8_t* xEnd = x + extraLength;
    for (; xEnd - x >= 4; x += 4 + Get16(x + 2)) {
        uint16_t id = Get16(x), n = Get16(x + 2);
        const uint8_t* d = x + 4;
        if (n > xEnd - d)
            break;
        if (id == 0x0001) {
            if (!ReadZip64(m, d, n, needSize, needPacked, needOffset)) {
                Fail(ZIPERROR_FORMAT, "Zip64 field of \"" + m.Name + "\" is too short");
                return false;
            }
            needSize = needPacked = needOffset = false;
        } else if (id == 0x000a && n >= 32 && Get16(d + 4) == 1 && Get16(d + 6) >= 24) {
            ntfsTime = FileTimeToUnix(Get64(d + 8));
        } else if (id == 0x5455 && n >= 5 && (d[0] & 1)) {
            unixTime = static_cast<int32_t>(Get32(d + 1));
        } else if (id == 0x7075 && n > 5 && d[0] == 1 && Get32(d + 1) == Crc32(0, h + kCentralLength, nameLength)) {
            // Unicode path: valid only while it belongs to the name beside it.
            unicodeName.assign(reinterpret_cast<const char*>(d + 5), n - 5);
        }
    }
    if (needSize || needPacked || needOffset) {
        Fail(ZIPERROR_FORMAT, "Zip64 field of \"" + m.Name + "\" is missing");
        return false;
    }
    m.Mtime = ntfsTime != kNoTime ? ntfsTime : unixTime;
    return true;
}

// The central record at pos: its member in m, and the position of the record
// after it; 0 when the record is damaged (the error is kept).
size_t ZIPARCHIVE::ParseRecord(const uint8_t* p, size_t pos, size_t length, ZIPMEMBER& m)
{
    auto damaged = [this](std::string text) {
        Fail(ZIPERROR_FORMAT, std::move(text));
        return size_t(0);
    };
    if (pos + kCentralLength > length)
        return damaged("central directory cut short");
    const uint8_t* h = p + pos;
    size_t nameLength = Get16(h + 28), extraLength = Get16(h + 30), commentLength = Get16(h + 32);
    size_t next = pos + kCentralLength + nameLength + extraLength + commentLength;
    if (next > length)
        return damaged("central directory entry " + Number(members.size()) + " runs past its end");
    // A nameless member would end the listing early, and the members after
    // it would be left out without a word.
    if (nameLength == 0)
        return damaged("central directory entry " + Number(members.size()) + " has no name");
    m.Host = h[5];
    m.Flags = Get16(h + 8);
    m.Method = Get16(h + 10);
    m.DosTime = static_cast<uint32_t>(Get16(h + 14)) << 16 | Get16(h + 12);
    m.Crc = Get32(h + 16);
    m.Packed = Get32(h + 20);
    m.Size = Get32(h + 24);
    m.External = Get32(h + 38);
    m.HeaderOffset = Get32(h + 42);
    std::string unicodeName;
    if (!ParseExtra(m, h, nameLength, extraLength, unicodeName))
        return 0;
    SetName(m, std::string(reinterpret_cast<const char*>(h + kCentralLength), nameLength), unicodeName);
    return next;
}

bool ZIPARCHIVE::ParseDirectory(const uint8_t* p, size_t length, uint64_t expected, int64_t shift)
{
    members.reserve(static_cast<size_t>(std::min<uint64_t>(expected, length / kCentralLength)));
    size_t pos = 0;
    while (pos + 4 <= length && Get32(p + pos) == kCentralSig) {
        ZIPMEMBER m;
        size_t next = ParseRecord(p, pos, length, m);
        if (next == 0)
            return false;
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
    while (!current.empty() && !madeFolders.count(current) && !zipfs::MakeDirectory(current, changes)) {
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
        if (!zipfs::MakeDirectory(level, changes))
            return false;
        madeFolders.insert(level);
    }
    return true;
}


void ZIPARCHIVE::SetWorkers(unsigned n)
{
    pool.reset();
    workers = n;
}

// The helpers, made at the first member worth one. When no thread can be
// started everything is done on the calling thread.
bool ZIPARCHIVE::MakePool()
{
    if (pool)
        return true;
    // The calling thread fills slots too while it waits, and makes every file:
    // one helper per other processor. More only took turns with it (a
    // 2,000-file payload on two cores: 259 ms with two helpers, 214 ms with one).
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned helpers = std::min(workers, cores - 1);
    if (helpers > 0) {
        pool.reset(new POOL(kSlotsPerThread * (helpers + 1), dataEnd));
        for (unsigned i = 0; i < helpers; ++i) {
            std::unique_ptr<WORKER> w(new WORKER(input));
            w->pool = pool.get();
            w->thread = OSYS::CreateThread(POOL::Main, w.get());
            if (w->thread == nullptr)
                break;
            pool->workers.push_back(std::move(w));
        }
        if (pool->workers.empty())
            pool.reset();
    }
    if (!pool)
        nextAhead.clear();
    return pool != nullptr;
}

// The next member for a helper, in archive order, from aheadFrom on; SIZE_MAX
// when there is none.
size_t ZIPARCHIVE::NextTarget()
{
    for (;;) {
        size_t target = aheadFrom < nextAhead.size() ? nextAhead[aheadFrom] : members.size();
        if (target >= members.size())
            return SIZE_MAX;
        aheadFrom = target + 1;
        // Whether such a member is written at all is decided at its turn, by
        // what is on disk then: a file made ahead under its name would decide it.
        if (target >= atTurn.size() || !atTurn[target])
            return target;
    }
}

// Fills the free slots with the members after aheadFrom. Folders and files
// are made here: the set of folders made and the watcher belong to this
// thread, and names appear in archive order. A member whose file cannot be
// made is left to its own turn, which tries again and reports it.
void ZIPARCHIVE::Refill(const std::string& folder)
{
    bool added = false;
    while (pool->Used() < pool->capacity) {
        size_t target = NextTarget();
        if (target == SIZE_MAX)
            break;
        const ZIPMEMBER& m = members[target];
        std::string path = MemberPath(folder, m.Name);
        SLOT& s = pool->At(pool->tail.load());
        if (!MakeFolders(FolderOf(path)) || !s.sink.Open(m, path, changes))
            continue;
        s.index = target;
        s.folder = folder;
        s.finished = false;
        s.state.store(SLOT::WAITING);
        pool->tail.store(pool->tail.load() + 1);
        added = true;
    }
    if (added && pool->idle.load() > 0)
        pool->work.Set();
}

void ZIPARCHIVE::LookAhead(size_t index, const std::string& folder)
{
    if (!MakePool())
        return;
    aheadFrom = std::max(aheadFrom, index + 1);
    Refill(folder);
}

// A slot's file filled on the calling thread.
void ZIPARCHIVE::FillHere(SLOT& s)
{
    Fill(s.sink);
    Settle(s);
    s.state.store(SLOT::DONE);
}

// While the caller waits for a helper: the oldest waiting slot filled here,
// after more slots are made when none waits. False when there was nothing to do.
bool ZIPARCHIVE::Help(const std::string& folder)
{
    SLOT* s = pool->Claim();
    if (s == nullptr) {
        Refill(folder);
        s = pool->Claim();
    }
    if (s == nullptr)
        return false;
    FillHere(*s);
    return true;
}

// Waits until slot s is done, or takes it while it still waits (true: the
// caller fills it or drops it).
bool ZIPARCHIVE::Await(SLOT& s, const std::string& folder)
{
    int waiting = SLOT::WAITING;
    if (s.state.compare_exchange_strong(waiting, SLOT::TAKEN))
        return true;
    while (s.state.load() != SLOT::DONE) {
        if (Help(folder))
            continue;
        pool->progress.Reset();
        pool->callerWaits.store(true);
        if (s.state.load() != SLOT::DONE)
            pool->progress.Wait(OSYS::WAITFOREVER);
        pool->callerWaits.store(false);
    }
    return false;
}

// Takes member index from its slot: true, and result says how that went.
// Slots of members the caller passed over, or made for another folder, go
// with their files.
bool ZIPARCHIVE::TakeAhead(size_t index, const std::string& folder, ZIPERROR& result)
{
    while (pool && pool->Used() > 0) {
        SLOT& s = pool->At(pool->head.load());
        if (s.index > index)
            return false;
        bool mine = s.index == index && s.folder == folder;
        bool taken = Await(s, folder);
        if (mine) {
            if (taken)
                FillHere(s);
            result = s.finished ? s.sink.error : s.sink.Finish();
            if (result != ZIPERROR_NONE)
                Fail(result, s.sink.detail);
        } else if (!taken && s.finished && !s.sink.Failed()) {
            zipfs::RemoveFile(s.sink.path);
        }
        s.sink.out.Discard();
        s.state.store(SLOT::FREE);
        pool->head.store(pool->head.load() + 1);
        if (mine)
            return true;
    }
    return false;
}

// A large member: each chunk is checked and written on the writer thread
// while the next one is inflated here.
void ZIPARCHIVE::InflatePiped(SINK& sink, uint64_t offset, HELPER& pipe)
{
    if (output.size() < 2 * kChunkSize)
        output.resize(2 * kChunkSize);
    uint8_t* const first = output.data();
    uint8_t* const second = first + kChunkSize;
    InflateData(*reader, decoder->z, sink, offset, first, kChunkSize, [&](uint8_t*& buffer, size_t n) {
        pipe.Wait();   // the chunk before is written and the sink readable
        if (sink.Failed() || !sink.Count(n))
            return false;
        const uint8_t* piece = buffer;
        pipe.Start([&sink, piece, n] { sink.Store(piece, n); });
        buffer = buffer == first ? second : first;
        return true;
    });
    pipe.Wait();   // the writer is done with the sink and the buffers before they go
}

void ZIPARCHIVE::Inflate(SINK& sink, uint64_t offset)
{
    if (!decoder)
        decoder.reset(new DECODER);
    if (!decoder->Reset()) {
        sink.Fail(ZIPERROR_DATA, "inflate cannot start");
        return;
    }
    if (sink.m->Size > kOutputSize) {
        if (!writer)
            writer.reset(new HELPER);
        if (writer->thread != nullptr)
            return InflatePiped(sink, offset, *writer);
    }
    size_t capacity = static_cast<size_t>(std::min<uint64_t>(sink.m->Size + 1, kOutputSize));
    if (output.size() < capacity)
        output.resize(capacity);
    InflateHere(*reader, decoder->z, sink, offset, output.data(), capacity);
}

// The member's data into its sink, on this thread.
void ZIPARCHIVE::Fill(SINK& sink)
{
    if (!reader)
        reader.reset(new READER(input));
    FillFrom(*reader, sink, dataEnd, [&](uint64_t offset) { Inflate(sink, offset); });
}

// The member copied or inflated on this thread and written as it comes. Its
// data is found before the file is made: a damaged header makes no file.
ZIPERROR ZIPARCHIVE::WriteFile(const ZIPMEMBER& m, const std::string& path)
{
    if (!reader)
        reader.reset(new READER(input));
    uint64_t offset = 0;
    std::string text;
    ZIPERROR error = LocateData(*reader, m, dataEnd, offset, text);
    if (error != ZIPERROR_NONE)
        return Fail(error, text);
    if (!MakeFolders(FolderOf(path)))
        return Fail(ZIPERROR_WRITE, "cannot create the folder " + FolderOf(path));
    SINK sink;
    if (sink.Open(m, path, changes))
        FillAt(*reader, sink, offset, [&](uint64_t at) { Inflate(sink, at); });
    error = sink.Finish();
    return error == ZIPERROR_NONE ? error : Fail(error, std::move(sink.detail));
}

// Why member m cannot be extracted at all; ZIPERROR_NONE when it can.
ZIPERROR ZIPARCHIVE::Refusal(const ZIPMEMBER& m)
{
    if (m.NameLost)
        return Fail(ZIPERROR_NAME, Quoted(m) + ": the stored name is not valid or has characters this system's code "
                                               "page cannot hold");
    if (!ZipNameIsSafe(m.Name))
        return Fail(ZIPERROR_UNSAFENAME, Quoted(m) + " would be written outside the folder");
    if (m.IsDirectory())
        return ZIPERROR_NONE;
    if (m.IsEncrypted())
        return Fail(ZIPERROR_ENCRYPTED, Quoted(m) + " is encrypted");
    if (m.Method != 0 && m.Method != 8)
        return Fail(ZIPERROR_METHOD, Quoted(m) + " uses compression method " + Number(m.Method));
    if (m.Method == 0 ? m.Size != m.Packed : m.Size / kMaxDeflateRatio > m.Packed)
        return Fail(ZIPERROR_SIZE, Quoted(m) + " cannot give " + Number(m.Size) + " bytes from " + Number(m.Packed));
    return ZIPERROR_NONE;
}

ZIPERROR ZIPARCHIVE::Extract(size_t index, const std::string& folder)
{
    detail.clear();
    if (index >= members.size())
        return Fail(ZIPERROR_NOTFOUND, "no member " + Number(index));
    const ZIPMEMBER& m = members[index];
    // Work ahead only for a caller going through the archive: one that takes
    // a single small member finds nothing else made meanwhile. A large first
    // member is not waited for alone.
    const bool goingOn = lastIndex == SIZE_MAX ? index == 0 && m.Size > kOutputSize : index > lastIndex;
    lastIndex = index;
    ZIPERROR result = Refusal(m);
    if (result != ZIPERROR_NONE)
        return result;
    const std::string path = MemberPath(folder, m.Name);
    if (m.IsDirectory())
        return MakeFolders(path) ? ZIPERROR_NONE : Fail(ZIPERROR_WRITE, "cannot create the folder " + path);
    bool took = TakeAhead(index, folder, result);
    if (goingOn && !nextAhead.empty())
        LookAhead(index, folder);
    return took ? result : WriteFile(m, path);
}
