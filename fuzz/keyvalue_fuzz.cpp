// Key/value files (setup.cfg, order.cfg, distributor and advertisement files):
// any text parses without harm, and what the writer makes of the result reads
// back as the same table, in memory and through a file. Then the installer's
// language variants are applied to it.
#include <unistd.h>

#include <string>

#include "fuzzsupport.h"
#include "install.h"
#include "stringarray.h"

using fuzzsupport::Check;
using fuzzsupport::SameBytes;

namespace {

void CheckSameItems(STRINGARRAY& a, STRINGARRAY& b)
{
    Check(a.KeyArray.ItemCount == b.KeyArray.ItemCount, "item count after the round trip");
    Check(a.ValueArray.ItemCount == a.KeyArray.ItemCount, "keys and values of one length");
    for (int i = 0; i < a.KeyArray.ItemCount; i++) {
        const STRING& va = *a.ValueArray.ppItems[i];
        const STRING& vb = *b.ValueArray.ppItems[i];
        Check(SameBytes(*a.KeyArray.ppItems[i], *b.KeyArray.ppItems[i]), "key after the round trip");
        Check(SameBytes(va, vb), "value after the round trip");
        Check((va.Flags & STRINGFLAG_BINARY) == (vb.Flags & STRINGFLAG_BINARY), "binary flag after the round trip");
    }
}

// "#Key" is written as it stands, unescaped: a backslash in it comes back
// changed, a line feed in it starts lines of its own, and a key of the form
// "={{...}}" reads back as a base64 value.
bool KeyIsPlain(const STRING& key)
{
    for (int i = 0; i < key.Length(); i++)
        if (key[i] == '\\' || key[i] == '\n')
            return false;
    const std::string text(static_cast<const char*>(key), static_cast<size_t>(key.Length()));
    bool readsAsBinary = text.size() >= 5 && text.compare(0, 3, "={{") == 0 && text.compare(text.size() - 2, 2, "}}") == 0;
    return !readsAsBinary;
}

bool Holds(const STRING& text, char c)
{
    for (int i = 0; i < text.Length(); i++)
        if (text[i] == c)
            return true;
    return false;
}

// Keys are written as they stand too; a Ctrl-Z in one ends the file for a
// reader in text mode.
bool KeysHold(STRINGARRAY& table, char c)
{
    for (int i = 0; i < table.KeyArray.ItemCount; i++)
        if (Holds(*table.KeyArray.ppItems[i], c))
            return true;
    return false;
}

const std::string& FileName()
{
    static const std::string name = "keyvalue-" + std::to_string(getpid()) + ".cfg";
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Init();
    fuzzsupport::BoundAssertLog();
    STRING text = fuzzsupport::Bytes(data, size);

    STRINGARRAY first = STRINGARRAY::FromText(text);
    STRING written = first.ToText();
    STRINGARRAY second = STRINGARRAY::FromText(written);
    // A line feed in #Key (an escaped one, read back as a line feed) is written
    // as it stands and starts lines of its own, "#Handle=" among them.
    if (!Holds(first.Key, '\n')) {
        Check(first.Handle == second.Handle, "#Handle after the round trip");
        CheckSameItems(first, second);
        Check(SameBytes(written, second.ToText()) || !KeyIsPlain(first.Key), "the writer is not stable");
    }
    if (first.Key.NotNull() && KeyIsPlain(first.Key))
        Check(SameBytes(first.Key, second.Key), "#Key after the round trip");

    // Through a file: CR LF on disk and Ctrl-Z bytes are the text mode's business.
    if (!first.Key.NotNull() && !KeysHold(first, '\x1a')) {
        Check(first.Save(FileName().c_str()), "save");
        STRINGARRAY loaded;
        Check(loaded.Load(FileName().c_str()), "load");
        CheckSameItems(first, loaded);
        unlink(FileName().c_str());
    }

    // Lookups and the language variants of setup.cfg.
    for (int i = 0; i < first.KeyArray.ItemCount && i < 8; i++) {
        STRING key = *first.KeyArray.ppItems[i];
        Check(first.IndexOf(key) >= 0, "a loaded key is found");
    }
    ApplyLanguageKeys(first, ".ENG");
    for (int i = 0; i < first.KeyArray.ItemCount; i++)
        Check(first.KeyArray.ppItems[i]->NotNull(), "keys after the language variants");
    ConfigNumber(first, "DesktopIcon");
    return 0;
}
