// Tests of STRING and the string pool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "strings.h"
#include "testpaths.h"
#include "torvo.h"
#include "stringtext.h"
#include "filebytes.h"

namespace {

// All 256 byte values in ascending order.
std::string AllBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; i++)
        bytes += static_cast<char>(i);
    return bytes;
}

// Builds a STRING with an explicit length so embedded NULs survive.
STRING FromBytes(const std::string& bytes)
{
    STRING s;
    s.Make(static_cast<int>(bytes.size()), bytes.data());
    return s;
}

void SetEnv(const char* name, const char* value)
{
#ifdef _WIN32
    // On Windows an empty value removes the variable, so a null value maps to the empty one.
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// What the assertion handler appends to "assert.log" from now on. Dialogs are
// switched off meanwhile; nested ones put back what the outer one set.
class Assertions {
public:
    // The log's size at construction marks where this instance starts reading. The setting that
    // SetNoAssertDialog returns is kept so the destructor can put it back.
    Assertions() : start_(ReadAll("assert.log").size()), dialogWasOff_(SetNoAssertDialog(true)) {}
    ~Assertions() { SetNoAssertDialog(dialogWasOff_); }

    std::string Log() const { return ReadAll("assert.log").substr(start_); }
    bool Raised(const std::string& condition) const
    {
        // An assertion counts only if its exact "Condition: " line, ending in CR LF, appears after
        // the starting point.
        return Log().find("Condition: " + condition + "\r\n") != std::string::npos;
    }
    bool None() const { return Log().empty(); }

private:
    size_t start_;
    bool dialogWasOff_;
};

// Sets TORVOFAILONNULL for one test. The guard keeps the last mode it read,
// so the mode goes back to 0 through one guarded null operand before the
// variable is removed.
class FailOnNull {
public:
    explicit FailOnNull(const char* mode) { SetEnv("TORVOFAILONNULL", mode); }
    ~FailOnNull()
    {
        SetEnv("TORVOFAILONNULL", "0");
        NullGuard(nullptr, "reset");
        SetEnv("TORVOFAILONNULL", nullptr);
    }
};

// ---------------------------------------------------------------------------

TEST(StringNull, DefaultIsNullAndMakeZeroIsEmpty)
{
    // A default STRING is null, with a null buffer pointer, a 96-byte block size and no flags.
    // Make with length 0 gives an empty but non-null text. A null pointer or a null STRING
    // constructs null, and "" does not.
    STRING s;
    EXPECT_FALSE(s.NotNull());
    EXPECT_EQ(0, s.Length());
    EXPECT_EQ(nullptr, static_cast<const char*>(s));
    EXPECT_EQ(96, s.BlockSize);
    EXPECT_EQ(0u, s.Flags);

    s.Make(0, "");
    EXPECT_TRUE(s.NotNull());
    EXPECT_EQ(0, s.Length());
    EXPECT_STREQ("", s);

    EXPECT_FALSE(STRING(static_cast<const char*>(nullptr)).NotNull());
    EXPECT_FALSE(STRING(STRING()).NotNull());
    EXPECT_TRUE(STRING("").NotNull());
}

TEST(StringNull, AssigningNullReleasesTheBuffer)
{
    STRING s("text");
    // Assigning a null STRING or a null pointer makes the text null again and frees the buffer,
    // leaving BufLen 0.
    s = STRING();
    EXPECT_FALSE(s.NotNull());
    EXPECT_EQ(0, s.BufLen);
    s = "again";
    s = static_cast<const char*>(nullptr);
    EXPECT_FALSE(s.NotNull());
}

TEST(StringCompare, EqualityIgnoresCaseAndSeparatesNullFromEmpty)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Setup", "SETUP", true}, {"Setup", "Setup2", false}, {nullptr, "", false},
        {"", nullptr, false},     {nullptr, nullptr, true},   {"", "", true},
    };
    for (const Case& c : cases) {
        // Case is ignored, and null equals only null, never "". Every case is checked through both
        // operators and with a plain pointer on either side.
        STRING a(c.a), b(c.b);
        SCOPED_TRACE(std::string(c.a ? c.a : "null") + " vs " + (c.b ? c.b : "null"));
        EXPECT_EQ(c.equal, a == b);
        EXPECT_EQ(!c.equal, a != b);
        EXPECT_EQ(c.equal, a == c.b);
        EXPECT_EQ(c.equal, c.a == b);
    }
}

TEST(StringCompare, OrderingIgnoresCaseAndReadsNullAsPlaceholder)
{
    EXPECT_TRUE(STRING("apple") < STRING("Banana"));
    EXPECT_TRUE(STRING("Banana") > "apple");
    EXPECT_TRUE("APPLE" <= STRING("apple"));
    EXPECT_TRUE(STRING("apple") >= "APPLE");
    // The last argument of stricmp decides how a null reads. With false, a null reads as "<null>"
    // and compares equal to it. With true, a null against any text gives 1 whichever side it is
    // on, and two nulls give 0.
    EXPECT_EQ(0, stricmp(nullptr, "<null>", false));
    EXPECT_EQ(1, stricmp(nullptr, "x", true));
    EXPECT_EQ(1, stricmp("x", nullptr, true));
    EXPECT_EQ(0, stricmp(nullptr, nullptr, true));
}

