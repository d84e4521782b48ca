// The ZIP kit: opens an archive, reads its central directory once and extracts
// single members into a folder. Stored and deflated members, data descriptors,
// Zip64, directories, modification times and attributes. No user interface and
// no logging: callers get an error code and a detail text.
#pragma once

#include "zipfs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

enum ZIPERROR {
    ZIPERROR_NONE = 0,
    ZIPERROR_OPEN,        // the archive cannot be opened or read
    ZIPERROR_FORMAT,      // not a ZIP archive, or its directory or headers are damaged
    ZIPERROR_NOTFOUND,    // no member of that name
    ZIPERROR_UNSAFENAME,  // absolute, with a drive, climbing out with "..", or a device name
    ZIPERROR_ENCRYPTED,
    ZIPERROR_METHOD,      // a compression method other than stored and deflated
    ZIPERROR_DATA,        // the compressed data is damaged or cut short
    ZIPERROR_SIZE,        // the data gives more or fewer bytes than the member declares
    ZIPERROR_CRC,
    ZIPERROR_WRITE,       // a folder or the file cannot be created, written or replaced
    ZIPERROR_NAME,        // the name is not valid in its encoding or not possible in this system's code page
    ZIPERROR_OVERLAP,     // members share their data: an archive built to expand beyond any size
};

const char* ZipErrorName(ZIPERROR error);

// True when a member name stays inside the folder it is extracted to: relative,
// no drive or stream colon, no ".." (nor a part Windows would read as one), no
// device names such as NUL or COM1, no control characters, and at least one
// part that names something ("." or "./." would be the folder itself).
// "/" or "\\" separate.
bool ZipNameIsSafe(std::string_view name);

// A name as Windows resolves it, for telling whether two names are one file:
// ASCII letters in one case, "/" between the parts, empty and "." parts
// dropped, trailing dots and blanks of a part dropped ("Bin\\App.EXE." and
// "bin/./app.exe" are "bin/app.exe").
std::string ZipResolvedName(std::string_view name);

struct ZIPMEMBER {
    std::string Name;           // in the system's code page (zipfs::NameToSystem), every "\\" turned into "/"
    uint64_t Size = 0;          // uncompressed
    uint64_t Packed = 0;        // compressed
    uint64_t HeaderOffset = 0;  // of the local header, prepended data already allowed for
    uint32_t Crc = 0;
    uint32_t External = 0;      // external attributes
    uint32_t DosTime = 0;       // local time, DOS format: date in the high half
    int64_t Mtime = zipfs::kNoTime;   // from an NTFS or Unix time extra field
    uint16_t Method = 0;
    uint16_t Flags = 0;
    uint8_t Host = 0;           // "version made by" high byte: 0 FAT, 3 Unix, 10/11 NTFS...
    bool NameLost = false;      // Name is a stand-in: the stored name cannot be written here

    bool IsDirectory() const { return !Name.empty() && Name.back() == '/'; }
    bool IsEncrypted() const { return (Flags & 0x41) != 0; }
};

class ZIPARCHIVE {
public:
    ZIPARCHIVE();
    ~ZIPARCHIVE();
    ZIPARCHIVE(const ZIPARCHIVE&) = delete;
    ZIPARCHIVE& operator=(const ZIPARCHIVE&) = delete;

    // Opens the archive and indexes its members; ZIPERROR_OPEN or ZIPERROR_FORMAT
    // when that fails (the archive then has no members).
    ZIPERROR Open(const char* path);

    size_t Count() const { return members.size(); }
    const ZIPMEMBER& Member(size_t index) const { return members[index]; }
    uint64_t TotalSize() const { return totalSize; }

    // Index of the first member of that name ("/" or "\\" separators), -1 when there
    // is none. hint is tried first: callers going through the archive in order pass
    // the index they expect.
    long long Find(std::string_view name, size_t hint = 0) const;

    // Writes member index below folder under its relative path: missing folders are
    // created, an existing file is replaced, time and attributes are set. The file
    // appears under its name only when its size and CRC-32 checked out.
    ZIPERROR Extract(size_t index, const std::string& folder);

