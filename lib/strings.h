// strings: STRING, the library's one text type, and the pool that recycles its
// small buffers.
//
// A STRING is either null (owns no buffer; NotNull() is false) or a value
// (possibly empty). It holds single-byte text followed by a NUL and may carry
// NUL bytes inside its StrLen characters (binary data from FromBase64 or Load).
// Operations taking C texts stop at the first NUL; those working on StrLen do not.
//
// A null C text operand never makes an operation fail: NullGuard() puts "<NULL>"
// in its place (the environment switch TORVOFAILONNULL can make it assert).
//
// Not locked: a STRING belongs to one thread at a time. The pool is shared and
// locks itself.
#pragma once

// lib/ is on the include path, so this file also answers the system's own
// <strings.h>, which glibc's <string.h> includes inside extern "C". Hand that
// one on, and keep everything below C++ and free of further includes.
#if defined(__has_include_next)
#if __has_include_next(<strings.h>)
#include_next <strings.h>
#endif
#endif

#ifdef __cplusplus
extern "C++" {

class CRITSECT;

// Flags
#define STRINGFLAG_BINARY 1    // holds binary data; set and read by the key/value files only
#define STRINGFLAG_DYNABLOCK 2 // the block size follows the buffer size (set by Make)

// Token flags
#define TOKENFLAG_REST 1          // any of the low 16 bits: the field runs to the end of the text
#define TOKENFLAG_EMPTY 0x10000   // a missing field is empty instead of null

#define STRING_DEFAULTBLOCKSIZE 96

#if defined(__GNUC__)
#define STRING_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define STRING_PRINTF(fmt, args)
#endif

class STRING {
public:
    // The five members, in this order; public because the library's lower layers
    // (and Win32 calls that fill a buffer) use them directly. Keep the invariants:
    // Buffer is null exactly when BufLen is 0; otherwise StrLen + 1 <= BufLen and
    // Buffer[StrLen] == 0.
    char* Buffer;        // owned; null for a null string
    int StrLen;          // characters, terminator not counted; 0 for a null string
    int BufLen;          // bytes allocated for Buffer; 0 when there is none
    int BlockSize;       // growth granule; 96 unless set or adapted by Make
    unsigned int Flags;  // STRINGFLAG_*

    STRING();                          // null string
    explicit STRING(int blockSize);    // null string with this block size
    STRING(const char* text);          // copy of the text; null for a null text
    STRING(const STRING& other);       // text, BlockSize and Flags
    STRING(STRING&& other) noexcept;   // the same, taking over the buffer
    ~STRING();

    // Copies text and Flags; the target keeps its BlockSize. A null source makes
    // the target null.
    STRING& operator=(const STRING& other);
    STRING& operator=(STRING&& other) noexcept;
    STRING& operator=(const char* text);   // as assigning STRING(text)

    // The central primitive: sets the length to l (l < 0 does nothing), growing the
    // buffer when needed; copies l bytes from source when one is given. Without a
    // source a longer length exposes zero bytes and a shorter one writes no
    // terminator (the caller does).
    void Make(int l, const char* source);

    int Length() const { return StrLen; }
    bool NotNull() const { return Buffer != nullptr; }
    operator const char*() const { return Buffer; }   // null for a null string
    const char* Text() const { return Buffer ? Buffer : ""; }   // "" for a null string: for logs and C calls

    char& operator[](int i);          // i may address the terminator
    char operator[](int i) const;     // characters only

    // Appending. The C text goes through the NullGuard "STRING::Append op1";
    // length -1 means up to its NUL.
    STRING& Append(const char* text, int length = -1);
    STRING& Append(const STRING& other);              // other's StrLen bytes; null adds nothing
    STRING& AppendBytes(const void* data, int count); // raw: count bytes, NULs included
    STRING& operator+=(const char* text) { return Append(text, -1); }
    STRING& operator+=(const STRING& other) { return Append(other); }
    STRING& operator+=(char c) { return AppendBytes(&c, 1); }

    STRING Left(int n) const;
    STRING Right(int n) const;
    STRING Mid(int pos, int count = -1) const;   // never null

    void SetLength(int newlength);   // only shortens
    void CutLeft(int howmany);
    void CutRight(int howmany);
    void InsertChars(int howmany, int pos, char c);
    STRING& Insert(const char* text, int pos);

    // Replaces every occurrence of find; replaced text is never searched again.
    STRING& Replace(const char* find, const char* replacement, bool caseSensitive = true);
    // how: 'L', 'R' or 'B' (either case); strips characters of set from that end.
    STRING& Trim(char how = 'B', const char* set = " \t\r\n");
    STRING& ToUpper();

    int Pos(const char* str, int start = 0) const;    // -1 when not found
    int iPos(const char* str, int start = 0) const;   // ignoring case
    bool Find(const char* str, int* index = nullptr, int start = 0) const;
    bool iFind(const char* str, int* index = nullptr, int start = 0) const;

    // Field n of the text split at any of the delimiters; null when missing
    // (empty with TOKENFLAG_EMPTY). Adjacent delimiters give empty fields.
    STRING Token(int n, const char* delimiters, unsigned int flags = 0) const;
    STRING Line(int n, unsigned int flags = 0) const { return Token(n, "\n", flags); }
    STRING Word(int n, unsigned int flags = 0) const { return Token(n, " ", flags); }

    // printf-style; the output is bounded to 2046 (Format) and 4094 (AppendFormat)
    // characters, longer output asserts and is cut. Return the formatter's count.
    int Format(const char* format, ...) STRING_PRINTF(2, 3);
    int AppendFormat(const char* format, ...) STRING_PRINTF(2, 3);

    // Codecs. A null string gives a null result, an empty one an empty result.
    STRING Escape(const char* extra = "") const;   // backslash escapes; extra: also as \xhh
    STRING Unescape(bool lenient) const;           // strict mode asserts on unknown escapes
    STRING ToHex() const;                          // "%02x" per byte
    STRING ToBase64(bool lineBreaks) const;        // lines of at most 76, each ending "\r\n"
    STRING FromBase64() const;                     // stops after the first pad group

    // Whole files. The callers' modes "w" and "r" are text modes: "\n" is CR LF on
    // disk, and Ctrl-Z ends a file being read (the same on every platform).
    // Save: false only when the file cannot be opened; Load: false, text unchanged.
    bool Save(const char* fileName, const char* mode = "w") const;
    bool Load(const char* fileName, const char* mode = "r");

private:
    void Grow(int needed);
    void AdaptBlockSize(int newBufLen);
    void Release();
};

// Concatenation: the left operand's characters followed by the right operand's C
// text. A null right operand adds "<NULL>", a null left one adds nothing.
// Note: like any overloaded ||, both sides are always evaluated.
STRING operator||(const STRING& left, const char* right);
STRING operator||(const STRING& left, const STRING& right);
STRING operator||(const char* left, const STRING& right);

// Case-insensitive comparison. nullAware: both null gives 0, exactly one null 1;
// otherwise null operands read as "<NULL>" (NullGuards "stricmp p1"/"stricmp p2").
int stricmp(const char* a, const char* b, bool nullAware);

// Equality ignores case and tells null apart from empty; orderings read null as "<NULL>".
bool operator==(const STRING& a, const STRING& b);
bool operator==(const STRING& a, const char* b);
bool operator==(const char* a, const STRING& b);
bool operator!=(const STRING& a, const STRING& b);
bool operator!=(const STRING& a, const char* b);
bool operator!=(const char* a, const STRING& b);
bool operator<(const STRING& a, const STRING& b);
bool operator<(const STRING& a, const char* b);
bool operator<(const char* a, const STRING& b);
bool operator>(const STRING& a, const STRING& b);
bool operator>(const STRING& a, const char* b);
bool operator>(const char* a, const STRING& b);
bool operator<=(const STRING& a, const STRING& b);
bool operator<=(const STRING& a, const char* b);
bool operator<=(const char* a, const STRING& b);
bool operator>=(const STRING& a, const STRING& b);
bool operator>=(const STRING& a, const char* b);
bool operator>=(const char* a, const STRING& b);

// A non-null p comes back unchanged. For a null p: "<NULL>", or null when bit 0
// of the mode word is set; bit 1 with a null substitute asserts "p!=NULL" with
// name as information. The mode word is reread from TORVOFAILONNULL (decimal)
// whenever that variable is set.
const char* NullGuard(const char* p, const char* name);

// The STRINGPOOL: every STRING buffer comes from and goes back to it. Up to 127
// free buffers of exactly 96 bytes are kept for reuse, under a CRITSECT created
// on the first allocation. After Shutdown (once, at the end of the program's main
// routine) everything goes straight to the heap.
class STRINGPOOL {
public:
    enum { MAXBUFFERS = 127, BUFFERSIZE = STRING_DEFAULTBLOCKSIZE };

    constexpr STRINGPOOL() : Buffers{}, Count(0), Lock(nullptr), Closed(0) {}

    void* Allocate(int size);                  // null when the heap has none
    void Release(void* p, int size);           // null p does nothing
    // Grows a heap buffer of oldSize to newSize keeping its first keep bytes;
    // null (p still valid) when the heap has none. Used for buffers larger
    // than the pooled size so that long texts can grow in place.
    void* Reallocate(void* p, int oldSize, int newSize, int keep);
    void Shutdown();
    int Stored();                              // free buffers held (0 to 127)
    bool IsClosed() const { return __atomic_load_n(&Closed, __ATOMIC_ACQUIRE) != 0; }

private:
    CRITSECT* GetLock();

    void* Buffers[MAXBUFFERS];
    int Count;
    CRITSECT* Lock;   // read and set atomically (the first allocation may race)
    int Closed;
};

extern STRINGPOOL StringPool;   // the process-wide pool all STRINGs use

// Shuts down the process-wide pool (called by the program's main routine).
inline void StringPoolShutdown() { StringPool.Shutdown(); }

} // extern "C++"
#endif // __cplusplus