// ---------------------------------------------------------------------------
// Growth

struct Growth {
    int length;      // StrLen reached by the append that grew the buffer
    int bufLen;
    int blockSize;
};

// Appends single characters and records each append that changed BufLen, with the length reached
// and the block size then in force.
std::vector<Growth> AppendOneByOne(STRING& s, int upTo)
{
    std::vector<Growth> growths;
    int last = s.BufLen;
    for (int i = 0; i < upTo; i++) {
        s += 'x';
        if (s.BufLen != last) {
            growths.push_back({s.StrLen, s.BufLen, s.BlockSize});
            last = s.BufLen;
        }
    }
    return growths;
}

TEST(StringGrowth, AppendingOneCharacterFollowsTheBlockTable)
{
    const Growth table[] = {
        {1, 96, 96},            {96, 192, 96},          {960, 1056, 1024},     {1056, 2048, 1024},
        {3072, 4096, 2048},     {6144, 8192, 4096},     {28672, 32768, 16382}, {32768, 49146, 24576},
        {49152, 73728, 36864},  {249856, 374784, 131072},
    };
    STRING s;
    std::vector<Growth> growths = AppendOneByOne(s, 700000);
    // 34 growths happen up to 700000 characters, and ten of them are checked. The first append
    // gives one 96-byte block. At 96 characters that block has no room left for the terminator, so
    // BufLen becomes 192.
    EXPECT_EQ(34u, growths.size());
    for (const Growth& want : table) {
        bool found = false;
        for (const Growth& g : growths) {
            if (g.length != want.length)
                continue;
            found = true;
            EXPECT_EQ(want.bufLen, g.bufLen) << "at length " << want.length;
            EXPECT_EQ(want.blockSize, g.blockSize) << "at length " << want.length;
        }
        EXPECT_TRUE(found) << "no growth at length " << want.length;
    }
    EXPECT_TRUE(s.Flags & STRINGFLAG_DYNABLOCK);
    // Every growth is zero-filled beyond the text.
    for (int i = s.StrLen; i < s.BufLen; i++)
        ASSERT_EQ(0, s.Buffer[i]);
}

TEST(StringGrowth, DynablockStartsAt32KAndIsLogged)
{
    // The log goes to the binary folder under a fixed name and is removed before and after. At
    // 28671 characters the flag is still off; the following appends pass 32768, where the buffer
    // grows with block size 24576 and both log lines appear.
    std::string logName = testpaths::Binary("strings_growth.log");
    std::remove(logName.c_str());
    ASSERT_TRUE(LogOption(("/LOGIT:" + logName).c_str()));
    STRING s;
    AppendOneByOne(s, 28671);
    EXPECT_FALSE(s.Flags & STRINGFLAG_DYNABLOCK);
    AppendOneByOne(s, 40000);
    LogOption("/LOGITCLOSE");
    EXPECT_TRUE(s.Flags & STRINGFLAG_DYNABLOCK);
    std::string log = ReadAll(logName);
    EXPECT_NE(std::string::npos, log.find("STRING::Make Upgrade String to STRINGFLAG_DYNABLOCK\r\n"));
    EXPECT_NE(std::string::npos, log.find("STRING::Make STRINGFLAG_DYNABLOCK new blocksize 24576\r\n"));
    std::remove(logName.c_str());
}

TEST(StringGrowth, MakeAllocatesWholeBlocksBeyondTheTerminator)
{
    const char text[200] = "";
    STRING a, b;
    a.Make(95, text);
    b.Make(94, text);
    // With 96-byte blocks, 94 characters and the terminator fit in one block, while 95 characters
    // and the terminator, which fill it exactly, already take two.
    EXPECT_EQ(192, a.BufLen);
    EXPECT_EQ(96, b.BufLen);
    a.Make(-1, text);   // does nothing
    EXPECT_EQ(95, a.StrLen);
}

TEST(StringGrowth, CopyTakesBlockSizeAndFlagsAssignmentOnlyFlags)
{
    STRING source(200);
    source = "binary";
    source.Flags |= STRINGFLAG_BINARY;

    STRING copy(source);
    // Copy construction takes the block size and flags of the source and so gets one 200-byte
    // buffer. Assignment takes the flags and text but keeps the target's block size of 500, and a
    // plain source clears the flags.
    EXPECT_EQ(200, copy.BlockSize);
    EXPECT_EQ(static_cast<unsigned>(STRINGFLAG_BINARY), copy.Flags);
    EXPECT_EQ("binary", Text(copy));
    EXPECT_EQ(200, copy.BufLen);

    STRING target(500);
    target = source;
    EXPECT_EQ(500, target.BlockSize);
    EXPECT_EQ(static_cast<unsigned>(STRINGFLAG_BINARY), target.Flags);
    EXPECT_EQ("binary", Text(target));
    target = STRING("plain");
    EXPECT_EQ(0u, target.Flags);
    EXPECT_EQ(500, target.BlockSize);

    STRING self("same");
    STRING& alias = self;
    // Assigning a string to itself through a reference keeps its text.
    self = alias;
    EXPECT_EQ("same", Text(self));
}

