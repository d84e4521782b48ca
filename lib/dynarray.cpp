// dynarray: see dynarray.h.
#include "dynarray.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "osys.h"
#include "torvo.h"

namespace {
// Each constructor allocates this many slots up front; GROWSLOTS is the step Enlarge uses when
// GrowBy is not positive.
const int32_t INITIALSLOTS = 64;
const int32_t GROWSLOTS = 64;

// calloc zeroes the slots, so unused pointers are null; a count of 0 or less gives null, which
// operator= relies on when it copies an array whose table was freed.
STRING** NewTable(int32_t slots)
{
    if (slots <= 0)
        return nullptr;
    return static_cast<STRING**>(std::calloc(static_cast<size_t>(slots), sizeof(STRING*)));
}
} // namespace

DYNARRAYLOCK::DYNARRAYLOCK(const DYNARRAY& array) : Lock(array.pLock)
{
    // Lock is null when its allocation failed; the array then runs without locking. Add and Read
    // call Insert while holding the lock, so one thread enters it twice.
    if (Lock)
        Lock->Enter();
}

DYNARRAYLOCK::~DYNARRAYLOCK()
{
    if (Lock)
        Lock->Leave();
}

DYNARRAY::DYNARRAY()
    : pLock(new (std::nothrow) CRITSECT), ppItems(NewTable(INITIALSLOTS)), ItemCount(0),
      MaxItems(INITIALSLOTS), GrowBy(GROWSLOTS)
{
    VERIFY(pLock);
    VERIFY(this->ppItems);
    // With no table, Enlarge's realloc of null starts a fresh one.
    if (!ppItems)
        MaxItems = 0;
}

DYNARRAY::DYNARRAY(const STRING& text, const char* delimiters) : DYNARRAY()
{
    for (int i = 0;; ++i) {
        STRING field = text.Token(i, delimiters);
        if (!field.NotNull())
            break;
        Add(field);
    }
}

DYNARRAY::DYNARRAY(const DYNARRAY& other) : DYNARRAY()
{
    *this = other;
}

DYNARRAY::DYNARRAY(DYNARRAY&& other) noexcept : DYNARRAY()
{
    DYNARRAYLOCK lock(other);
    // The other array keeps the fresh table built here, not a null one; the locks are never
    // exchanged.
    Swap(other);
}

DYNARRAY& DYNARRAY::operator=(const DYNARRAY& other)
{
    if (&other == this)
        return *this;
    // Copy under the other's lock only, then swap in under ours: never both at
    // once, so two threads assigning in opposite directions cannot deadlock.
    DYNARRAY copy;
    {
        DYNARRAYLOCK lock(other);
        copy.FreeItems();
        copy.ppItems = NewTable(other.MaxItems);
        // When allocation fails, MaxItems 0 bounds the loop, so nothing is copied.
        copy.MaxItems = copy.ppItems ? other.MaxItems : 0;
        copy.GrowBy = other.GrowBy;
        for (int32_t i = 0; i < other.ItemCount && i < copy.MaxItems; ++i)
            copy.ppItems[copy.ItemCount++] = new STRING(*other.ppItems[i]);
    }
    DYNARRAYLOCK lock(*this);
    // The old items end up in copy and are freed by its destructor after the lock, declared later,
    // has been released.
    Swap(copy);
    return *this;
}

DYNARRAY::~DYNARRAY()
{
    FreeItems();
    delete pLock;
    pLock = nullptr;
}

