// dynarray: DYNARRAY, a growable array of owned STRINGs guarded by its own
// re-entrant lock. Used for file lists, attachment lists and the lines of a
// text file.
//
// Items are deep copies: Insert stores a new STRING copy-constructed from the
// argument (text, BlockSize and Flags). The array owns and frees its items.
// Every operation holds the lock for its duration; references returned by
// Item() are used after the lock is released, so the lock protects the table,
// not the strings in it.
#pragma once

#include <cstdint>

#include "strings.h"

class CRITSECT;
class STRINGARRAY;

class DYNARRAY {
public:
    // The members, in this order. Read them through Count() and Item(); the
    // table is only stable while the lock is held.
    CRITSECT* pLock;     // owned; guards every other member
    STRING** ppItems;    // owned table of MaxItems slots; 0..ItemCount-1 hold items, the rest null
    int32_t ItemCount;
    int32_t MaxItems;    // 64 at construction
    int32_t GrowBy;      // slots added when the table is full; 64

    DYNARRAY();
    // The fields Token(0, delimiters), Token(1, ...), ... of text up to the first null one.
    DYNARRAY(const STRING& text, const char* delimiters);
    DYNARRAY(const DYNARRAY& other);              // same MaxItems, GrowBy, deep copies
    DYNARRAY(DYNARRAY&& other) noexcept;          // takes the other's items; the other is left empty
    DYNARRAY& operator=(const DYNARRAY& other);   // frees own items, then deep copies

    // flags bit 0: difference of the decimal values (atoi); otherwise a byte-wise
    // unsigned comparison giving -1, 0 or 1. Null texts read as "<NULL>".
    virtual int Compare(const char* a, const char* b, int flags);
    virtual ~DYNARRAY();

    int Count();
    // The stored item, changeable in place. A bad position asserts and yields
    // a null scratch string that belongs to no slot.
    STRING& Item(int i);
    void Insert(int pos, const STRING& item);   // pos 0..ItemCount
    void Add(const STRING& item);
    void Remove(int pos);
    void Clear();                               // frees the items and the table

    // Reads a text file line by line (CR LF or LF) and inserts the lines, in file
    // order, in front of the items already present; strict Unescape of each line
    // when asked. Empty lines are kept, a final line feed adds no empty item.
    // Returns the number of lines stored, 0 when the file cannot be opened.
    int Read(const char* fileName, bool unescape);

private:
    friend class STRINGARRAY;

    bool Enlarge();
    void Swap(DYNARRAY& other);   // exchanges the items, not the locks
    void FreeItems();
    // Appends an item the array takes over (no copy); for bulk loading.
    void AddOwned(STRING* item);

    STRING NoItem;
};

// Holds a DYNARRAY's lock for the life of the object.
class DYNARRAYLOCK {
public:
    explicit DYNARRAYLOCK(const DYNARRAY& array);
    ~DYNARRAYLOCK();
    DYNARRAYLOCK(const DYNARRAYLOCK&) = delete;
    DYNARRAYLOCK& operator=(const DYNARRAYLOCK&) = delete;

private:
    CRITSECT* Lock;
};