// ---------------------------------------------------------------------------
// Appending and concatenation

TEST(StringAppend, NullOperandsReadAsPlaceholderOnTheRightOnly)
{
    STRING s("x");
    s.Append(nullptr, -1);
    // A null text on the right of Append or || reads as "<NULL>", while a null on the left adds
    // nothing.
    EXPECT_EQ("x<NULL>", Text(s));

    EXPECT_EQ("x<NULL>", Text(STRING("x") || static_cast<const char*>(nullptr)));
    EXPECT_EQ("x<NULL>", Text(STRING("x") || STRING()));
    EXPECT_EQ("x", Text(STRING() || "x"));
    EXPECT_EQ("x", Text(static_cast<const char*>(nullptr) || STRING("x")));
    EXPECT_EQ("ab", Text("a" || STRING("b")));

    STRING n;
    n.Append(STRING());
    EXPECT_FALSE(n.NotNull()) << "a null STRING appends nothing";
}

TEST(StringAppend, KeepsEmbeddedNulsAndSurvivesItsOwnText)
{
    STRING s;
    // With an explicit length the embedded NUL is kept.
    s.Append("a\0b", 3);
    EXPECT_EQ(std::string("a\0b", 3), Text(s));

    STRING grow("0123456789");
    for (int i = 0; i < 12; i++)
        grow.Append(grow);   // the source moves while the buffer grows
    // Each self-append doubles the text, so twelve of them turn 10 characters into 10 << 12, that
    // is 40960, still ending in the original ten.
    EXPECT_EQ(10 << 12, grow.Length());
    EXPECT_EQ(std::string("0123456789"), Text(grow.Right(10)));

    STRING tail("abcdefgh");
    tail.Make(95, nullptr);
    tail.SetLength(8);
    // The source lies inside the buffer being extended, and the appended bytes must still be the
    // old "efgh".
    tail.Append(tail.Buffer + 4, 4);   // inside the buffer, forcing growth
    EXPECT_EQ("abcdefghefgh", Text(tail));
}

// ---------------------------------------------------------------------------
// Pieces and editing

TEST(StringPieces, MidLeftRight)
{
    STRING abc("abc");
    struct Case {
        STRING got;
        const char* want;
    } cases[] = {
        {abc.Mid(5, 3), ""},   {abc.Mid(1), "bc"},  {abc.Mid(1, 1), "b"}, {abc.Mid(1, 10), "bc"},
        {abc.Right(10), "abc"}, {abc.Right(2), "bc"}, {abc.Right(0), ""},  {abc.Left(2), "ab"},
        {abc.Left(10), "abc"}, {STRING().Mid(0), ""},
    };
    for (const Case& c : cases) {
        // Every piece is non-null, even when the start lies past the end or the source is null,
        // and counts beyond the text are cut to what is there.
        EXPECT_TRUE(c.got.NotNull()) << c.want;
        EXPECT_EQ(c.want, Text(c.got));
    }
}

TEST(StringEditing, CutInsertAndSetLength)
{
    // InsertChars takes the count, the position and the character, so (2, 1, '-') gives
    // "a--bcdef", while at position 6 it changes nothing. Insert at 6 appends and past the end
    // does nothing. CutLeft beyond the length empties the text, and a longer SetLength is ignored.
    struct Case {
        const char* name;
        void (*edit)(STRING&);
        const char* want;
    } cases[] = {
        {"CutLeft 2", [](STRING& s) { s.CutLeft(2); }, "cdef"},
        {"CutLeft 0", [](STRING& s) { s.CutLeft(0); }, "abcdef"},
        {"CutLeft all", [](STRING& s) { s.CutLeft(9); }, ""},
        {"CutRight 2", [](STRING& s) { s.CutRight(2); }, "abcd"},
        {"CutRight all", [](STRING& s) { s.CutRight(6); }, ""},
        {"SetLength 3", [](STRING& s) { s.SetLength(3); }, "abc"},
        {"SetLength longer", [](STRING& s) { s.SetLength(10); }, "abcdef"},
        {"InsertChars", [](STRING& s) { s.InsertChars(2, 1, '-'); }, "a--bcdef"},
        {"InsertChars at end", [](STRING& s) { s.InsertChars(2, 6, '-'); }, "abcdef"},
        {"Insert", [](STRING& s) { s.Insert("XY", 3); }, "abcXYdef"},
        {"Insert at end", [](STRING& s) { s.Insert("XY", 6); }, "abcdefXY"},
        {"Insert past end", [](STRING& s) { s.Insert("XY", 7); }, "abcdef"},
        {"Insert own text", [](STRING& s) { s.Insert(s.Buffer + 4, 0); }, "efabcdef"},
        {"ToUpper", [](STRING& s) { s.ToUpper(); }, "ABCDEF"},
    };
    for (const Case& c : cases) {
        STRING s("abcdef");
        c.edit(s);
        EXPECT_EQ(c.want, Text(s)) << c.name;
        // After each edit the terminator must sit right at StrLen.
        EXPECT_EQ(0, s.Buffer[s.StrLen]) << c.name;
    }
}