    // Member index is written or not by what is on disk at its turn (the
    // installer's protect and ask lists): it is never extracted ahead.
    void DecideAtTurn(size_t index)
    {
        if (atTurn.size() < members.size())
            atTurn.resize(members.size());
        if (index < atTurn.size())
            atTurn[index] = true;
    }

    // Members extracted ahead of their turn on helper threads, each whole into
    // its own file: one helper per processor beside the calling thread, at
    // most n of them (0: every member on the calling thread, at its turn).
    // Files are still made, and Extract still answers, in the caller's order.
    // Before the first Extract.
    void SetWorkers(unsigned n);
    static constexpr unsigned kDefaultWorkers = 8;

    // Who hears of every folder and file Extract makes or replaces; null: nobody.
    void SetChanges(zipfs::CHANGES* watcher) { changes = watcher; }

    // Words about the last failure of Open or Extract, for a log line.
    const std::string& LastError() const { return detail; }

    // Internals, defined in ziparchive.cpp.
    struct READER;    // a read window over the archive, one per thread
    struct DECODER;   // zlib's inflate state
    struct HELPER;    // a second thread that runs one job at a time
    struct SINK;      // one member's bytes on their way into its file
    struct SLOT;      // a member extracted ahead of its turn, and how that went
    struct WORKER;    // a helper thread that fills slots
    struct POOL;      // the slots and the helpers
    struct ENDRECORD; // what the end of the central directory says

private:
    ZIPERROR Fail(ZIPERROR error, std::string text);
    ZIPERROR ReadDirectory();
    ZIPERROR FindEnd(ENDRECORD& end);
    ZIPERROR ReadEnd64(ENDRECORD& end, uint64_t recOffset);
    ZIPERROR CheckOverlap();
    bool ParseDirectory(const uint8_t* p, size_t length, uint64_t expected, int64_t shift);
    size_t ParseRecord(const uint8_t* p, size_t pos, size_t length, ZIPMEMBER& m);
    bool ParseExtra(ZIPMEMBER& m, const uint8_t* h, size_t nameLength, size_t extraLength, std::string& unicodeName);
    bool MakeFolders(const std::string& folder);
    ZIPERROR Refusal(const ZIPMEMBER& m);
    void PlanAhead();
    bool MakePool();
    size_t NextTarget();
    void Refill(const std::string& folder);
    void LookAhead(size_t index, const std::string& folder);
    void FillHere(SLOT& s);
    bool Help(const std::string& folder);
    bool Await(SLOT& s, const std::string& folder);
    bool TakeAhead(size_t index, const std::string& folder, ZIPERROR& result);
    void Fill(SINK& sink);
    ZIPERROR WriteFile(const ZIPMEMBER& m, const std::string& path);
    void Inflate(SINK& sink, uint64_t offset);
    void InflatePiped(SINK& sink, uint64_t offset, HELPER& pipe);

    zipfs::INPUT input;
    std::vector<ZIPMEMBER> members;
    std::vector<uint32_t> nextAhead;   // first member at or after i worth inflating ahead
    size_t aheadFrom = 0;              // where the search for the next such member goes on
    size_t lastIndex = SIZE_MAX;       // the member Extract was last asked for
    unsigned workers = kDefaultWorkers;
    std::vector<bool> atTurn;          // DecideAtTurn's members
    std::unordered_map<std::string_view, size_t> byName;
    std::unordered_set<std::string> madeFolders;
    uint64_t totalSize = 0;
    uint64_t dataEnd = 0;   // where member data must end: the central directory

    std::unique_ptr<READER> reader;
    std::unique_ptr<DECODER> decoder;
    std::vector<uint8_t> output;
    std::unique_ptr<HELPER> writer;   // checks and writes the chunks of a large member
    std::unique_ptr<POOL> pool;   // last: its helpers read through input and write members' files
    zipfs::CHANGES* changes = nullptr;
    std::string detail;
};
