// Tests of STRINGARRAY and the key/value file format.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assertlog.h"
#include "stringarray.h"
#include "stringtext.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// Makes a STRING with an explicit length, so NUL and every other byte value pass through
// unchanged.
STRING Bytes(const std::string& bytes)
{
    STRING s;
    s.Make(static_cast<int>(bytes.size()), bytes.data());
    return s;
}

typedef std::vector<std::pair<std::string, std::string>> PAIRS;

// Lists keys and values side by side by index. A null value shows up as "<null string>", which
// lets the tests tell it apart from an empty one.
PAIRS Pairs(STRINGARRAY& a)
{
    PAIRS out;
    for (int i = 0; i < a.Count(); ++i)
        out.emplace_back(Text(a.KeyArray.Item(i)), Text(a.ValueArray.Item(i)));
    return out;
}

// Processor time of this process, so that a busy machine does not fail a
// timing check.
double CpuSeconds()
{
#ifdef _WIN32
    // FILETIME counts 100-nanosecond ticks, so kernel plus user ticks divided by 1e7 gives seconds
    // of processor time.
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto ticks = [](const FILETIME& t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
#else
    // On this branch clock() measures the processor time of the process, not wall time.
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

STRINGARRAY Parse(const std::string& text)
{
    // Parses text held in memory, with no file involved.
    return STRINGARRAY::FromText(Bytes(text));
}

class KeyValueFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from an empty folder with this fixed name under the temp directory,
        // and TearDown removes it again. Write truncates any earlier file and returns its full
        // path.
        dir_ = fs::temp_directory_path() / "stringarray_test";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) { return (dir_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }
    std::string Read(const std::string& name)
    {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    fs::path dir_;
};

} // namespace

TEST_F(KeyValueFile, SortsIgnoringCaseAndKeepsDuplicatesInFileOrder)
{
    STRINGARRAY a;
    ASSERT_TRUE(a.Load(Write("in.cfg", "b=2\r\na=1\r\nB=3\r\n").c_str()));
    // Sorting ignores case and keeps equal keys in file order, so "b=2" stays ahead of "B=3".
    // Value and IndexOf then hit the first of the two, giving "2" and index 1 for either spelling.
    // Save writes the sorted order with CR LF line ends.
    EXPECT_EQ((PAIRS{{"a", "1"}, {"b", "2"}, {"B", "3"}}), Pairs(a));
    EXPECT_EQ("2", Text(a.Value("b")));
    EXPECT_EQ("2", Text(a.Value("B")));
    EXPECT_EQ(1, a.IndexOf("B"));
    ASSERT_TRUE(a.Save(Path("out.cfg").c_str()));
    EXPECT_EQ("a=1\r\nb=2\r\nB=3\r\n", Read("out.cfg"));

    EXPECT_TRUE(a.Remove("B"));   // the first of the two goes
    EXPECT_EQ((PAIRS{{"a", "1"}, {"B", "3"}}), Pairs(a));
    // Removing a key that is absent reports false.
    EXPECT_FALSE(a.Remove("missing"));
}

TEST(KeyValueText, OrderIsThatOfTheLowerCaseBytes)
{
    // "_" (0x5f) sorts before every letter once letters are lower-cased, "[" before "_".
    STRINGARRAY a = Parse("zed=1\nApple=2\n_under=3\napple=4\n[x=5\nZED=6\n9=7\n");
    std::vector<std::string> keys;
    for (const auto& p : Pairs(a))
        keys.push_back(p.first);
    // Digits and "[" come before "_", and the two spellings of apple and of zed keep their file
    // order.
    EXPECT_EQ((std::vector<std::string>{"9", "[x", "_under", "Apple", "apple", "zed", "ZED"}), keys);
}

TEST(KeyValueText, SortGivesTheOrderOfAnAdjacentSwapBubbleSort)
{
    // The fixed seed gives the same twenty rounds of sixty keys on every run. Keys are one to
    // three characters from an alphabet with case twins and punctuation, so duplicates are common.
    std::mt19937 random(7);
    const char* alphabet = "aAbB_[1~";
    for (int round = 0; round < 20; ++round) {
        std::string text;
        std::vector<std::pair<std::string, std::string>> reference;
        for (int i = 0; i < 60; ++i) {
            std::string key;
            for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
                key += alphabet[random() % 8];
            reference.emplace_back(key, std::to_string(i));
            text += key + "=" + std::to_string(i) + "\n";
        }
        // The reference: passes from the end down, swapping strictly smaller keys.
        for (bool swapped = true; swapped;) {
            swapped = false;
            // The loop stops after i reaches 1, so the unsigned index never wraps. Swapping only
            // strictly smaller keys means equal keys never trade places.
            for (size_t i = reference.size() - 1; i >= 1; --i)
                if (stricmp(reference[i].first.c_str(), reference[i - 1].first.c_str(), false) < 0) {
                    std::swap(reference[i], reference[i - 1]);
                    swapped = true;
                }
        }
        STRINGARRAY a = Parse(text);
        // Each value carries its line number, so the comparison pins down where each duplicate key
        // ends up, not just the order of the keys.
        ASSERT_EQ(reference, Pairs(a)) << text;
    }
}

TEST_F(KeyValueFile, EscapedValuesRoundTrip)
{
    struct {
        const char* line;        // as in the file
        std::string value;       // as loaded
        const char* saved;       // as written back
    } cases[] = {
        {"Path=C:\\\\Temp\\\\x", "C:\\Temp\\x", "Path=C:\\\\Temp\\\\x"},
        {"Eq=a\\x3db", "a=b", "Eq=a\\x3db"},
        {"Eq=a=b", "a=b", "Eq=a\\x3db"},            // further "=" belong to the value
        {"Braces=\\x7bx\\x7d", "{x}", "Braces=\\x7bx\\x7d"},
        {"Ctl=\\t\\r\\n\\0\\z\\x01", std::string("\t\r\n\0\x1a\x01", 6), "Ctl=\\t\\r\\n\\0\\z\\x01"},
        {"High=\\xe9\\xFF", "\xe9\xff", "High=\\xe9\\xff"},
        {"Empty=", "", "Empty="},
        {"Key = Value ", " Value ", "Key = Value "},  // nothing is trimmed
        {"Almost=={{abc", "={{abc", "Almost=\\x3d\\x7b\\x7babc"},
    };
    for (const auto& c : cases) {
        STRINGARRAY a;
        ASSERT_TRUE(a.Load(Write("in.cfg", std::string(c.line) + "\r\n").c_str()));
        ASSERT_EQ(1, a.Count()) << c.line;
        // A file may spell hex digits in upper case, but saving writes them in lower case. "=",
        // "{" and "}" in a value are saved as hex escapes, so "Almost" is written without the
        // "=={{" start that marks a binary value on disk.
        EXPECT_EQ(c.value, Text(a.ValueArray.Item(0))) << c.line;
        // None of these lines loads as a binary value.
        EXPECT_FALSE(a.ValueArray.Item(0).Flags & STRINGFLAG_BINARY) << c.line;
        ASSERT_TRUE(a.Save(Path("out.cfg").c_str()));
        EXPECT_EQ(std::string(c.saved) + "\r\n", Read("out.cfg")) << c.line;
    }
}

TEST_F(KeyValueFile, EveryByteValueRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    STRINGARRAY a;
    // Value on a new key inserts it, and the returned reference is assigned all 256 byte values at
    // once.
    a.Value("All") = Bytes(all);
    ASSERT_TRUE(a.Save(Path("all.cfg").c_str()));
    std::string onDisk = Read("all.cfg");
    EXPECT_EQ(std::string::npos, onDisk.find('\x1a'));   // Ctrl-Z would end the file
    EXPECT_EQ(onDisk.size() - 2, onDisk.find('\n') - 1);  // one line
    STRINGARRAY b;
    ASSERT_TRUE(b.Load(Path("all.cfg").c_str()));
    EXPECT_EQ(all, Text(b.Value("All")));
}

TEST_F(KeyValueFile, BinaryValuesTravelAsBase64)
{
    STRINGARRAY a;
    STRING& v = a.Value("Name");
    v = Bytes(std::string("\x00\x01\xff", 3));
    v.Flags |= STRINGFLAG_BINARY;
    a.Value("Empty").Flags |= STRINGFLAG_BINARY;   // a null binary value
    ASSERT_TRUE(a.Save(Path("bin.cfg").c_str()));
    // A binary value is written as "=" plus "{{", its bytes in Base64, and "}}", after the key's
    // own "="; bytes 00 01 ff give "AAH/". A null binary value is written with nothing between the
    // braces, and keys still appear in sorted order.
    EXPECT_EQ("Empty=={{}}\r\nName=={{AAH/}}\r\n", Read("bin.cfg"));

    STRINGARRAY b;
    ASSERT_TRUE(b.Load(Path("bin.cfg").c_str()));
    EXPECT_EQ(std::string("\x00\x01\xff", 3), Text(b.Value("Name")));
    EXPECT_TRUE(b.Value("Name").Flags & STRINGFLAG_BINARY);
    // The empty binary value loads back as an empty text, not a null one, and keeps its binary
    // flag.
    EXPECT_EQ("", Text(b.Value("Empty")));
    EXPECT_TRUE(b.Value("Empty").Flags & STRINGFLAG_BINARY);
    ASSERT_TRUE(b.Save(Path("again.cfg").c_str()));
    EXPECT_EQ(Read("bin.cfg"), Read("again.cfg"));
}

TEST_F(KeyValueFile, HandleAndKeyAreReservedAndWrittenFirst)
{
    STRINGARRAY a;
    // The names after "#" match in any case on load, and neither line becomes a pair. Save writes
    // them first, with fixed spelling.
    ASSERT_TRUE(a.Load(Write("in.cfg", "zz=1\r\n#key=abc\r\n#HANDLE=42\r\n").c_str()));
    EXPECT_EQ(42, a.Handle);
    EXPECT_EQ("abc", Text(a.Key));
    EXPECT_EQ((PAIRS{{"zz", "1"}}), Pairs(a));
    ASSERT_TRUE(a.Save(Path("out.cfg").c_str()));
    EXPECT_EQ("#Handle=42\r\n#Key=abc\r\nzz=1\r\n", Read("out.cfg"));

    // Key is written as it stands, so a backslash is read back as an escape.
    a.Key = "a\\\\b";
    // A Handle of 0 is not written, so the second save has no "#Handle" line and the reload reads
    // 0.
    a.Handle = 0;
    ASSERT_TRUE(a.Save(Path("out.cfg").c_str()));
    EXPECT_EQ("#Key=a\\\\b\r\nzz=1\r\n", Read("out.cfg"));
    STRINGARRAY b;
    ASSERT_TRUE(b.Load(Path("out.cfg").c_str()));
    EXPECT_EQ("a\\b", Text(b.Key));
    EXPECT_EQ(0, b.Handle);
}

TEST_F(KeyValueFile, LookupOfAMissingKeyInsertsItInOrder)
{
    STRINGARRAY a;
    ASSERT_TRUE(a.Load(Write("in.cfg", "Omega=2\r\nAlpha=1\r\n").c_str()));
    EXPECT_FALSE(a.Has("Zeta"));
    EXPECT_EQ(-1, a.IndexOf("Beta"));
    // Looking up a missing key through Value inserts a null value at its sorted place. Has ignores
    // case, and a null value saves as an empty one after "=".
    STRING& zeta = a.Value("Zeta");
    EXPECT_FALSE(zeta.NotNull());
    a.Value("Beta") = "b";
    EXPECT_TRUE(a.Has("zeta"));
    EXPECT_EQ((PAIRS{{"Alpha", "1"}, {"Beta", "b"}, {"Omega", "2"}, {"Zeta", "<null string>"}}), Pairs(a));
    ASSERT_TRUE(a.Save(Path("out.cfg").c_str()));
    EXPECT_EQ("Alpha=1\r\nBeta=b\r\nOmega=2\r\nZeta=\r\n", Read("out.cfg"));

    DYNARRAY keys = a.Keys();
    ASSERT_EQ(4, keys.Count());
    // Keys returns a copy, so changing it leaves the array's own keys alone.
    keys.Item(0) = "changed";   // a copy
    EXPECT_EQ("Alpha", Text(a.KeyArray.Item(0)));
}

TEST_F(KeyValueFile, FilesThatCannotBeOpenedChangeNothing)
{
    STRINGARRAY a;
    a.Value("kept") = "1";
    a.Handle = 5;
    EXPECT_FALSE(a.Load(Path("missing.cfg").c_str()));
    EXPECT_EQ((PAIRS{{"kept", "1"}}), Pairs(a));
    EXPECT_EQ(5, a.Handle);
    EXPECT_FALSE(a.Save(Path("no/such/dir/x.cfg").c_str()));

    // A successful load replaces everything, Handle and Key included.
    a.Key = "old";
    // "new=2" has no line end at all, yet it loads, and the earlier Handle 5 and Key "old" are
    // gone afterwards.
    ASSERT_TRUE(a.Load(Write("new.cfg", "new=2").c_str()));
    EXPECT_EQ((PAIRS{{"new", "2"}}), Pairs(a));
    EXPECT_EQ(0, a.Handle);
    EXPECT_FALSE(a.Key.NotNull());
}

TEST_F(KeyValueFile, BadLinesAreReportedAndTheRestLoads)
{
    ASSERTLOG asserts;
    std::string megabyte(1 << 20, 'm');
    std::string text = std::string("; a remark\r\n"
                                   "\r\n"
                                   "good=1\r\n"
                                   "bad escape=a\\qb\r\n"
                                   "bad hex=\\xZZ!\r\n"
                                   "trailing=ends\\\r\n"
                                   "short hex=\\x4\r\n"
                                   "garbage\x01\x02\xfe\xff\r\n") +
                       std::string("nul\0key=v\0al\r\n", 14) +
                       "huge=" + megabyte + "\r\n" +
                       "noeq" + megabyte + "\r\n" +
                       "last=no newline";
    STRINGARRAY a;
    ASSERT_TRUE(a.Load(Write("bad.cfg", text).c_str()));

    // Lines without "=" are reported and skipped: the remark, the garbage line and the megabyte
    // line without "=". The empty line is skipped without a report. Of the twelve lines, eight
    // load: good, the four with bad escapes, the one with a NUL, huge and last.
    EXPECT_EQ(3, asserts.Count("item.Find(\"=\")"));   // remark, garbage, the long line without "="
    EXPECT_NE(std::string::npos, asserts.Text().find("Add. Info: ; a remark"));
    EXPECT_GE(asserts.Count("FALSE"), 1);               // \q
    EXPECT_EQ("1", Text(a.Value("good")));
    EXPECT_EQ("aqb", Text(a.Value("bad escape")));
    EXPECT_EQ(megabyte, Text(a.Value("huge")));
    EXPECT_EQ("no newline", Text(a.Value("last")));
    EXPECT_TRUE(a.Has("bad hex"));
    EXPECT_TRUE(a.Has("trailing"));
    EXPECT_TRUE(a.Has("short hex"));
    EXPECT_TRUE(a.Has("nul"));   // keys compare as C texts
    EXPECT_EQ(8, a.Count());

    // What loaded saves and loads back unchanged.
    ASSERT_TRUE(a.Save(Path("once.cfg").c_str()));
    STRINGARRAY b;
    ASSERT_TRUE(b.Load(Path("once.cfg").c_str()));
    ASSERT_TRUE(b.Save(Path("twice.cfg").c_str()));
    // A second save of the reloaded array must match the first byte for byte.
    EXPECT_EQ(Read("once.cfg"), Read("twice.cfg"));
    EXPECT_EQ(Pairs(a), Pairs(b));
}

TEST(KeyValueText, EmptyTextsAndEmptyLinesGiveNothing)
{
    STRINGARRAY none = Parse("");
    EXPECT_EQ(0, none.Count());
    STRINGARRAY fromNull = STRINGARRAY::FromText(STRING());
    EXPECT_EQ(0, fromNull.Count());
    // An array built from a null text still gives back an empty text, not a null one.
    EXPECT_EQ("", Text(fromNull.ToText()));
    STRINGARRAY spaced = Parse("\n\n\nx=1\n\n");
    // Blank lines before, between and after the entries add nothing.
    EXPECT_EQ((PAIRS{{"x", "1"}}), Pairs(spaced));
}

TEST_F(KeyValueFile, ControlZOnDiskEndsTheFile)
{
    STRINGARRAY a;
    ASSERT_TRUE(a.Load(Write("z.cfg", "a=1\r\nb=2\x1a\r\nc=3\r\n").c_str()));
    // Everything from the Ctrl-Z byte on is dropped, including the rest of that line.
    EXPECT_EQ((PAIRS{{"a", "1"}, {"b", "2"}}), Pairs(a));
}

TEST_F(KeyValueFile, TwentyThousandLinesLoadInWellUnderASecond)
{
    std::string text;
    for (int i = 20000; i > 0; --i)   // reverse order: the worst case for a bubble sort
        text += "Key" + std::to_string(i * 7919 % 20011) + "=value \\x3d " + std::to_string(i) + "\r\n";
    std::string file = Write("big.cfg", text);
    STRINGARRAY a;
    double start = CpuSeconds();
    ASSERT_TRUE(a.Load(file.c_str()));
    double seconds = CpuSeconds() - start;
    EXPECT_EQ(20000, a.Count());
    EXPECT_LT(seconds, 1.0);
    // Afterwards each neighbouring pair must be in order under stricmp with false, the same
    // comparison the bubble-sort reference uses.
    for (int i = 1; i < a.Count(); ++i)
        ASSERT_LE(stricmp(a.KeyArray.Item(i - 1), a.KeyArray.Item(i), false), 0);
}