TEST(StringEditing, NegativeCountsAssertAndChangeNothing)
{
    Assertions asserts;
    STRING s("abc");
    s.CutLeft(-1);
    s.CutRight(-1);
    s.InsertChars(-1, 0, 'x');
    EXPECT_EQ("abc", Text(s));
    // Negative counts raise the named assertion and leave the text alone.
    EXPECT_TRUE(asserts.Raised("howmany>=0"));
    s.SetLength(-1);
    EXPECT_TRUE(asserts.Raised("newlength>=0"));
    s = "abc";
    s.Insert(s.Buffer, 1);
    EXPECT_TRUE(asserts.Raised("text!=this->Buffer"));
    // Inserting from the start of its own buffer raises an assertion, yet "abc" still goes in at
    // position 1.
    EXPECT_EQ("aabcbc", Text(s)) << "still done safely";
}

TEST(StringEditing, Replace)
{
    struct Case {
        const char* text;
        const char* find;
        const char* with;
        bool caseSensitive;
        const char* want;
    } cases[] = {
        {"aXa", "a", "aa", true, "aaXaa"},
        {"aXa", "a", "a", true, "aXa"},
        {"aXa", "", "b", true, "aXa"},
        {"Hello $PROGRAM, $PROG", "$PROGRAM", "Setup", true, "Hello Setup, $PROG"},
        {"AbcABCabc", "abc", "-", false, "---"},
        {"AbcABCabc", "abc", "-", true, "AbcABC-"},
        {"aaaa", "a", "", true, ""},
    };
    for (const Case& c : cases) {
        STRING s(c.text);
        // Matches are replaced left to right without rescanning the inserted text, so replacing
        // "a" by "aa" ends after one pass. An empty search text changes nothing, "$PROG" is not
        // matched by the longer "$PROGRAM", and false makes the search ignore case.
        s.Replace(c.find, c.with, c.caseSensitive);
        EXPECT_EQ(c.want, Text(s)) << c.text << " / " << c.find;
    }
    std::string longer(150, 'z');
    STRING grows("xyz");
    grows.Replace("z", longer.c_str());
    // Here the 150 new characters push the text past one 96-byte block.
    EXPECT_EQ("xy" + longer, Text(grows));
}

TEST(StringEditing, Trim)
{
    struct Case {
        const char* text;
        char how;
        const char* set;
        const char* want;
    } cases[] = {
        {"  a b  ", 'b', " ", "a b"}, {"  a b  ", 'L', " ", "a b  "}, {"  a b  ", 'r', " ", "  a b"},
        {" \t\r\n", 'B', " \t\r\n", ""}, {"xxaxx", 'B', "x", "a"},       {"a", 'B', "", "a"},
    };
    for (const Case& c : cases) {
        STRING s(c.text);
        s.Trim(c.how, c.set);
        // The mode letter counts in any case, and an empty set trims nothing. A text trimmed to
        // nothing stays non-null, while a null text stays null.
        EXPECT_EQ(c.want, Text(s)) << "[" << c.text << "] " << c.how;
        EXPECT_TRUE(s.NotNull());
    }
    STRING null;
    null.Trim('B', " ");
    EXPECT_FALSE(null.NotNull());

    Assertions asserts;
    STRING s(" a ");
    s.Trim('x', " ");
    // An unknown mode letter raises the assertion and leaves the text untouched.
    EXPECT_TRUE(asserts.Raised("how=='L' || how=='R' || how=='B'"));
    EXPECT_EQ(" a ", Text(s));
}

// ---------------------------------------------------------------------------
// Searching and fields

