// stringarray: see stringarray.h.
#include "stringarray.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "torvo.h"

namespace {
// On disk a binary value reads key=={{base64}}: ToText writes the '=' after the key and then this
// marker, so the raw text ParseLine sees after the first '=' starts with "={{". Escape("={}")
// writes '=', '{' and '}' of a text value as \x3d, \x7b and \x7d, so no text value can begin with
// this marker.
const char BINARYOPEN[] = "={{";
const char BINARYCLOSE[] = "}}";
const int BINARYOPENLEN = 3;
const int BINARYCLOSELEN = 2;

// Both markers must fit without overlapping, so at least five bytes. Example: raw "={{QUJD}}" (9
// bytes) matches and leaves the 4 base64 bytes "QUJD", which decode to "ABC".
bool IsBinaryValue(const char* raw, int length)
{
    return length >= BINARYOPENLEN + BINARYCLOSELEN && std::memcmp(raw, BINARYOPEN, BINARYOPENLEN) == 0 &&
           std::memcmp(raw + length - BINARYCLOSELEN, BINARYCLOSE, BINARYCLOSELEN) == 0;
}
} // namespace

STRINGARRAY::STRINGARRAY() : Handle(0) {}

STRINGARRAY::STRINGARRAY(STRINGARRAY&& other) noexcept : Handle(0)
{
    TakeOver(other);
}

STRINGARRAY& STRINGARRAY::operator=(const STRINGARRAY& other)
{
    if (&other == this)
        return *this;
    KeyArray = other.KeyArray;
    ValueArray = other.ValueArray;
    Handle = other.Handle;
    Key = other.Key;
    return *this;
}

STRINGARRAY::~STRINGARRAY() = default;

// Locks all four arrays, each table's keys before its values, then exchanges every member, so
// other ends up holding this table's former contents.
void STRINGARRAY::TakeOver(STRINGARRAY& other)
{
    DYNARRAYLOCK keys(KeyArray);
    DYNARRAYLOCK values(ValueArray);
    DYNARRAYLOCK otherKeys(other.KeyArray);
    DYNARRAYLOCK otherValues(other.ValueArray);
    KeyArray.Swap(other.KeyArray);
    ValueArray.Swap(other.ValueArray);
    std::swap(Handle, other.Handle);
    std::swap(Key, other.Key);
}

// Relies on KeyArray being sorted. Example: keys "alpha", "Beta", "gamma" and key "b": "alpha"
// compares smaller, "Beta" greater (its 'e' against the end of "b"), so the scan stops there and
// returns -1.
int STRINGARRAY::IndexOf(const char* key)
{
    DYNARRAYLOCK lock(KeyArray);
    for (int32_t i = 0; i < KeyArray.ItemCount; ++i) {
        int c = stricmp(*KeyArray.ppItems[i], key, false);
        if (c == 0)
            return i;
        if (c > 0)
            break;
    }
    return -1;
}

bool STRINGARRAY::Has(const char* key)
{
    return IndexOf(key) != -1;
}

// The scan leaves i at the first key that sorts after key, so inserting there keeps KeyArray
// sorted; the value goes in at the same i, keeping both arrays parallel. Assigning through the
// returned reference changes the stored value.
STRING& STRINGARRAY::Value(const char* key)
{
    DYNARRAYLOCK keys(KeyArray);
    DYNARRAYLOCK values(ValueArray);
    int32_t i = 0;
    for (; i < KeyArray.ItemCount; ++i) {
        int c = stricmp(*KeyArray.ppItems[i], key, false);
        if (c == 0)
            return ValueArray.Item(i);
        if (c > 0)
            break;
    }
    KeyArray.Insert(i, STRING(key));
    ValueArray.Insert(i, STRING());
    return ValueArray.Item(i);
}

// Unlike IndexOf this scans every key and compares null-aware, so a null key matches only a null
// key and is never read as "<NULL>".
bool STRINGARRAY::Remove(const char* key)
{
    DYNARRAYLOCK keys(KeyArray);
    DYNARRAYLOCK values(ValueArray);
    for (int32_t i = 0; i < KeyArray.ItemCount; ++i) {
        if (stricmp(*KeyArray.ppItems[i], key, true) == 0) {
            KeyArray.Remove(i);
            ValueArray.Remove(i);
            return true;
        }
    }
    return false;
}

DYNARRAY STRINGARRAY::Keys()
{
    return DYNARRAY(KeyArray);
}

int STRINGARRAY::Count()
{
    return KeyArray.Count();
}

// Parses into a separate table first, so a file that cannot be opened leaves this one alone. On
// success Handle and Key are replaced too (0 and null when the file lacks those lines); mode "r"
// lets STRING::Load turn CR LF into LF.
bool STRINGARRAY::Load(const char* fileName)
{
    STRING text;
    if (!text.Load(fileName, "r"))
        return false;
    STRINGARRAY loaded = FromText(text);
    TakeOver(loaded);
    return true;
}

bool STRINGARRAY::Save(const char* fileName)
{
    return ToText().Save(fileName, "w");
}