int DYNARRAY::Compare(const char* a, const char* b, int flags)
{
    // Bit 1 compares numerically: "10" against "9" is positive, while the text comparison below is
    // negative.
    if (flags & 1)
        return std::atoi(NullGuard(a, "atoi")) - std::atoi(NullGuard(b, "atoi"));
    const char* pa = NullGuard(a, "DYNARRAY::Compare a");
    const char* pb = NullGuard(b, "DYNARRAY::Compare b");
    if (!pa || !pb)
        return (pa ? 1 : 0) - (pb ? 1 : 0);
    int c = std::strcmp(pa, pb);   // strcmp compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int DYNARRAY::Count()
{
    DYNARRAYLOCK lock(*this);
    return ItemCount;
}

STRING& DYNARRAY::Item(int i)
{
    DYNARRAYLOCK lock(*this);
    if (!(i >= 0 && i < this->MaxItems)) {
        STRING info;
        info.Format("i==%d", i);
        VERIFY_INFO(i>=0 && i<this->MaxItems, info);
        // An index out of range returns NoItem, reset to null, so the caller still gets a
        // reference; writing through it changes only NoItem.
        NoItem = STRING();
        return NoItem;
    }
    if (!(i < this->ItemCount)) {
        STRING info;
        info.Format("i==%d", i);
        VERIFY_INFO(i<this->ItemCount, info);
        NoItem = STRING();
        return NoItem;
    }
    return *ppItems[i];
}

bool DYNARRAY::Enlarge()
{
    // realloc rather than a fresh table: large tables then grow in place and a
    // long file does not copy its table once per 64 lines.
    int32_t slots = MaxItems + (GrowBy > 0 ? GrowBy : GROWSLOTS);
    // Callers hold the lock. If realloc fails the old table stays valid and the insert is skipped;
    // otherwise 64 slots become 128.
    void* table = std::realloc(ppItems, sizeof(STRING*) * static_cast<size_t>(slots));
    if (!table) {
        VERIFY(this->ppItems);
        return false;
    }
    ppItems = static_cast<STRING**>(table);
    // The new slots are zeroed to keep unused pointers null.
    std::memset(ppItems + MaxItems, 0, sizeof(STRING*) * static_cast<size_t>(slots - MaxItems));
    MaxItems = slots;
    VERIFY(this->ItemCount<this->MaxItems);
    return true;
}

void DYNARRAY::Insert(int pos, const STRING& item)
{
    DYNARRAYLOCK lock(*this);
    if (!(pos >= 0 && pos <= this->ItemCount)) {
        STRING info;
        info.Format("%d/%d", pos, ItemCount);
        VERIFY_INFO(pos>=0 && pos<=this->ItemCount, info);
        return;
    }
    if (ItemCount >= MaxItems && !Enlarge())
        return;
    // Only pointers move; pos == ItemCount appends.
    std::memmove(ppItems + pos + 1, ppItems + pos, sizeof(STRING*) * static_cast<size_t>(ItemCount - pos));
    ppItems[pos] = new STRING(item);
    ++ItemCount;
}

void DYNARRAY::Add(const STRING& item)
{
    DYNARRAYLOCK lock(*this);
    Insert(ItemCount, item);
}

void DYNARRAY::AddOwned(STRING* item)
{
    DYNARRAYLOCK lock(*this);
    if (ItemCount >= MaxItems && !Enlarge()) {
        // The item is owned from the call on, so it is deleted when there is no room for it.
        delete item;
        return;
    }
    ppItems[ItemCount++] = item;
}

void DYNARRAY::Remove(int pos)
{
    DYNARRAYLOCK lock(*this);
    if (!(pos >= 0 && pos < this->ItemCount)) {
        VERIFY(pos>=0 && pos<this->ItemCount);
        return;
    }
    delete ppItems[pos];
    std::memmove(ppItems + pos, ppItems + pos + 1, sizeof(STRING*) * static_cast<size_t>(ItemCount - pos - 1));
    // The freed last slot is set to null.
    ppItems[--ItemCount] = nullptr;
}

// Takes no lock: callers hold it or own the object alone. MaxItems 0 makes the next insert grow
// the table from nothing.
void DYNARRAY::FreeItems()
{
    for (int32_t i = 0; i < ItemCount; ++i)
        delete ppItems[i];
    std::free(ppItems);
    ppItems = nullptr;
    ItemCount = 0;
    MaxItems = 0;
}

void DYNARRAY::Clear()
{
    DYNARRAYLOCK lock(*this);
    FreeItems();
}

void DYNARRAY::Swap(DYNARRAY& other)
{
    std::swap(ppItems, other.ppItems);
    std::swap(ItemCount, other.ItemCount);
    std::swap(MaxItems, other.MaxItems);
    std::swap(GrowBy, other.GrowBy);
}

int DYNARRAY::Read(const char* fileName, bool unescape)
{
    // STRING::Load reads in text mode on every platform: CR LF becomes "\n" and
    // Ctrl-Z ends the file, so lines of any length arrive whole.
    STRING text;
    if (!text.Load(fileName, "r"))
        return 0;
    DYNARRAYLOCK lock(*this);
    int stored = 0;
    const char* data = text.Buffer;
    int length = text.StrLen;
    int start = 0;
    while (start < length) {
        const void* nl = std::memchr(data + start, '\n', static_cast<size_t>(length - start));
        int end = nl ? static_cast<int>(static_cast<const char*>(nl) - data) : length;
        STRING line;
        line.Make(end - start, data + start);
        if (unescape)
            line = line.Unescape(false);
        // Lines go in at 0, 1, 2, ahead of any existing items. "a\n\nb\n" gives "a", "" and "b",
        // with no empty line after the final newline.
        Insert(stored++, line);
        start = end + 1;
    }
    return stored;
}