TEST(StringSearch, PosAndIPos)
{
    STRING s("abcABCabc");
    struct Case {
        const char* find;
        int start;
        int pos;
        int ipos;
    } cases[] = {
        {"abc", 0, 0, 0}, {"abc", 1, 6, 3}, {"ABC", 0, 3, 0}, {"x", 0, -1, -1},
        {"c", 9, -1, -1}, {"c", 20, -1, -1}, {"", 2, 2, 2},   {"cA", 0, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pos, s.Pos(c.find, c.start)) << c.find << " from " << c.start;
        // Pos matches case exactly and iPos ignores it. A start at or past the end gives -1, and
        // an empty search text gives the start itself. Find and iFind write -1 into the index when
        // nothing is found.
        EXPECT_EQ(c.ipos, s.iPos(c.find, c.start)) << c.find << " from " << c.start;
    }
    int index = 99;
    EXPECT_TRUE(s.iFind("bca", &index));
    EXPECT_EQ(1, index);
    EXPECT_FALSE(s.Find("bca", &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(-1, STRING().Pos("a"));
}

TEST(StringToken, FieldsNullWhenMissing)
{
    STRING s("a||c");
    // Fields count from 0, and an empty field is empty but non-null. Past the last field the
    // result is null unless TOKENFLAG_EMPTY asks for an empty text. TOKENFLAG_REST returns the
    // rest of the text, delimiters included, and each character of the delimiter text separates
    // fields.
    EXPECT_EQ("a", Text(s.Token(0, "|")));
    EXPECT_EQ("", Text(s.Token(1, "|")));
    EXPECT_TRUE(s.Token(1, "|").NotNull());
    EXPECT_EQ("c", Text(s.Token(2, "|")));
    EXPECT_FALSE(s.Token(3, "|").NotNull());
    EXPECT_EQ("", Text(s.Token(3, "|", TOKENFLAG_EMPTY)));
    EXPECT_EQ("v=w", Text(STRING("k=v=w").Token(1, "=", TOKENFLAG_REST)));
    EXPECT_EQ("v", Text(STRING("k=v=w").Token(1, "=")));
    EXPECT_EQ("b", Text(STRING("a;b|c").Token(1, ";|")));
    EXPECT_EQ("", Text(STRING("a|").Token(1, "|")));
    EXPECT_FALSE(STRING().Token(0, "|").NotNull());
    EXPECT_EQ("two", Text(STRING("one\ntwo\n").Line(1)));
    EXPECT_EQ("words", Text(STRING("some words here").Word(1)));

    std::vector<std::string> walked;
    STRING list("x|y|z");
    // A null token ends the walk, which works because missing fields are null rather than empty.
    for (int i = 0; list.Token(i, "|").NotNull(); i++)
        walked.push_back(Text(list.Token(i, "|")));
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), walked);
}

// ---------------------------------------------------------------------------
// Formatting

TEST(StringFormat, BoundIs2046And4094Characters)
{
    Assertions asserts;
    STRING s("old");
    // Format returns the number of characters produced. The assertion rc<sizeof(buf)-1 passes at
    // 2046 and fails at 2047, which fits a 2048-byte buffer; AppendFormat passes at 4094, which
    // fits 4096. After an overlong text the length still matches strlen.
    EXPECT_EQ(2046, s.Format("%s", std::string(2046, 'a').c_str()));
    EXPECT_EQ(2046, s.Length());
    EXPECT_TRUE(asserts.None());

    s.Format("%s", std::string(2047, 'b').c_str());
    EXPECT_TRUE(asserts.Raised("rc<sizeof(buf)-1"));
    EXPECT_LE(s.Length(), 2046);
    EXPECT_EQ(static_cast<size_t>(s.Length()), std::strlen(s));

    Assertions more;
    STRING t("x");
    EXPECT_EQ(4094, t.AppendFormat("%s", std::string(4094, 'c').c_str()));
    EXPECT_EQ(4095, t.Length());
    EXPECT_TRUE(more.None());
    t.AppendFormat("%s", std::string(5000, 'd').c_str());
    EXPECT_TRUE(more.Raised("rc<sizeof(buf)-1"));
    EXPECT_LE(t.Length(), 4095 + 4094);
}

TEST(StringFormat, FormatsLikePrintf)
{
    STRING s;
    EXPECT_EQ(8, s.Format("%d-%s-%02x", 42, "ab", 10));
    EXPECT_EQ("42-ab-0a", Text(s));
    s.AppendFormat(" %.2f", 1.5);
    EXPECT_EQ("42-ab-0a 1.50", Text(s));
    // The argument points into s itself, and the result must still use the old text.
    s.Format("%s+", static_cast<const char*>(s));   // formats from its own text
    EXPECT_EQ("42-ab-0a 1.50+", Text(s));
    // The C99 forms work on every build, the Windows ones included.
    s.Format("%zu %lld %llx", static_cast<size_t>(7), -5LL, 0x123456789abULL);
    EXPECT_EQ("7 -5 123456789ab", Text(s));
}

// ---------------------------------------------------------------------------
// Codecs

