// stringarray: STRINGARRAY, the sorted key/value table that every
// configuration file of the system is, and its text file format.
//
// Keys compare ignoring case (stricmp) but keep their letter case. Duplicate
// keys survive a load in file order; lookups find the first of them.
//
// File format, one "key=value" per line (CR LF on disk):
//   #Handle=<n>        first, when Handle is not 0
//   #Key=<text>        next, when Key is not null; written as it stands
//   key=value          in key order; the value backslash-escaped (Escape("={}")),
//   key=={{base64}}    or base64 for a value flagged STRINGFLAG_BINARY
// No comments, no sections. A line without "=" is reported and skipped.
//
// Locking: keys' lock first, then values' lock, never the other way round.
#pragma once

#include <cstdint>

#include "dynarray.h"
#include "strings.h"

class STRINGARRAY {
public:
    int32_t Handle;           // "#Handle=%d"; 0 initially
    DYNARRAY KeyArray;        // sorted case-insensitively
    DYNARRAY ValueArray;      // the value at the same position as its key; may be null
    STRING Key;               // "#Key=%s"; null initially

    STRINGARRAY();
    STRINGARRAY(const STRINGARRAY& other) = default;
    STRINGARRAY(STRINGARRAY&& other) noexcept;
    STRINGARRAY& operator=(const STRINGARRAY& other);
    virtual ~STRINGARRAY();

    // Get-or-create: the value of the first key equal to key. A missing key is
    // inserted at its sorted position with a null value, whose reference comes back.
    STRING& Value(const char* key);
    // Position of the first equal key, or -1. The scan stops at the first key
    // that sorts after the wanted one.
    int IndexOf(const char* key);
    bool Has(const char* key);
    // Removes the first key equal to key (null-aware, full scan) with its value.
    bool Remove(const char* key);
    DYNARRAY Keys();          // deep copy of the keys
    int Count();

    // Load: false, contents unchanged, when the file cannot be opened. Save: false
    // only when the file cannot be opened.
    bool Load(const char* fileName);
    bool Save(const char* fileName);

    STRING ToText();
    static STRINGARRAY FromText(const STRING& text);
    // Stable sort of the keys (stricmp, null keys read as "<NULL>"), each value
    // moving with its key: equal keys keep their order.
    void Sort();

private:
    void ParseLine(const char* line, int length);
    void TakeOver(STRINGARRAY& other);
};