// Starts from an empty, not null, text, so an empty table still saves an empty file. A null value
// writes just "key=", which reads back as an empty value, not a null one.
STRING STRINGARRAY::ToText()
{
    DYNARRAYLOCK keys(KeyArray);
    DYNARRAYLOCK values(ValueArray);
    STRING text;
    text.Make(0, "");
    if (Handle != 0)
        text.AppendFormat("#Handle=%d\n", static_cast<int>(Handle));
    if (Key.NotNull()) {
        text.Append("#Key=");
        text.Append(Key);
        text.Append("\n");
    }
    for (int32_t i = 0; i < KeyArray.ItemCount; ++i) {
        const STRING& value = *ValueArray.ppItems[i];
        text.Append(*KeyArray.ppItems[i]);
        text.Append("=");
        if (value.Flags & STRINGFLAG_BINARY) {
            text.Append(BINARYOPEN);
            text.Append(value.ToBase64(false));
            text.Append(BINARYCLOSE);
        } else if (value.NotNull()) {
            // Escape turns line feeds, CRs, NULs and bytes outside 32..127 into backslash
            // sequences, so each entry stays on one line.
            text.Append(value.Escape("={}"));
        }
        text.Append("\n");
    }
    return text;
}

// The key ends at the first '=', so a key can never hold '=' while its value may. A line without
// '=' makes the Find check fail, which reports the line, and is then skipped.
void STRINGARRAY::ParseLine(const char* line, int length)
{
    const char* eq = static_cast<const char*>(std::memchr(line, '=', static_cast<size_t>(length)));
    if (!eq) {
        STRING item;
        item.Make(length, line);
        VERIFY_INFO(item.Find("="), item);
        return;
    }
    STRING* key = new STRING;
    key->Make(static_cast<int>(eq - line), line);
    const char* raw = eq + 1;
    int rawLength = length - static_cast<int>(raw - line);

    STRING* value = new STRING;
    if (IsBinaryValue(raw, rawLength)) {
        STRING base64;
        base64.Make(rawLength - BINARYOPENLEN - BINARYCLOSELEN, raw + BINARYOPENLEN);
        *value = base64.FromBase64();
        // Set after the assignment, because moving FromBase64's result in copies that result's
        // flags over the value's.
        value->Flags |= STRINGFLAG_BINARY;
    } else {
        STRING escaped;
        escaped.Make(rawLength, raw);
        *value = escaped.Unescape(false);
    }

    // Both special names match in any letter case; an empty "#Handle=" gives atol("") = 0. Their
    // key and value objects are deleted below, while ordinary entries pass ownership to the arrays
    // through AddOwned.
    if (stricmp(*key, "#Handle", true) == 0) {
        Handle = value->NotNull() ? static_cast<int32_t>(std::atol(*value)) : 0;
    } else if (stricmp(*key, "#Key", true) == 0) {
        Key = *value;
    } else {
        KeyArray.AddOwned(key);
        ValueArray.AddOwned(value);
        return;
    }
    delete key;
    delete value;
}

STRINGARRAY STRINGARRAY::FromText(const STRING& text)
{
    // One pass over the text; the lines are those of Line(0), Line(1), ... so a
    // final line without a line feed counts too.
    STRINGARRAY result;
    const char* data = text.Buffer;
    int length = text.StrLen;
    int start = 0;
    // Example: "a=1\n\nb=2" gives the lines "a=1", "" and "b=2"; the empty one is skipped by end >
    // start. After a final line feed start equals length, memchr over 0 bytes finds nothing and
    // the loop ends. A null text gives an empty table.
    while (data && start <= length) {
        const void* nl = std::memchr(data + start, '\n', static_cast<size_t>(length - start));
        int end = nl ? static_cast<int>(static_cast<const char*>(nl) - data) : length;
        if (end > start)
            result.ParseLine(data + start, end - start);
        if (!nl)
            break;
        start = end + 1;
    }
    result.Sort();
    return result;
}

void STRINGARRAY::Sort()
{
    // Equal keys never trade places, exactly as in an adjacent-swap bubble sort,
    // so a stable sort with the same comparison gives the same order.
    DYNARRAYLOCK keys(KeyArray);
    DYNARRAYLOCK values(ValueArray);
    int32_t n = KeyArray.ItemCount;
    if (n < 2)
        return;
    // Arrays of different lengths cannot be permuted together; the mismatch is reported and both
    // stay as they are.
    if (ValueArray.ItemCount != n) {
        VERIFY(ValueArray.ItemCount==n);
        return;
    }
    // stricmp compares the lower-cased bytes up to the first NUL; lowering each
    // key once and comparing those texts as unsigned bytes gives the same order.
    STRING** keyItems = KeyArray.ppItems;
    std::vector<std::string> lowered(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // A null key goes through NullGuard like stricmp's first argument: "<NULL>" by default, or
        // empty when NullGuard returns null.
        const char* key = keyItems[i]->Buffer ? keyItems[i]->Buffer : NullGuard(nullptr, "stricmp p1");
        std::string& low = lowered[static_cast<size_t>(i)];
        for (const char* c = key ? key : ""; *c; ++c)
            low += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    // Sorting indices keeps each key tied to its value. Example: "b", "A", "a", lowered to "b",
    // "a", "a", give the order 1, 2, 0, that is "A", "a", "b". Only the item pointers are then
    // rewritten; the STRING objects stay where they are.
    std::stable_sort(order.begin(), order.end(), [&lowered](int32_t a, int32_t b) {
        return lowered[static_cast<size_t>(a)].compare(lowered[static_cast<size_t>(b)]) < 0;
    });
    std::vector<STRING*> sortedKeys(static_cast<size_t>(n));
    std::vector<STRING*> sortedValues(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        sortedKeys[static_cast<size_t>(i)] = keyItems[order[static_cast<size_t>(i)]];
        sortedValues[static_cast<size_t>(i)] = ValueArray.ppItems[order[static_cast<size_t>(i)]];
    }
    std::copy(sortedKeys.begin(), sortedKeys.end(), KeyArray.ppItems);
    std::copy(sortedValues.begin(), sortedValues.end(), ValueArray.ppItems);
}