TEST(StringEscape, ExampleAndAllBytesRoundTrip)
{
    STRING sample = FromBytes(std::string("a=b\r\n\xc8", 6));
    STRING escaped = sample.Escape("={}");
    // "=" becomes \\x3d, CR and LF become \\r and \\n, and byte c8 becomes \\xc8; Unescape with
    // false turns the result back into the sample.
    EXPECT_EQ("a\\x3db\\r\\n\\xc8", Text(escaped));
    EXPECT_EQ(Text(sample), Text(escaped.Unescape(false)));

    // Backslash, NUL, tab and Ctrl-Z get letter escapes and 0x01 a hex one, while 0x7f and the
    // space pass through as they are.
    EXPECT_EQ("\\\\\\0\\t\\z\\x01\x7f \\x7b\\x7d", Text(FromBytes(std::string("\\\0\t\x1a\x01\x7f {}", 9)).Escape("={}")));

    Assertions asserts;
    STRING all = FromBytes(AllBytes());
    for (const char* extra : {"", "={}"}) {
        STRING e = all.Escape(extra);
        for (int i = 0; i < e.Length(); i++) {
            unsigned char c = static_cast<unsigned char>(e.Buffer[i]);
            // With or without extra characters, every escaped byte lies between 32 and 127, and
            // both Unescape modes restore all 256 bytes without an assertion.
            ASSERT_TRUE(c >= 32 && c <= 127) << "escaped text holds only printable bytes";
        }
        EXPECT_EQ(AllBytes(), Text(e.Unescape(false)));
        EXPECT_EQ(AllBytes(), Text(e.Unescape(true)));
    }
    EXPECT_TRUE(asserts.None());
    // Escaping keeps an empty text empty and a null text null.
    EXPECT_EQ("", Text(STRING("").Escape()));
    EXPECT_FALSE(STRING().Escape().NotNull());
}

TEST(StringEscape, UnknownEscapes)
{
    STRING s("a\\qb");
    // With true an unknown escape stays as written. With false the backslash is dropped, the
    // letter is kept, and the whole text is logged as the assertion's Add. Info.
    EXPECT_EQ("a\\qb", Text(s.Unescape(true)));

    Assertions asserts;
    EXPECT_EQ("aqb", Text(s.Unescape(false)));
    EXPECT_TRUE(asserts.Raised("FALSE"));
    EXPECT_NE(std::string::npos, asserts.Log().find("Add. Info: a\\qb\r\n"));
}

TEST(StringEscape, MalformedHexAndTrailingBackslashStayInside)
{
    Assertions asserts;
    // Upper-case hex digits decode without an assertion.
    EXPECT_EQ("\x0a" "b", Text(STRING("\\x0Ab").Unescape(false)));
    EXPECT_TRUE(asserts.None());

    STRING bad = STRING("\\xg1").Unescape(false);
    EXPECT_TRUE(asserts.Raised("isxdigit(xdigit[0])"));
    // A bad first digit after \\x raises an assertion and leaves one byte. A text that ends after
    // one digit raises an assertion and leaves "ab" plus one byte.
    EXPECT_EQ(1, bad.Length());

    STRING cut = STRING("ab\\x4").Unescape(false);
    EXPECT_TRUE(asserts.Raised("isxdigit(xdigit[1])"));
    EXPECT_EQ(3, cut.Length());

    // A trailing backslash is kept with true and dropped with false.
    EXPECT_EQ("ab\\", Text(STRING("ab\\").Unescape(true)));
    EXPECT_EQ("ab", Text(STRING("ab\\").Unescape(false)));
}

TEST(StringHex, EveryByteAsTwoLowerCaseDigits)
{
    EXPECT_EQ("00417fc8ff", Text(FromBytes(std::string("\0A\x7f\xc8\xff", 5)).ToHex()));
    std::string hex = Text(FromBytes(AllBytes()).ToHex());
    // 256 bytes give 512 digits, ending with fd, fe and ff.
    EXPECT_EQ(512u, hex.size());
    EXPECT_EQ("fdfeff", hex.substr(506));
    EXPECT_EQ("", Text(STRING("").ToHex()));
}

TEST(StringBase64, KnownVectors)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.encoded, Text(STRING(c.plain).ToBase64(false)));
        EXPECT_EQ(c.plain, Text(STRING(c.encoded).FromBase64()));
    }
    // With line breaks on, CR LF follows the last line too, so "f" gives "Zg==\r\n", while an
    // empty input stays empty.
    EXPECT_EQ("", Text(STRING("").ToBase64(true)));
    EXPECT_EQ("Zg==\r\n", Text(STRING("f").ToBase64(true)));
}

TEST(StringBase64, LineLayout)
{
    std::string line57 = Text(FromBytes(std::string(57, 'x')).ToBase64(true));
    // 57 bytes fill one line of 76 characters plus CR LF, 78 in all, and a 58th byte starts a
    // second line "eA==". So 10000 bytes need (10000 + 56) / 57, that is 176 lines, each at most
    // 76 characters long and a multiple of 4.
    EXPECT_EQ(78u, line57.size());
    EXPECT_EQ("\r\n", line57.substr(76));

    std::string line58 = Text(FromBytes(std::string(58, 'x')).ToBase64(true));
    EXPECT_EQ(line57.substr(0, 78) + "eA==\r\n", line58);

    std::string big = Text(FromBytes(std::string(10000, '\xfe')).ToBase64(true));
    size_t start = 0, lines = 0;
    while (start < big.size()) {
        size_t end = big.find("\r\n", start);
        ASSERT_NE(std::string::npos, end);
        EXPECT_LE(end - start, 76u);
        EXPECT_EQ(0u, (end - start) % 4);
        start = end + 2;
        lines++;
    }
    EXPECT_EQ((10000 + 56) / 57, static_cast<int>(lines));
}

