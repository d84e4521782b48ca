// strings: STRING and the STRINGPOOL.
#include "strings.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>
#ifdef _WIN32
#include <share.h>
#endif

#include "osys.h"
#include "torvo.h"

#ifndef FALSE
#define FALSE 0
#endif

// Constant-initialised (constexpr constructor, trivial destructor), so global
// STRINGs of any unit may use it during static construction and destruction.
STRINGPOOL StringPool;

// ---------------------------------------------------------------------------
// STRINGPOOL

CRITSECT* STRINGPOOL::GetLock()
{
    // The acquire load pairs with the release of the exchange below, so a thread that sees the
    // pointer also sees the constructed lock. A null return (no memory) makes callers skip the
    // pool and use the heap.
    CRITSECT* lock = __atomic_load_n(&Lock, __ATOMIC_ACQUIRE);
    if (lock)
        return lock;
    // Two threads may race for the first allocation; one lock wins.
    CRITSECT* fresh = new (std::nothrow) CRITSECT;
    if (!fresh)
        return nullptr;
    // On a lost race the exchange puts the winner's lock into lock; this thread deletes its own
    // and uses that one.
    if (__atomic_compare_exchange_n(&Lock, &lock, fresh, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return fresh;
    delete fresh;
    return lock;
}

// Only buffers of exactly BUFFERSIZE bytes come from the pool, a stack of Count entries taken from
// the top; other sizes, any size after Shutdown, and a pool size when no lock can be made come
// from malloc. A pooled buffer comes back with its old contents; Reallocate zeroes it.
void* STRINGPOOL::Allocate(int size)
{
    if (size <= 0)
        return nullptr;
    if (IsClosed())
        return std::malloc(size);
    CRITSECT* lock = GetLock();
    if (size == BUFFERSIZE && lock) {
        void* ptr = nullptr;
        bool pooled = false;
        lock->Enter();
        if (Count > 0) {
            ptr = Buffers[--Count];
            Buffers[Count] = nullptr;
            pooled = true;
        }
        lock->Leave();
        if (pooled) {
            VERIFY(ptr);
            if (ptr)
                return ptr;
        }
    }
    return std::malloc(size);
}

// A pool-sized buffer goes back onto the stack while it holds fewer than MAXBUFFERS, and setting p
// to null makes the final free a no-op. Any other size, a full pool or a closed pool ends in free.
void STRINGPOOL::Release(void* p, int size)
{
    if (!p)
        return;
    if (size == BUFFERSIZE && !IsClosed()) {
        CRITSECT* lock = GetLock();
        if (lock) {
            lock->Enter();
            if (Count < MAXBUFFERS) {
                Buffers[Count++] = p;
                p = nullptr;
            }
            lock->Leave();
        }
    }
    std::free(p);
}

void* STRINGPOOL::Reallocate(void* p, int oldSize, int newSize, int keep)
{
    if (keep > newSize)
        keep = newSize;
    if (!p || oldSize == BUFFERSIZE) {
        // Pooled size: a fresh buffer, the old one goes back for reuse.
        char* q = static_cast<char*>(Allocate(newSize));
        if (!q)
            return nullptr;
        // Zeroing the whole block first leaves every byte after the kept text at 0, as the memset
        // on the realloc path does. When the allocation fails, p and its contents are untouched.
        std::memset(q, 0, newSize);
        if (p && keep > 0)
            std::memcpy(q, p, keep);
        Release(p, oldSize);
        return q;
    }
    // Heap buffers grow in place where the heap can (large blocks are remapped,
    // not copied), which keeps long texts from copying themselves over and over.
    char* q = static_cast<char*>(std::realloc(p, newSize));
    if (!q)
        return nullptr;
    std::memset(q + keep, 0, newSize - keep);
    return q;
}

// Frees the pooled buffers and sets Closed while holding the lock; from then on Allocate, Release
// and Stored bypass the pool, so strings still alive are freed with free. The lock pointer is
// cleared before the lock is deleted.
void STRINGPOOL::Shutdown()
{
    CRITSECT* lock = __atomic_load_n(&Lock, __ATOMIC_ACQUIRE);
    if (lock)
        lock->Enter();
    for (int i = 0; i < Count; i++) {
        std::free(Buffers[i]);
        Buffers[i] = nullptr;
    }
    Count = 0;
    __atomic_store_n(&Closed, 1, __ATOMIC_RELEASE);
    if (lock) {
        lock->Leave();
        __atomic_store_n(&Lock, static_cast<CRITSECT*>(nullptr), __ATOMIC_RELEASE);
        delete lock;
    }
}

int STRINGPOOL::Stored()
{
    CRITSECT* lock = IsClosed() ? nullptr : GetLock();
    if (lock)
        lock->Enter();
    int n = Count;
    if (lock)
        lock->Leave();
    return n;
}

// ---------------------------------------------------------------------------
// NullGuard

static std::atomic<int> NullGuardMode{0};

// TORVOFAILONNULL is read again on every null; unset, the last mode stays (0 at start). Bit 1
// keeps a null as null, otherwise "<NULL>" is returned. Bit 2 asserts, but that check only fails
// when bit 1 left p null: mode 2 returns "<NULL>" silently, mode 3 returns null and reports the
// name.
const char* NullGuard(const char* p, const char* name)
{
    if (p)
        return p;
    const char* env = std::getenv("TORVOFAILONNULL");
    if (env)
        NullGuardMode.store(std::atoi(env), std::memory_order_relaxed);
    int mode = NullGuardMode.load(std::memory_order_relaxed);
    p = (mode & 1) ? nullptr : "<NULL>";
    if (mode & 2)
        VERIFY_INFO(p!=NULL, name ? name : "<none>");
    return p;
}

// ---------------------------------------------------------------------------
// Construction, assignment, the central primitive

static bool PointsInto(const void* p, const char* buffer, int size)
{
    // Compares addresses as integers to tell whether p lies in [buffer, buffer + size); callers
    // use it to notice a source taken from the string's own buffer, which growing may move or an
    // edit may overwrite.
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
    return buffer && a >= b && a < b + static_cast<uintptr_t>(size);
}

// Buffer null is the null string, distinct from the empty text (a buffer holding just a 0) that
// Make(0, "") gives.
STRING::STRING() : Buffer(nullptr), StrLen(0), BufLen(0), BlockSize(STRING_DEFAULTBLOCKSIZE), Flags(0)
{
}

STRING::STRING(int blockSize)
    : Buffer(nullptr), StrLen(0), BufLen(0),
      BlockSize(blockSize > 0 ? blockSize : STRING_DEFAULTBLOCKSIZE), Flags(0)
{
}

STRING::STRING(const char* text) : STRING()
{
    if (text)
        Make(static_cast<int>(std::strlen(text)), text);
}

STRING::STRING(const STRING& other)
    : Buffer(nullptr), StrLen(0), BufLen(0), BlockSize(other.BlockSize), Flags(other.Flags)
{
    if (other.Buffer)
        Make(other.StrLen, other.Buffer);
}

STRING::STRING(STRING&& other) noexcept
    : Buffer(other.Buffer), StrLen(other.StrLen), BufLen(other.BufLen), BlockSize(other.BlockSize),
      Flags(other.Flags)
{
    other.Buffer = nullptr;
    other.StrLen = 0;
    other.BufLen = 0;
}

STRING::~STRING()
{
    StringPool.Release(Buffer, BufLen);
}

void STRING::Release()
{
    StringPool.Release(Buffer, BufLen);
    Buffer = nullptr;
    StrLen = 0;
    BufLen = 0;
}

// A null source makes this string null. Flags are copied after Make, so STRINGFLAG_BINARY follows
// the bytes, while BlockSize stays this string's own.
STRING& STRING::operator=(const STRING& other)
{
    if (this == &other)
        return *this;
    if (other.Buffer)
        Make(other.StrLen, other.Buffer);
    else
        Release();
    Flags = other.Flags;
    return *this;
}

STRING& STRING::operator=(STRING&& other) noexcept
{
    if (this == &other)
        return *this;
    StringPool.Release(Buffer, BufLen);
    Buffer = other.Buffer;
    StrLen = other.StrLen;
    BufLen = other.BufLen;
    Flags = other.Flags;
    other.Buffer = nullptr;
    other.StrLen = 0;
    other.BufLen = 0;
    return *this;
}

STRING& STRING::operator=(const char* text)
{
    if (text)
        Make(static_cast<int>(std::strlen(text)), text);
    else
        Release();
    // A plain C text is never binary: every flag is cleared.
    Flags = 0;
    return *this;
}

// b is the new buffer length. A plain string raises its block size in steps (1024 from a 1024-byte
// buffer, 2048 from 4096, 4096 from 8192) and turns dynamic from 32768. A dynamic one uses half
// its buffer, rounded up to whole KiB once that half reaches 4096 and capped at 131072. Example: b
// = 40000 gives half 20000 and block 20480; b = 300000 gives 131072.
void STRING::AdaptBlockSize(int b)
{
    if (Flags & STRINGFLAG_DYNABLOCK) {
        int half = b / 2;
        int size;
        if (half >= 131072)
            size = 131072;
        else if (half >= 4096)
            size = (half + 1023) / 1024 * 1024;
        else
            size = half;
        if (size != BlockSize) {
            BlockSize = size;
            LogLine("STRING::Make STRINGFLAG_DYNABLOCK new blocksize %d\n", size);
        }
    } else if (b >= 32768) {
        BlockSize = 16382;
        Flags |= STRINGFLAG_DYNABLOCK;
        LogLine("STRING::Make Upgrade String to STRINGFLAG_DYNABLOCK\n");
    } else if (b >= 8192) {
        BlockSize = 4096;
    } else if (b >= 4096) {
        BlockSize = 2048;
    } else if (b >= 1024) {
        BlockSize = 1024;
    }
}

// Grows the buffer so that l characters and the terminator fit: whole blocks,
// always more than l + 1 bytes. On failure the string is left as it was.
void STRING::Grow(int l)
{
    if (BlockSize <= 0)
        BlockSize = STRING_DEFAULTBLOCKSIZE;
    // Computed in 64 bits. Example: BlockSize 1024 and l = 1022 need 1023 bytes and get 1024; l =
    // 1023 needs 1024 and gets 2048. A size over INT32_MAX is not attempted and is reported like a
    // failed allocation.
    int64_t wanted = static_cast<int64_t>(BlockSize) * ((static_cast<int64_t>(l) + 1) / BlockSize + 1);
    char* buffer = nullptr;
    if (wanted <= INT32_MAX)
        buffer = static_cast<char*>(StringPool.Reallocate(Buffer, BufLen, static_cast<int>(wanted), StrLen));
    VERIFY(buffer);
    if (!buffer)
        return;
    Buffer = buffer;
    BufLen = static_cast<int>(wanted);
    AdaptBlockSize(BufLen);
}

// Sets the length to l and, with a source, copies l bytes from it; the buffer only ever grows
// here. Without a source only the length changes and the caller fills the bytes, as AppendBytes,
// InsertChars and Replace do after making room.
void STRING::Make(int l, const char* source)
{
    if (l < 0)
        return;
    // A source inside our own buffer moves when the buffer grows.
    std::ptrdiff_t offset = PointsInto(source, Buffer, BufLen) ? source - Buffer : -1;
    if (BufLen < static_cast<int64_t>(l) + 1)
        Grow(l);
    // When Grow failed StrLen stays as it was; callers detect the failure by comparing StrLen with
    // the length they asked for.
    bool fits = BufLen >= static_cast<int64_t>(l) + 1;
    if (source) {
        VERIFY(this->BufLen>=(l+1));
        if (!fits)
            return;
        if (offset >= 0)
            source = Buffer + offset;
        // memmove, since the source may overlap the destination. Shrinking zeroes the old tail:
        // "hello" made into "hi" leaves h, i and three zeros.
        std::memmove(Buffer, source, l);
        if (StrLen > l)
            std::memset(Buffer + l, 0, StrLen - l);
        Buffer[l] = 0;
    }
    if (!fits)
        return;
    StrLen = l;
}

// ---------------------------------------------------------------------------
// Access and appending

char& STRING::operator[](int i)
{
    // Index StrLen is allowed and reaches the terminator. Outside 0..StrLen, or on a null string,
    // the reference is to a per-thread spare byte reset to 0 on every call, so writes through it
    // change nothing in the string.
    if (i < 0 || i > StrLen)
        VERIFY(i>=0 && i<=this->StrLen);
    if (i >= 0 && i <= StrLen && Buffer)
        return Buffer[i];
    // Out of range or null: a harmless stand-in instead of wild memory.
    static thread_local char spare;
    spare = 0;
    return spare;
}

char STRING::operator[](int i) const
{
    if (i < 0 || i >= StrLen)
        VERIFY(i>=0 && i<this->StrLen);
    if (i >= 0 && i <= StrLen && Buffer)
        return Buffer[i];
    return 0;
}

STRING& STRING::AppendBytes(const void* data, int count)
{
    // count 0 with null data appends nothing. The fast path needs count < BufLen - StrLen so the
    // terminator fits too: with BufLen 64 and StrLen 60, up to 3 bytes go in directly.
    if (count < 0 || (count > 0 && !data))
        return *this;
    // The usual case: it fits.
    if (Buffer && count < BufLen - StrLen) {
        std::memmove(Buffer + StrLen, data, count);
        StrLen += count;
        Buffer[StrLen] = 0;
        return *this;
    }
    // Data may come from this string's own buffer (s.Append(s)); its offset is kept because Make
    // may move the buffer.
    std::ptrdiff_t offset = PointsInto(data, Buffer, BufLen) ? static_cast<const char*>(data) - Buffer : -1;
    int old = StrLen;
    // A total at or above INT32_MAX fits no buffer; the VERIFY on a null pointer reports it like a
    // failed allocation and the string stays as it was.
    if (static_cast<int64_t>(old) + count >= INT32_MAX) {
        char* buffer = nullptr;   // no buffer can hold it
        VERIFY(buffer);
        return *this;
    }
    // On a null string this allocates even for count 0, so appending nothing turns null into
    // empty.
    Make(old + count, nullptr);
    if (StrLen != old + count)
        return *this;
    const char* src = offset >= 0 ? Buffer + offset : static_cast<const char*>(data);
    if (count > 0)
        std::memmove(Buffer + old, src, count);
    Buffer[StrLen] = 0;
    return *this;
}

STRING& STRING::Append(const char* text, int length)
{
    // A null text goes through NullGuard: in the default mode "<NULL>" itself is appended, with
    // bit 1 set nothing is. A null STRING, below, always appends nothing.
    text = NullGuard(text, "STRING::Append op1");
    if (!text)
        return *this;
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    return AppendBytes(text, length);
}

STRING& STRING::Append(const STRING& other)
{
    if (!other.Buffer)
        return *this;
    return AppendBytes(other.Buffer, other.StrLen);
}

// ---------------------------------------------------------------------------
// Pieces

STRING STRING::Mid(int pos, int count) const
{
    STRING result;
    // Every result is non-null, empty when pos is at or past the end. Examples on "abcdef": Mid(2,
    // 3) = "cde", Mid(4, 10) = "ef", Mid(-3, 2) = "ab"; a negative count takes the rest.
    if (pos < 0)
        pos = 0;
    if (pos >= StrLen) {
        result.Make(0, "");
        return result;
    }
    int rest = StrLen - pos;
    if (count < 0 || count > rest)
        count = rest;
    result.Make(count, Buffer + pos);
    return result;
}

STRING STRING::Left(int n) const
{
    return Mid(0, n);
}

STRING STRING::Right(int n) const
{
    // Right(2) on "abcdef" starts at 4 and gives "ef"; an n beyond the length gives the whole
    // text.
    int pos = StrLen - n;
    return Mid(pos > 0 ? pos : 0, n);
}

void STRING::SetLength(int newlength)
{
    VERIFY(newlength>=0);
    if (newlength < 0)
        newlength = 0;
    if (StrLen > newlength) {
        std::memset(Buffer + newlength, 0, StrLen - newlength);
        StrLen = newlength;
    }
}

void STRING::CutLeft(int howmany)
{
    VERIFY(howmany>=0);
    if (howmany <= 0 || !Buffer)
        return;
    if (howmany < StrLen) {
        std::memmove(Buffer, Buffer + howmany, StrLen - howmany + 1);
        StrLen -= howmany;
    } else {
        StrLen = 0;
        Buffer[0] = 0;
    }
}

void STRING::CutRight(int howmany)
{
    VERIFY(howmany>=0);
    if (howmany < 0 || !Buffer)
        return;
    StrLen = howmany >= StrLen ? 0 : StrLen - howmany;
    Buffer[StrLen] = 0;
}

void STRING::InsertChars(int howmany, int pos, char c)
{
    VERIFY(howmany>=0);
    // pos must lie inside the text, so an insert at the very end is refused here (Insert sends
    // that case to Append). Example: "abc" with howmany 2, pos 1 and c '-' becomes "a--bc".
    if (howmany <= 0 || pos < 0 || pos >= StrLen)
        return;
    int old = StrLen;
    Make(old + howmany, nullptr);
    if (StrLen != old + howmany)
        return;
    std::memmove(Buffer + pos + howmany, Buffer + pos, old - pos);
    std::memset(Buffer + pos, c, howmany);
    Buffer[StrLen] = 0;
}

STRING& STRING::Insert(const char* text, int pos)
{
    text = NullGuard(text, "Insert");
    VERIFY(text!=this->Buffer);
    if (!text || pos < 0 || pos > StrLen)
        return *this;
    if (pos == StrLen)
        return Append(text);
    // Our own text would move under us while the gap opens.
    STRING copy;
    if (PointsInto(text, Buffer, BufLen)) {
        copy = text;
        text = copy.Buffer;
    }
    int length = static_cast<int>(std::strlen(text));
    int old = StrLen;
    // The gap is opened with blanks and then overwritten; when growing fails StrLen shows it and
    // the text stays unchanged.
    InsertChars(length, pos, ' ');
    if (StrLen == old + length)
        std::memcpy(Buffer + pos, text, length);
    return *this;
}

// ---------------------------------------------------------------------------
// Editing

STRING& STRING::Replace(const char* find, const char* replacement, bool caseSensitive)
{
    find = NullGuard(find, "Replace find");
    replacement = NullGuard(replacement, "Replace replacement");
    // An empty find would match at every position without end, so it does nothing. When NullGuard
    // leaves the replacement null, each match is removed; equal find and replacement change
    // nothing.
    if (!find || !*find || !Buffer)
        return *this;
    if (!replacement)
        replacement = "";
    if (std::strcmp(find, replacement) == 0)
        return *this;
    // find or replacement taken from this string's buffer would be overwritten by the edits, so
    // they are copied first.
    STRING findCopy, replacementCopy;
    if (PointsInto(find, Buffer, BufLen)) {
        findCopy = find;
        find = findCopy.Buffer;
    }
    if (PointsInto(replacement, Buffer, BufLen)) {
        replacementCopy = replacement;
        replacement = replacementCopy.Buffer;
    }
    int findLength = static_cast<int>(std::strlen(find));
    int replacementLength = static_cast<int>(std::strlen(replacement));
    int n = 0;
    for (;;) {
        // Each search starts after the text just inserted, so a replacement containing find is not
        // matched again: replacing "a" with "aa" in "aa" gives "aaaa" and stops, since the next
        // search starts at the end.
        int pos = caseSensitive ? Pos(find, n) : iPos(find, n);
        if (pos < 0)
            break;
        int old = StrLen;
        int length = old + replacementLength - findLength;
        if (length >= BufLen) {
            Make(length, nullptr);
            if (StrLen != length)
                break;
        }
        // The move includes the terminator; growing happens above only when the new length and its
        // terminator do not fit.
        std::memmove(Buffer + pos + replacementLength, Buffer + pos + findLength, old - pos - findLength + 1);
        std::memcpy(Buffer + pos, replacement, replacementLength);
        StrLen = length;
        n = pos + replacementLength;
    }
    return *this;
}

static bool InSet(char c, const char* set)
{
    // strchr finds the terminator of set when c is 0, so a NUL would otherwise count as a member
    // of every set.
    return c != 0 && std::strchr(set, c) != nullptr;
}

STRING& STRING::Trim(char how, const char* set)
{
    // Upper-casing accepts 'l', 'r' and 'b' as well; any other letter is reported and trims
    // nothing.
    how = static_cast<char>(std::toupper(static_cast<unsigned char>(how)));
    VERIFY(how=='L' || how=='R' || how=='B');
    if (!Buffer || !set)
        return *this;
    if (how == 'L' || how == 'B') {
        int k = 0;
        while (k < StrLen && InSet(Buffer[k], set))
            k++;
        if (k > 0) {
            std::memmove(Buffer, Buffer + k, StrLen - k + 1);
            StrLen -= k;
        }
    }
    if (how == 'R' || how == 'B') {
        while (StrLen > 0 && InSet(Buffer[StrLen - 1], set))
            Buffer[--StrLen] = 0;
    }
    return *this;
}

STRING& STRING::ToUpper()
{
    NullGuard(Buffer, "ToUpper");
    for (int i = 0; i < StrLen; i++)
        Buffer[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(Buffer[i])));
    return *this;
}

// ---------------------------------------------------------------------------
// Searching

int STRING::Pos(const char* str, int start) const
{
    const char* text = NullGuard(Buffer, "Pos Buffer");
    str = NullGuard(str, "Pos str");
    if (start >= StrLen || !text || !str || !Buffer)
        return -1;
    if (start < 0)
        start = 0;
    // strstr stops at the first NUL, so bytes after an embedded zero are never searched. An empty
    // str matches at start; a start at or past StrLen gives -1 and a negative one counts as 0.
    const char* hit = std::strstr(Buffer + start, str);
    return hit ? static_cast<int>(hit - Buffer) : -1;
}

static int UpperOf(char c)
{
    return std::toupper(static_cast<unsigned char>(c));
}

int STRING::iPos(const char* str, int start) const
{
    const char* text = NullGuard(Buffer, "iPos Buffer");
    str = NullGuard(str, "iPos str");
    if (start >= StrLen || !text || !str || !Buffer)
        return -1;
    if (start < 0)
        start = 0;
    // Compares upper-cased bytes from each position; like Pos it stops at the first NUL, and an
    // empty str matches at start.
    for (const char* p = Buffer + start; *p; p++) {
        int k = 0;
        while (str[k] && p[k] && UpperOf(p[k]) == UpperOf(str[k]))
            k++;
        if (!str[k])
            return static_cast<int>(p - Buffer);
    }
    return -1;
}

bool STRING::Find(const char* str, int* index, int start) const
{
    int pos = Pos(str, start);
    if (index)
        *index = pos;
    return pos != -1;
}

bool STRING::iFind(const char* str, int* index, int start) const
{
    int pos = iPos(str, start);
    if (index)
        *index = pos;
    return pos != -1;
}

// Fields count from 0 and end at any single byte of delimiters, so adjacent delimiters yield an
// empty field. Example on "a,b;c" with ",;": Token(1) = "b"; with any of the low 16 flag bits set
// it is "b;c", the rest of the text; Token(3) is missing, a null string or empty with
// TOKENFLAG_EMPTY.
STRING STRING::Token(int n, const char* delimiters, unsigned int flags) const
{
    const char* delims = NullGuard(delimiters, "Token");
    if (!delims)
        delims = "";
    STRING missing;
    if (flags & TOKENFLAG_EMPTY)
        missing.Make(0, "");
    if (!Buffer)
        return missing;
    const char* p = Buffer;
    for (int i = 0; i < n; i++) {
        p = std::strpbrk(p, delims);
        if (!p)
            return missing;
        p++;
    }
    const char* end = (flags & 0xFFFF) ? nullptr : std::strpbrk(p, delims);
    if (!end)
        end = p + std::strlen(p);
    return Mid(static_cast<int>(p - Buffer), static_cast<int>(end - p));
}

// ---------------------------------------------------------------------------
// Formatting

// Formats into buf (size bytes on the caller's stack), allowing size - 1
// characters; the text must fit in size - 2. Returns the formatter's count and
// the length kept: an over-long result keeps what fitted, a failed one nothing.
static int FormatBounded(char* buf, int size, const char* format, va_list args, int& length)
{
    buf[0] = 0;
    int count = -1;
    if (format)
        count = std::vsnprintf(buf, size - 1, format, args);
    size_t rc = static_cast<size_t>(count);   // a failure (negative) fails the check too
    // Example with size 2048: a 2046-character result is kept whole; a 2047-character one asserts
    // and keeps 2046 characters. A negative count becomes a huge size_t and fails the same check,
    // keeping nothing.
    if (!(rc < static_cast<size_t>(size) - 1))
        AssertHandler(0, "rc<sizeof(buf)-1", __FILE__, __LINE__, nullptr, 0);
    length = count < 0 ? 0 : (count < size - 2 ? count : size - 2);
    return count;
}

int STRING::Format(const char* format, ...)
{
    char buf[2048];
    int length = 0;
    va_list args;
    va_start(args, format);
    int count = FormatBounded(buf, sizeof(buf), NullGuard(format, "Format"), args, length);
    va_end(args);
    // A failed format keeps length 0, so the string becomes empty, not null.
    Make(length, buf);
    return count;
}

int STRING::AppendFormat(const char* format, ...)
{
    char buf[4096];
    int length = 0;
    va_list args;
    va_start(args, format);
    int count = FormatBounded(buf, sizeof(buf), NullGuard(format, "AppendFormat"), args, length);
    va_end(args);
    AppendBytes(buf, length);
    return count;
}

// ---------------------------------------------------------------------------
// Codecs

static const char HexDigits[] = "0123456789abcdef";

// A null string stays null; otherwise the result is non-null. Backslash, NUL, CR, LF, tab and
// Ctrl-Z get two-character escapes, so an escaped text holds no line break and no raw Ctrl-Z,
// which text-mode Load treats as the end. Bytes 32 to 127 not in extra stay; others become \x and
// two lower-case hex digits: with extra "={}", "a=b\n" becomes "a\x3db\n".
STRING STRING::Escape(const char* extra) const
{
    STRING result;
    if (!Buffer)
        return result;
    if (!extra)
        extra = "";
    size_t extraLength = std::strlen(extra);
    result.Make(0, "");
    for (int i = 0; i < StrLen; i++) {
        unsigned char c = static_cast<unsigned char>(Buffer[i]);
        const char* escape = nullptr;
        switch (c) {
        case '\\': escape = "\\\\"; break;
        case 0: escape = "\\0"; break;
        case 13: escape = "\\r"; break;
        case 10: escape = "\\n"; break;
        case 9: escape = "\\t"; break;
        case 26: escape = "\\z"; break;
        default: break;
        }
        if (escape) {
            result.AppendBytes(escape, 2);
        } else if (c >= 32 && c <= 127 && !std::memchr(extra, c, extraLength)) {
            result.AppendBytes(&c, 1);
        } else {
            char hex[4] = {'\\', 'x', HexDigits[c >> 4], HexDigits[c & 15]};
            result.AppendBytes(hex, 4);
        }
    }
    return result;
}

static int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Reverses the escapes of Escape; lenient decides a malformed one: an unknown escape such as "\q"
// stays "\q" when lenient and becomes "q" with a report otherwise. A non-hex digit after \x counts
// as 0.
STRING STRING::Unescape(bool lenient) const
{
    STRING result;
    if (!Buffer)
        return result;
    result.Make(0, "");
    for (int i = 0; i < StrLen; i++) {
        char c = Buffer[i];
        if (c != '\\') {
            result += c;
            continue;
        }
        // A backslash that ends the text escapes nothing; keep it when lenient.
        if (i + 1 >= StrLen) {
            if (lenient)
                result += c;
            else
                VERIFY_INFO(FALSE, Buffer);
            break;
        }
        char e = Buffer[++i];
        switch (e) {
        case '0': result += '\0'; break;
        case '\\': result += '\\'; break;
        case 'n': result += '\n'; break;
        case 'r': result += '\r'; break;
        case 't': result += '\t'; break;
        case 'z': result += '\x1a'; break;
        case 'x': {
            // Digits missing at the end of the text read as 0 (and assert).
            unsigned char xdigit[2];
            // Example: a text ending in "\x4" gives the byte 0x40 with a report, and i is clamped
            // to the last index so the loop ends.
            xdigit[0] = i + 1 < StrLen ? static_cast<unsigned char>(Buffer[i + 1]) : 0;
            xdigit[1] = i + 2 < StrLen ? static_cast<unsigned char>(Buffer[i + 2]) : 0;
            VERIFY(isxdigit(xdigit[0]));
            VERIFY(isxdigit(xdigit[1]));
            result += static_cast<char>(HexValue(xdigit[0]) * 16 + HexValue(xdigit[1]));
            i = i + 2 < StrLen ? i + 2 : StrLen - 1;
            break;
        }
        default:
            if (lenient) {
                result += '\\';
            } else {
                VERIFY_INFO(FALSE, Buffer);
            }
            result += e;
            break;
        }
    }
    return result;
}

// Two lower-case digits per byte: "A\n" becomes "410a". The length is reserved with Make and
// filled in place; a doubled length at or above INT32_MAX gives a null result.
STRING STRING::ToHex() const
{
    STRING result;
    if (!Buffer)
        return result;
    if (static_cast<int64_t>(StrLen) * 2 >= INT32_MAX)
        return result;
    result.Make(StrLen * 2, nullptr);
    if (result.StrLen != StrLen * 2)
        return result;
    for (int i = 0; i < StrLen; i++) {
        unsigned char c = static_cast<unsigned char>(Buffer[i]);
        result.Buffer[2 * i] = HexDigits[c >> 4];
        result.Buffer[2 * i + 1] = HexDigits[c & 15];
    }
    result.Buffer[result.StrLen] = 0;
    return result;
}

static const char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

STRING STRING::ToBase64(bool lineBreaks) const
{
    STRING result;
    if (!Buffer)
        return result;
    result.Make(0, "");
    if (StrLen == 0)
        return result;
    // Reserve: 4 symbols per 3-byte group plus, with line breaks, a CR LF per 19 groups and two
    // spare. A break comes before a group once 73 or more symbols are on the line, which makes
    // lines of 76. Example: "ABC" gives "QUJD", "AB" gives "QUI=". The unused part of the reserve
    // is zeroed and cut off.
    int64_t groups = (static_cast<int64_t>(StrLen) + 2) / 3;
    int64_t capacity = groups * 4 + (lineBreaks ? 2 * (groups / 19 + 2) : 0);
    if (capacity >= INT32_MAX)
        return result;
    result.Make(static_cast<int>(capacity), nullptr);
    if (result.StrLen != capacity)
        return result;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(Buffer);
    char* out = result.Buffer;
    int line = 0;
    for (int i = 0; i < StrLen; i += 3) {
        if (lineBreaks && line >= 73) {
            *out++ = '\r';
            *out++ = '\n';
            line = 0;
        }
        int left = StrLen - i;
        unsigned int bits = in[i] << 16;
        if (left > 1)
            bits |= in[i + 1] << 8;
        if (left > 2)
            bits |= in[i + 2];
        out[0] = Base64Alphabet[(bits >> 18) & 63];
        out[1] = Base64Alphabet[(bits >> 12) & 63];
        out[2] = left > 1 ? Base64Alphabet[(bits >> 6) & 63] : '=';
        out[3] = left > 2 ? Base64Alphabet[bits & 63] : '=';
        out += 4;
        line += 4;
    }
    if (lineBreaks && line > 0) {
        *out++ = '\r';
        *out++ = '\n';
    }
    int length = static_cast<int>(out - result.Buffer);
    std::memset(out, 0, result.StrLen - length);
    result.StrLen = length;
    return result;
}

// Bytes outside the alphabet are skipped. A group is decoded at four symbols or at a pad; a last
// group with fewer than four symbols and no pad is not, so "QUJDQQ" gives "ABC" while "QUI=" gives
// "AB". The reserve of StrLen / 4 * 3 + 3 bytes is trimmed to what was written.
STRING STRING::FromBase64() const
{
    STRING result;
    if (!Buffer)
        return result;
    signed char values[256];
    std::memset(values, -1, sizeof(values));
    for (int i = 0; i < 64; i++)
        values[static_cast<unsigned char>(Base64Alphabet[i])] = static_cast<signed char>(i);

    result.Make(StrLen / 4 * 3 + 3, nullptr);
    if (result.StrLen != StrLen / 4 * 3 + 3)
        return result;
    unsigned char* out = reinterpret_cast<unsigned char*>(result.Buffer);
    int group[4];
    int n = 0;
    for (int i = 0; i < StrLen; i++) {
        unsigned char c = static_cast<unsigned char>(Buffer[i]);
        bool pad = c == '=';
        if (!pad && values[c] < 0)
            continue;   // line breaks, blanks, anything foreign
        group[n++] = pad ? -1 : values[c];
        if (n < 4 && !pad)
            continue;
        for (int k = n; k < 4; k++)
            group[k] = -1;
        // Fewer than two symbols before the pad carry no whole byte.
        if (group[0] >= 0 && group[1] >= 0) {
            *out++ = static_cast<unsigned char>(group[0] << 2 | group[1] >> 4);
            if (group[2] >= 0) {
                *out++ = static_cast<unsigned char>((group[1] & 15) << 4 | group[2] >> 2);
                if (group[3] >= 0)
                    *out++ = static_cast<unsigned char>((group[2] & 3) << 6 | group[3]);
            }
        }
        n = 0;
        if (pad)
            break;   // the first pad ends the data
    }
    int length = static_cast<int>(reinterpret_cast<char*>(out) - result.Buffer);
    std::memset(out, 0, result.StrLen - length);
    result.StrLen = length;
    return result;
}

// ---------------------------------------------------------------------------
// Files

// The C run time of Windows translates text modes itself; elsewhere the same
// translation is done here, so files look alike on every platform.
static bool IsTextMode(const char* mode)
{
#ifdef _WIN32
    (void)mode;
    return false;
#else
    return std::strchr(mode, 'b') == nullptr;
#endif
}

static FILE* OpenFile(const char* fileName, const char* mode, bool denyReaders)
{
#ifdef _WIN32
    // Writers deny other readers and writers; readers deny only writers.
    return _fsopen(fileName, mode, denyReaders ? _SH_DENYRW : _SH_DENYWR);
#else
    (void)denyReaders;
    return std::fopen(fileName, mode);
#endif
}

// A null or empty string still opens the file, so mode "w" leaves it empty. In text mode each LF
// goes out as CR LF: "a\nb" is written as "a\r\nb".
bool STRING::Save(const char* fileName, const char* mode) const
{
    if (!fileName || !mode)
        return false;
    FILE* file = OpenFile(fileName, mode, true);
    if (!file)
        return false;
    bool ok = true;
    if (Buffer && StrLen > 0) {
        if (IsTextMode(mode)) {
            int start = 0;
            for (int i = 0; i < StrLen && ok; i++) {
                if (Buffer[i] != '\n')
                    continue;
                size_t run = static_cast<size_t>(i - start);
                ok = std::fwrite(Buffer + start, 1, run, file) == run && std::fwrite("\r\n", 1, 2, file) == 2;
                start = i + 1;
            }
            size_t run = static_cast<size_t>(StrLen - start);
            ok = ok && std::fwrite(Buffer + start, 1, run, file) == run;
        } else {
            ok = std::fwrite(Buffer, 1, StrLen, file) == static_cast<size_t>(StrLen);
        }
    }
    // A full disk shows at the latest when the buffers are flushed.
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}

// Text-mode reading: CR LF becomes LF and Ctrl-Z ends the file.
static int FromTextMode(char* text, int length)
{
    // Compacts in place, out never passing i. A CR not followed by LF is kept; a Ctrl-Z drops
    // itself and everything after it.
    int out = 0;
    for (int i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\x1a')
            break;
        if (c == '\r' && i + 1 < length && text[i + 1] == '\n')
            continue;
        text[out++] = c;
    }
    return out;
}

bool STRING::Load(const char* fileName, const char* mode)
{
    if (!fileName || !mode)
        return false;
    FILE* file = OpenFile(fileName, mode, false);
    if (!file)
        return false;
    // Replaces any previous contents, and an empty file gives an empty, non-null text. Reading
    // ends at the first chunk shorter than 8 KiB; a read error keeps the bytes read so far but
    // returns false.
    Make(0, "");
    char chunk[8192];
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        AppendBytes(chunk, static_cast<int>(got));
        if (got < sizeof(chunk))
            break;
    }
    bool ok = !std::ferror(file);
    std::fclose(file);
    // Translation runs over the whole text after reading, so a CR LF split between two chunks is
    // still joined.
    if (IsTextMode(mode)) {
        int length = FromTextMode(Buffer, StrLen);
        SetLength(length);
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Concatenation and comparison

static STRING Concatenate(const char* left, int leftLength, const char* right)
{
    if (!left)
        NullGuard(left, "STR::op1||");   // reports in mode 3; adds nothing
    // A null left side adds nothing, as its callers pass length 0 for it. A null right side goes
    // through NullGuard: in the default mode STRING("a") || (const char*)nullptr gives "a<NULL>",
    // with bit 1 set just "a".
    right = NullGuard(right, "STR::op2||");
    int rightLength = right ? static_cast<int>(std::strlen(right)) : 0;
    STRING result;
    result.Make(leftLength + rightLength, nullptr);
    if (result.StrLen == leftLength + rightLength) {
        if (leftLength > 0)
            std::memcpy(result.Buffer, left, leftLength);
        if (rightLength > 0)
            std::memcpy(result.Buffer + leftLength, right, rightLength);
        result.Buffer[result.StrLen] = 0;
    }
    return result;
}

STRING operator||(const STRING& left, const char* right)
{
    return Concatenate(left.Buffer, left.StrLen, right);
}

STRING operator||(const STRING& left, const STRING& right)
{
    return Concatenate(left.Buffer, left.StrLen, right.Buffer);
}

STRING operator||(const char* left, const STRING& right)
{
    return Concatenate(left, left ? static_cast<int>(std::strlen(left)) : 0, right.Buffer);
}

// Compares lower-cased bytes up to the first NUL and returns their difference: stricmp("Abc",
// "abD") gives 'c' - 'd' = -1. nullAware: two nulls are equal and one null gives 1 on either side.
// Otherwise a null reads through NullGuard as "<NULL>", or as empty when NullGuard returns null.
int stricmp(const char* a, const char* b, bool nullAware)
{
    if (nullAware) {
        if (!a && !b)
            return 0;
        if (!a || !b)
            return 1;
    } else {
        a = NullGuard(a, "stricmp p1");
        b = NullGuard(b, "stricmp p2");
        if (!a)
            a = "";
        if (!b)
            b = "";
    }
    for (;; a++, b++) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// == and != are case-insensitive and null-aware: STRING("ABC") == "abc" holds, and a null STRING
// equals only a null, never "". The orderings read a null through NullGuard instead.
bool operator==(const STRING& a, const STRING& b) { return stricmp(a.Buffer, b.Buffer, true) == 0; }
bool operator==(const STRING& a, const char* b) { return stricmp(a.Buffer, b, true) == 0; }
bool operator==(const char* a, const STRING& b) { return stricmp(a, b.Buffer, true) == 0; }
bool operator!=(const STRING& a, const STRING& b) { return stricmp(a.Buffer, b.Buffer, true) != 0; }
bool operator!=(const STRING& a, const char* b) { return stricmp(a.Buffer, b, true) != 0; }
bool operator!=(const char* a, const STRING& b) { return stricmp(a, b.Buffer, true) != 0; }
bool operator<(const STRING& a, const STRING& b) { return stricmp(a.Buffer, b.Buffer, false) < 0; }
bool operator<(const STRING& a, const char* b) { return stricmp(a.Buffer, b, false) < 0; }
bool operator<(const char* a, const STRING& b) { return stricmp(a, b.Buffer, false) < 0; }
bool operator>(const STRING& a, const STRING& b) { return stricmp(a.Buffer, b.Buffer, false) > 0; }
bool operator>(const STRING& a, const char* b) { return stricmp(a.Buffer, b, false) > 0; }
bool operator>(const char* a, const STRING& b) { return stricmp(a, b.Buffer, false) > 0; }
bool operator<=(const STRING& a, const STRING& b) { return stricmp(a.Buffer, b.Buffer, false) <= 0; }
bool operator<=(const STRING& a, const char* b) { return stricmp(a.Buffer, b, false) <= 0; }
bool operator<=(const char* a, const STRING& b) { return stricmp(a, b.Buffer, false) <= 0; }
bool operator>=(const STRING& a, const STRING& b) { return stricmp(a.Buffer, b.Buffer, false) >= 0; }
bool operator>=(const STRING& a, const char* b) { return stricmp(a.Buffer, b, false) >= 0; }
bool operator>=(const char* a, const STRING& b) { return stricmp(a, b.Buffer, false) >= 0; }