TEST(StringBase64, RoundTripsArbitraryBytes)
{
    std::string bytes;
    unsigned int seed = 12345;
    for (int length = 0; length < 300; length++) {
        STRING s = FromBytes(bytes);
        EXPECT_EQ(bytes, Text(s.ToBase64(false).FromBase64())) << length;
        EXPECT_EQ(bytes, Text(s.ToBase64(true).FromBase64())) << length;
        // A fixed linear congruential sequence adds one byte per round, so each length from 0 to
        // 299 is tried with and without line breaks.
        seed = seed * 1103515245 + 12345;
        bytes += static_cast<char>(seed >> 16);
    }
    EXPECT_EQ(AllBytes(), Text(FromBytes(AllBytes()).ToBase64(true).FromBase64()));
}

TEST(StringBase64, DecoderSkipsForeignCharactersAndStopsAtThePad)
{
    EXPECT_EQ("foobar", Text(STRING("Zm9v\r\nYm Fy\r\n").FromBase64()));
    // CR, LF and spaces are skipped, and decoding stops at the first "=", so the text after "Zm8="
    // is ignored. A final group of fewer than four characters adds nothing, which is why "Zm9vYm"
    // and "Zm9vY" give only "foo".
    EXPECT_EQ("fo", Text((STRING("Zm8=") || "YmFy").FromBase64()));
    EXPECT_EQ("foo", Text(STRING("Zm9vYm").FromBase64()));
    EXPECT_EQ("foo", Text(STRING("Zm9vY").FromBase64()));
    EXPECT_EQ("foo", Text(STRING("Zm9v=").FromBase64())) << "a lone pad adds no byte";
}

// ---------------------------------------------------------------------------
// Files

TEST(StringFile, TextModeWritesCrLfAndReadsItBack)
{
    std::string name = testpaths::Binary("strings_text.txt");
    STRING s("line one\nline two\n");
    ASSERT_TRUE(s.Save(name.c_str(), "w"));
    // Mode "w" writes each LF as CR LF on every build. Mode "r" turns CR LF back into LF, keeps a
    // lone CR and stops at Ctrl-Z. An empty file loads as an empty but non-null text.
    EXPECT_EQ("line one\r\nline two\r\n", ReadAll(name));

    STRING back("previous");
    ASSERT_TRUE(back.Load(name.c_str(), "r"));
    EXPECT_EQ("line one\nline two\n", Text(back));

    WriteAll(name, std::string("a\r\nb\rc\x1a" "after", 12));
    ASSERT_TRUE(back.Load(name.c_str(), "r"));
    EXPECT_EQ("a\nb\rc", Text(back)) << "CR LF becomes LF, a lone CR stays, Ctrl-Z ends the file";

    WriteAll(name, "");
    STRING empty;
    ASSERT_TRUE(empty.Load(name.c_str(), "r"));
    EXPECT_TRUE(empty.NotNull());
    EXPECT_EQ(0, empty.Length());
    std::remove(name.c_str());
}

TEST(StringFile, BinaryModeKeepsEveryByteAcrossReadChunks)
{
    std::string name = testpaths::Binary("strings_binary.bin");
    std::string bytes;
    for (int i = 0; i < 70; i++)
        bytes += AllBytes();   // 17920 bytes: three reads
    ASSERT_TRUE(FromBytes(bytes).Save(name.c_str(), "wb"));
    STRING back;
    ASSERT_TRUE(back.Load(name.c_str(), "rb"));
    // Each byte value survives reads that split the file.
    EXPECT_EQ(bytes, Text(back));

    ASSERT_TRUE(STRING().Save(name.c_str(), "wb"));
    // The save still succeeds and leaves an empty file.
    EXPECT_EQ("", ReadAll(name)) << "a null string writes nothing";
    std::remove(name.c_str());
}

TEST(StringFile, FailuresLeaveTheTextAndReportFalse)
{
    STRING s("unchanged");
    std::string missing = testpaths::Binary("no/such/dir/file.txt");
    // A failed Load leaves the previous text in place, and both failures report false.
    EXPECT_FALSE(s.Load(missing.c_str(), "r"));
    EXPECT_EQ("unchanged", Text(s));
    EXPECT_FALSE(s.Save(missing.c_str(), "w"));
#ifndef _WIN32
    // A full disk is a failure, not a saved file.
    EXPECT_FALSE(STRING(std::string(100000, 'x').c_str()).Save("/dev/full", "w"));
#endif
}

// ---------------------------------------------------------------------------
// Null guard and bounds

TEST(StringNullGuard, Modes)
{
    EXPECT_STREQ("<NULL>", NullGuard(nullptr, "x"));
    EXPECT_STREQ("abc", NullGuard("abc", "x"));
    {
        FailOnNull mode("3");
        Assertions asserts;
        EXPECT_EQ(nullptr, NullGuard(nullptr, nullptr));
        EXPECT_NE(std::string::npos, asserts.Log().find("Add. Info: <none>\r\n"));
        stricmp(nullptr, "x", false);
        EXPECT_TRUE(asserts.Raised("p!=NULL"));
        EXPECT_NE(std::string::npos, asserts.Log().find("Add. Info: stricmp p1\r\n"));
    }
    {
        FailOnNull mode("1");
        Assertions asserts;
        STRING s("x");
        s.Append(nullptr);
        EXPECT_EQ("x", Text(s)) << "no text is handed on, and none is read";
        EXPECT_EQ("x", Text(s || static_cast<const char*>(nullptr)));
        EXPECT_TRUE(asserts.None());
    }
    {
        FailOnNull mode("1");
        NullGuard(nullptr, "x");
        SetEnv("TORVOFAILONNULL", nullptr);
        // Removing the variable has no effect once a mode has been read.
        EXPECT_EQ(nullptr, NullGuard(nullptr, "x")) << "the mode stays once read";
    }
    EXPECT_STREQ("<NULL>", NullGuard(nullptr, "x"));
}

TEST(StringAccess, OutOfRangeAssertsWithoutTouchingMemory)
{
    Assertions asserts;
    STRING s("ab");
    EXPECT_EQ('b', s[1]);
    // The non-const operator accepts index StrLen, so s[2] is the terminator. Index 5 raises an
    // assertion and writes nowhere, and the text stays "ab". The const operator accepts only
    // indexes below StrLen, so c[2] asserts yet still yields 0.
    EXPECT_EQ(0, s[2]) << "the terminator may be addressed";
    EXPECT_TRUE(asserts.None());
    s[5] = 'x';
    EXPECT_TRUE(asserts.Raised("i>=0 && i<=this->StrLen"));
    const STRING& c = s;
    EXPECT_EQ(0, c[2]);
    EXPECT_TRUE(asserts.Raised("i>=0 && i<this->StrLen"));
    STRING null;
    null[0] = 'x';
    // Indexing a null text leaves it null.
    EXPECT_FALSE(null.NotNull());
    EXPECT_EQ("ab", Text(s));
}

// ---------------------------------------------------------------------------
// Pool

TEST(StringPool, KeepsUpTo127BuffersOf96Bytes)
{
    STRINGPOOL pool;
    std::vector<void*> buffers;
    for (int i = 0; i < 130; i++)
        buffers.push_back(pool.Allocate(96));
    void* other = pool.Allocate(192);
    for (void* p : buffers)
        pool.Release(p, 96);
    pool.Release(other, 192);
    pool.Release(nullptr, 96);
    // Only 96-byte buffers are kept, and at most 127 of them: of the 130 released, three go to the
    // heap, as do the 192-byte buffer and the null. Allocation takes the most recently stored
    // buffer, here buffers[126].
    EXPECT_EQ(127, pool.Stored());

    void* again = pool.Allocate(96);
    EXPECT_EQ(buffers[126], again) << "the last one stored comes back first";
    EXPECT_EQ(126, pool.Stored());
    pool.Release(again, 96);

    pool.Shutdown();
    EXPECT_TRUE(pool.IsClosed());
    EXPECT_EQ(0, pool.Stored());
    void* late = pool.Allocate(96);
    ASSERT_NE(nullptr, late);
    pool.Release(late, 96);
    // After Shutdown the pool is closed and empty but still allocates, and later releases are not
    // stored.
    EXPECT_EQ(0, pool.Stored()) << "a closed pool hands everything to the heap";
}

TEST(StringPool, ShortStringsRecycleTheirBuffers)
{
    { STRING warm("warm"); }
    // The scope first leaves one buffer in the shared StringPool. A short STRING then takes one
    // pooled buffer and gives it back when it is destroyed.
    int before = StringPool.Stored();
    ASSERT_GT(before, 0);
    {
        STRING s("short");
        EXPECT_EQ(before - 1, StringPool.Stored());
    }
    EXPECT_EQ(before, StringPool.Stored());
}

TEST(StringPool, ThreadsShareItSafely)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < 20000; i++) {
                STRING s("thread ");
                s.AppendFormat("%d/%d", t, i);
                STRING copy = s || "!";
                // A broken string aborts the whole process. The shortest copy, "thread 0/0!", is
                // already 11 characters long, so any correct copy passes the check.
                if (copy.Length() < 9)
                    std::abort();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // After four threads of heavy use the pool still holds no more than 127 buffers.
    EXPECT_LE(StringPool.Stored(), 127);
}

} // namespace
