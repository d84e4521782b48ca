// The ZIP kit and UNZIPPER: archives made by zip and bsdtar (tests/fixtures/zip,
// rebuilt by make.sh there) and archives this file writes itself, hostile ones
// included.
#include "unzipper.h"
#include "ziparchive.h"

#include "testpaths.h"
#include "torvo.h"
#include "filebytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- archive writer

struct MEMBER {
    MEMBER(std::string n, std::string d, uint16_t m = 8) : name(std::move(n)), data(std::move(d)), method(m) {}

    std::string name;
    std::string data;                      // the uncompressed bytes
    uint16_t method;                       // 0 stored, 8 deflated; others store data as it is
    uint16_t flags = 0;                    // further general-purpose bits (1: encrypted)
    bool descriptor = false;               // CRC and sizes in a data descriptor
    bool zip64 = false;                    // sizes and offset in a Zip64 extra field
    std::optional<uint32_t> crc;           // a wrong CRC to declare
    std::optional<uint64_t> size;          // a wrong uncompressed size to declare
    std::optional<uint64_t> packedSize;    // a wrong compressed size to declare
    std::optional<std::string> packed;     // compressed bytes to use instead
    uint8_t host = 0;                      // 0 FAT, 3 Unix
    uint32_t external = 0;
    std::string extra;                     // further extra fields of the central directory entry
};

void Put16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}
void Put64(std::string& s, uint64_t v)
{
    Put32(s, static_cast<uint32_t>(v));
    Put32(s, static_cast<uint32_t>(v >> 32));
}

std::string Deflate(const std::string& data)
{
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

uint32_t Crc(const std::string& data)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// An archive of the members; zip64End adds the Zip64 end record and locator;
// prefix goes before the first member (as a self-extractor stub would).
std::string MakeZip(const std::vector<MEMBER>& members, bool zip64End = false, const std::string& prefix = "")
{
    const uint32_t dosTime = 0x52644000;   // 2021-03-04 08:00:00
    std::string out = prefix, cd;
    for (const MEMBER& m : members) {
        std::string packed = m.packed ? *m.packed : m.method == 8 ? Deflate(m.data) : m.data;
        uint32_t crc = m.crc ? *m.crc : Crc(m.data);
        uint64_t size = m.size ? *m.size : m.data.size();
        uint64_t psize = m.packedSize ? *m.packedSize : packed.size();
        uint16_t flags = static_cast<uint16_t>(m.flags | (m.descriptor ? 8 : 0));
        uint64_t offset = out.size() - prefix.size();
        std::string local;
        Put32(local, 0x04034b50);
        Put16(local, m.zip64 ? 45 : 20);
        Put16(local, flags);
        Put16(local, m.method);
        Put32(local, dosTime);
        Put32(local, m.descriptor ? 0 : crc);
        Put32(local, m.descriptor ? 0 : m.zip64 ? 0xffffffff : static_cast<uint32_t>(psize));
        Put32(local, m.descriptor ? 0 : m.zip64 ? 0xffffffff : static_cast<uint32_t>(size));
        Put16(local, static_cast<uint32_t>(m.name.size()));
        Put16(local, m.zip64 ? 20 : 0);
        local += m.name;
        if (m.zip64) {
            Put16(local, 1);
            Put16(local, 16);
            Put64(local, m.descriptor ? 0 : size);
            Put64(local, m.descriptor ? 0 : psize);
        }
        out += local + packed;
        if (m.descriptor) {
            Put32(out, 0x08074b50);
            Put32(out, crc);
            if (m.zip64) {
                Put64(out, psize);
                Put64(out, size);
            } else {
                Put32(out, static_cast<uint32_t>(psize));
                Put32(out, static_cast<uint32_t>(size));
            }
        }
        Put32(cd, 0x02014b50);
        Put16(cd, static_cast<uint32_t>(m.host) << 8 | 20);
        Put16(cd, m.zip64 ? 45 : 20);
        Put16(cd, flags);
        Put16(cd, m.method);
        Put32(cd, dosTime);
        Put32(cd, crc);
        Put32(cd, m.zip64 ? 0xffffffff : static_cast<uint32_t>(psize));
        Put32(cd, m.zip64 ? 0xffffffff : static_cast<uint32_t>(size));
        Put16(cd, static_cast<uint32_t>(m.name.size()));
        Put16(cd, static_cast<uint32_t>((m.zip64 ? 28 : 0) + m.extra.size()));
        Put16(cd, 0);
        Put16(cd, 0);
        Put16(cd, 0);
        Put32(cd, m.external);
        Put32(cd, m.zip64 ? 0xffffffff : static_cast<uint32_t>(offset));
        cd += m.name;
        if (m.zip64) {
            Put16(cd, 1);
            Put16(cd, 24);
            Put64(cd, size);
            Put64(cd, psize);
            Put64(cd, offset);
        }
        cd += m.extra;
    }
    uint64_t cdOffset = out.size() - prefix.size();
    out += cd;
    if (zip64End) {
        uint64_t recOffset = out.size() - prefix.size();
        Put32(out, 0x06064b50);
        Put64(out, 44);
        Put16(out, 45);
        Put16(out, 45);
        Put32(out, 0);
        Put32(out, 0);
        Put64(out, members.size());
        Put64(out, members.size());
        Put64(out, cd.size());
        Put64(out, cdOffset);
        Put32(out, 0x07064b50);
        Put32(out, 0);
        Put64(out, recOffset);
        Put32(out, 1);
    }
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, zip64End ? 0xffff : static_cast<uint32_t>(members.size()));
    Put16(out, zip64End ? 0xffff : static_cast<uint32_t>(members.size()));
    Put32(out, zip64End ? 0xffffffff : static_cast<uint32_t>(cd.size()));
    Put32(out, zip64End ? 0xffffffff : static_cast<uint32_t>(cdOffset));
    Put16(out, 0);
    return out;
}

// ---------------------------------------------------------------- files

// Every file and folder below root, relative, with "/".
std::set<std::string> Tree(const fs::path& root)
{
    std::set<std::string> names;
    if (!fs::exists(root))
        return names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(e.path(), root).generic_string());
    return names;
}

// A fresh folder per test, removed afterwards (read-only files included).
class UnzipTest : public ::testing::Test {
protected:
    // A damaged archive trips an assertion: no dialog meanwhile.
    static void SetUpTestSuite() { dialogWasOff = SetNoAssertDialog(true); }
    static void TearDownTestSuite() { SetNoAssertDialog(dialogWasOff); }
    static inline bool dialogWasOff = false;

    void SetUp() override
    {
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() /
               ("unzip_test_" + std::to_string(counter++) + "_" + info->name());
        fs::remove_all(root);
        fs::create_directories(root);
        dest = root / "dest";
    }

    void TearDown() override
    {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    std::string Archive(const std::string& bytes, const char* name = "test.zip")
    {
        fs::path p = root / name;
        WriteAll(p, bytes);
        return p.string();
    }

    fs::path root;
    fs::path dest;
};

std::string Fixture(const char* name) { return testpaths::Source(std::string("tests/fixtures/zip/") + name); }

// Answers the replace question with a fixed answer and remembers what it was asked.
class FIXEDANSWER : public UNZIPQUESTION {
public:
    explicit FIXEDANSWER(bool yes) : answer(yes) {}
    STRING Text(int id) override
    {
        return id == UNZIP_STRING_REPLACEQUESTION ? STRING(format.c_str()) : STRING("Setup question");
    }
    bool AskYesNo(const STRING& caption, const STRING& question) override
    {
        asked.push_back(std::string(caption) + "|" + std::string(question));
        return answer;
    }
    bool answer;
    std::string format = "Replace %s?";
    std::vector<std::string> asked;
};

std::vector<std::string> Listing(UNZIPPER& u, std::vector<unsigned long long>* sizes = nullptr)
{
    std::vector<std::string> names;
    STRING name;
    for (unsigned long long size = u.First(name); name.Length() > 0; size = u.Next(name)) {
        names.push_back(std::string(name));
        if (sizes)
            sizes->push_back(size);
    }
    return names;
}

// Extracts every listed member; the names of those that failed.
std::vector<std::string> ExtractAll(UNZIPPER& u, const fs::path& folder)
{
    std::vector<std::string> failed;
    for (const std::string& n : Listing(u))
        if (u.Extract(n.c_str(), folder.string().c_str()) != 1)
            failed.push_back(n);
    return failed;
}

long long ModificationTime(const fs::path& p)
{
    struct stat st;
    return stat(p.string().c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : -1;
}

bool IsReadOnly(const fs::path& p)
{
    return (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// ---------------------------------------------------------------- real archives

TEST_F(UnzipTest, ZipArchiveListsAndExtractsEveryKindOfMember)
{
    UNZIPPER u(Fixture("basic.zip").c_str(), nullptr, nullptr);
    ASSERT_TRUE(u.IsListed());
    std::vector<unsigned long long> sizes;
    EXPECT_EQ((std::vector<std::string>{"bin/", "bin/app.exe", "readme.txt", "docs/", "empty.txt", "data/",
                                        "data/stored.dat", "readonly.txt", "link"}),
              Listing(u, &sizes));
    EXPECT_EQ((std::vector<unsigned long long>{0, 3000, 320, 0, 0, 0, 1024, 14, 14}), sizes);
    EXPECT_EQ(4372u, u.Total());

    EXPECT_TRUE(ExtractAll(u, dest).empty()) << u.LastError();
    std::string readme;
    for (int i = 0; i < 20; ++i)
        readme += "Read me first.\r\n";
    EXPECT_EQ(readme, ReadAll(dest / "readme.txt"));
    std::string app = ReadAll(dest / "bin" / "app.exe");
    EXPECT_EQ(3000u, app.size());
    EXPECT_EQ(0xaf877e45u, Crc(app));
    std::string pattern;
    for (int i = 0; i < 1024; ++i)
        pattern += static_cast<char>(i & 0xff);
    EXPECT_EQ(pattern, ReadAll(dest / "data" / "stored.dat"));
    EXPECT_TRUE(fs::is_regular_file(dest / "empty.txt"));
    EXPECT_EQ(0u, fs::file_size(dest / "empty.txt"));
    EXPECT_TRUE(fs::is_directory(dest / "docs"));
    // A symbolic link member is never made a link: it becomes a file holding its text.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dest / "link")));
    EXPECT_EQ("../outside.txt", ReadAll(dest / "link"));

    EXPECT_EQ(1614834368LL, ModificationTime(dest / "readme.txt"));   // 2021-03-04 05:06:08 UTC
    EXPECT_EQ(1614834368LL, ModificationTime(dest / "bin" / "app.exe"));
    EXPECT_TRUE(IsReadOnly(dest / "readonly.txt"));
    EXPECT_FALSE(IsReadOnly(dest / "readme.txt"));
}

TEST_F(UnzipTest, ArchivesOfOtherWritersExtract)
{
    struct {
        const char* archive;
        const char* member;
        size_t size;
    } cases[] = {
        {"streamed.zip", "-", 320},             // Zip64 with a data descriptor, from a pipe
        {"zip64.zip", "readme.txt", 320},       // Zip64 extra fields on small members
        {"zip64.zip", "bin/app.exe", 3000},
        {"bsdtar.zip", "readme.txt", 320},      // libarchive: data descriptors
        {"bsdtar.zip", "bin/app.exe", 3000},
    };
    for (const auto& c : cases) {
        UNZIPPER u(Fixture(c.archive).c_str(), nullptr, nullptr);
        EXPECT_EQ(1, u.Extract(c.member, dest.string().c_str())) << c.archive << " " << c.member << ": " << u.LastError();
        EXPECT_EQ(c.size, fs::file_size(dest / c.member)) << c.archive;
        fs::remove_all(dest);
    }
}

TEST_F(UnzipTest, TheInstallersExampleArchive)
{
    UNZIPPER u(Archive(MakeZip({{"bin\\app.exe", std::string(5000, 'x')}, {"readme.txt", "hello"}})).c_str(), "", "");
    std::vector<unsigned long long> sizes;
    EXPECT_EQ((std::vector<std::string>{"bin/app.exe", "readme.txt"}), Listing(u, &sizes));
    EXPECT_EQ((std::vector<unsigned long long>{5000, 5}), sizes);
    EXPECT_EQ(5005u, u.Total());

    fs::path deep = dest / "Program Files" / "Product";   // missing folders are made
    int ran = -1;
    EXPECT_EQ(1, u.Extract("bin/app.exe", deep.string().c_str(), &ran));
    EXPECT_EQ(1, ran);
    EXPECT_EQ(1, u.Extract("readme.txt", (deep.string() + "/").c_str()));
    EXPECT_EQ(std::string(5000, 'x'), ReadAll(deep / "bin" / "app.exe"));
    EXPECT_EQ("hello", ReadAll(deep / "readme.txt"));
    EXPECT_EQ((std::set<std::string>{"bin", "bin/app.exe", "readme.txt"}), Tree(deep));

    // Past the end: an empty name and size 0, however often asked.
    STRING name("x");
    EXPECT_EQ(0u, u.Next(name));
    EXPECT_EQ(0, name.Length());
    EXPECT_TRUE(name.NotNull());
    EXPECT_EQ(0, u.Extract("missing.txt", deep.string().c_str()));
}

TEST_F(UnzipTest, AnExistingFileIsReplacedWhole)
{
    WriteAll(dest / "readme.txt", std::string(10000, 'o'));
    fs::permissions(dest / "readme.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    UNZIPPER u(Archive(MakeZip({{"readme.txt", "new"}})).c_str(), "", "");
    EXPECT_EQ(1, u.Extract("readme.txt", dest.string().c_str())) << u.LastError();
    EXPECT_EQ("new", ReadAll(dest / "readme.txt"));
    EXPECT_EQ((std::set<std::string>{"readme.txt"}), Tree(dest));
}

TEST_F(UnzipTest, Zip64AndPrependedDataAreRead)
{
    std::string big;   // over a megabyte: inflated in chunks on two threads
    for (unsigned i = 0; big.size() < 3000000; ++i)
        big += std::to_string(i * 2654435761u);
    std::vector<MEMBER> members = {{"a.txt", "alpha"}, {"big.bin", big}, {"c.txt", "gamma"}};
    members[0].zip64 = members[1].zip64 = true;
    members[1].descriptor = true;
    members[1].packed = Deflate(big);
    for (bool zip64End : {false, true}) {
        for (const char* prefix : {"", "MZ a self-extractor stub before the archive"}) {
            UNZIPPER u(Archive(MakeZip(members, zip64End, prefix)).c_str(), "", "");
            EXPECT_EQ(3, u.Count()) << zip64End << prefix;
            EXPECT_TRUE(ExtractAll(u, dest).empty()) << u.LastError();
            EXPECT_EQ("alpha", ReadAll(dest / "a.txt"));
            EXPECT_EQ(big, ReadAll(dest / "big.bin"));
            EXPECT_EQ("gamma", ReadAll(dest / "c.txt"));
            fs::remove_all(dest);
        }
    }
}

TEST_F(UnzipTest, FiveThousandMembersAndLongNames)
{
    std::vector<MEMBER> members;
    for (int i = 0; i < 5000; ++i) {
        char name[80];
        snprintf(name, sizeof name, "folder%02d/a-member-name-longer-than-most-%05d.txt", i % 37, i);
        members.push_back({name, "member " + std::to_string(i) + "\n", static_cast<uint16_t>(i % 2 ? 8 : 0)});
    }
    std::string longName = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(70, 'f') + ".txt";
    members.push_back({longName, "long"});
    UNZIPPER u(Archive(MakeZip(members)).c_str(), "", "");
    ASSERT_EQ(5001, u.Count());
    std::vector<std::string> names = Listing(u);
    ASSERT_EQ(5001u, names.size());
    EXPECT_EQ(members[4321].name, names[4321]);
    EXPECT_EQ(longName, names[5000]);

    EXPECT_TRUE(ExtractAll(u, dest).empty()) << u.LastError();
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dest))
        files += e.is_regular_file();
    EXPECT_EQ(5001u, files);
    EXPECT_EQ("member 4999\n", ReadAll(dest / "folder04" / "a-member-name-longer-than-most-04999.txt"));
    EXPECT_EQ("long", ReadAll(dest / longName));
}

// A UTF-8 text as this system's file names spell it: the ANSI code page under
// Windows, UTF-8 natively.
std::string SystemName(const std::string& utf8)
{
#ifdef _WIN32
    wchar_t wide[256];
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, 256);
    char ansi[512];
    WideCharToMultiByte(CP_ACP, 0, wide, n, ansi, sizeof ansi, nullptr, nullptr);
    return ansi;
#else
    return utf8;
#endif
}

bool ExistsBelow(const fs::path& folder, const std::string& systemName)
{
    return zipfs::Exists(folder.string() + zipfs::kSeparator + systemName);
}

// "Über.txt" as 7-Zip, bsdtar and Python flag it, and as Info-ZIP zip on Unix
// stores it unflagged: installed as "Über.txt" and never as "Ãœber.txt".
TEST_F(UnzipTest, UnicodeNamesOfOtherWriters)
{
    const std::string name = SystemName("\xC3\x9C" "ber.txt");
    for (const char* archive : {"names-7z.zip", "names-bsdtar.zip", "names-python.zip", "names-infozip.zip"}) {
        UNZIPPER u(Fixture(archive).c_str(), "", "");
        EXPECT_EQ((std::vector<std::string>{name}), Listing(u)) << archive;
        EXPECT_EQ(1, u.Extract(name.c_str(), dest.string().c_str())) << archive << ": " << u.LastError();
        {
            // Opened by the name in the system's code page, as setup does.
            std::ifstream in(dest.string() + zipfs::kSeparator + name, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ("umlaut\r\n", text) << archive;
        }
        fs::remove_all(dest);
    }
}

// The Unicode path field (0x7075): a version, the CRC-32 of the name beside it,
// the name in UTF-8.
std::string UnicodePath(const std::string& storedName, const std::string& utf8)
{
    std::string field;
    Put16(field, 0x7075);
    Put16(field, static_cast<uint32_t>(5 + utf8.size()));
    field += '\x01';
    Put32(field, Crc(storedName));
    return field + utf8;
}

TEST_F(UnzipTest, NamesAreReadInTheirEncoding)
{
    struct {
        const char* what;
        MEMBER m;
        const char* utf8;   // the name it must get, null: an error
    } cases[] = {
        {"flagged UTF-8", [] { MEMBER m("\xC3\xA9t\xC3\xA9.txt", "1"); m.flags = 0x800; return m; }(), "\xC3\xA9t\xC3\xA9.txt"},
        {"unflagged: OEM", MEMBER("\x82t\x82/\x8E" "rger.txt", "2"), "\xC3\xA9t\xC3\xA9/\xC3\x84rger.txt"},
        {"Unicode path field",
         [] { MEMBER m("caf\x82.txt", "3"); m.extra = UnicodePath("caf\x82.txt", "caf\xC3\xA9 cr\xC3\xA8me.txt"); return m; }(),
         "caf\xC3\xA9 cr\xC3\xA8me.txt"},
        {"stale Unicode path field: the name itself",
         [] { MEMBER m("x\x81.txt", "4"); m.extra = UnicodePath("other.txt", "wrong.txt"); return m; }(),
         "x\xC3\xBC.txt"},
        {"flagged, not UTF-8", [] { MEMBER m("bad\xC3.txt", "5"); m.flags = 0x800; return m; }(), nullptr},
        {"Unix host, not UTF-8: OEM", [] { MEMBER m("unix\x81.txt", "6"); m.host = 3; return m; }(), "unix\xC3\xBC.txt"},
#ifdef _WIN32
        // Characters the ANSI code page lacks, among them one that best-fit
        // mapping would turn into a "/" (a fullwidth solidus).
        {"not in the code page", [] { MEMBER m("\xE6\x97\xA5.txt", "7"); m.flags = 0x800; return m; }(), nullptr},
        {"no best fit", [] { MEMBER m("a\xEF\xBC\x8F" "b.txt", "8"); m.flags = 0x800; return m; }(), nullptr},
#endif
    };
#ifdef _WIN32
    if (GetACP() != 1252)
        GTEST_SKIP() << "expects the Western European ANSI code page, here " << GetACP();
#endif
    std::vector<MEMBER> members;
    for (const auto& c : cases)
        members.push_back(c.m);
    std::string path = Archive(MakeZip(members));
    ZIPARCHIVE kit;
    ASSERT_EQ(ZIPERROR_NONE, kit.Open(path.c_str()));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ZIPERROR error = kit.Extract(i, dest.string());
        if (c.utf8) {
            EXPECT_EQ(SystemName(c.utf8), kit.Member(i).Name) << c.what;
            EXPECT_EQ(ZIPERROR_NONE, error) << c.what << ": " << kit.LastError();
            EXPECT_TRUE(ExistsBelow(dest, SystemName(c.utf8))) << c.what;
        } else {
            EXPECT_EQ(ZIPERROR_NAME, error) << c.what;
            EXPECT_NE(std::string::npos, kit.LastError().find("code page")) << c.what << ": " << kit.LastError();
        }
    }
    // Nothing else came out: 5 files and the folder of one of them.
    EXPECT_EQ(6u, Tree(dest).size());
}

// Members that share their data pass the bound on one member each, yet would
// expand to any size together: the archive is refused as a whole.
TEST_F(UnzipTest, OverlappingMembersAreRefused)
{
    const std::string zeros(1 << 20, '\0');
    std::string one = MakeZip({{"a000.txt", zeros}});
    size_t cd = one.find("PK\x01\x02");
    std::string entry = one.substr(cd, one.size() - 22 - cd);
    // 200 entries that all point at the one deflated megabyte.
    std::string shared = one.substr(0, cd), directory;
    for (int i = 0; i < 200; ++i) {
        std::string e = entry;
        std::string name = "a" + std::string(3 - std::to_string(i).size(), '0') + std::to_string(i) + ".txt";
        e.replace(46, name.size(), name);
        directory += e;
    }
    shared += directory;
    Put32(shared, 0x06054b50);
    Put32(shared, 0);
    Put16(shared, 200);
    Put16(shared, 200);
    Put32(shared, static_cast<uint32_t>(directory.size()));
    Put32(shared, static_cast<uint32_t>(cd));
    Put16(shared, 0);

    // A member whose data runs into the next member's header. Its name is too
    // long for a string's inline buffer: the error text must be made before
    // the members are dropped.
    std::string two = MakeZip({{"first-member-with-a-long-name.txt", std::string(100, 'x'), 0}, {"second.txt", "y", 0}});
    size_t firstEntry = two.find("PK\x01\x02");
    two[firstEntry + 20] = static_cast<char>(140);   // compressed size 100 -> 140
    two[firstEntry + 24] = static_cast<char>(140);   // and the size, as stored members have both

    for (const std::string* bytes : {&shared, &two}) {
        ZIPARCHIVE kit;
        EXPECT_EQ(ZIPERROR_OVERLAP, kit.Open(Archive(*bytes).c_str())) << kit.LastError();
        EXPECT_NE(std::string::npos, kit.LastError().find(bytes == &two ? "\"first-member-with-a-long-name.txt\" at offset 0"
                                                                           : "shares its bytes"))
            << kit.LastError();
        EXPECT_EQ(0u, kit.Count());
        UNZIPPER u(Archive(*bytes).c_str(), "", "");
        EXPECT_FALSE(u.IsListed());
    }
    EXPECT_FALSE(fs::exists(dest));
}

// ---------------------------------------------------------------- hostile archives

TEST_F(UnzipTest, NamesThatLeadOutsideAreRefused)
{
    std::string outside = (root / "abs.txt").generic_string();   // absolute (and with a drive on Windows)
    std::vector<std::string> names = {
        "../up1.txt", "sub/../../up2.txt", "..\\up3.txt", "sub\\..\\..\\up4.txt", "a/b/../../../up5.txt",
        outside, "/" + outside.substr(outside.find('/') + 1), "C:drive.txt", "C:/drive2.txt", "\\\\server\\share\\x",
        ".../up6.txt", ".. /up7.txt", "NUL", "sub/com1.txt", "aux", "file:stream", "ok/\x01" "bad",
        // Nothing but the folder itself: the file would land in its parent.
        ".", "./.", "./", ".//./",
    };
    std::vector<MEMBER> members;
    for (const std::string& n : names)
        members.push_back({n, "evil"});
    members.push_back({"fine.txt", "fine"});
    std::string path = Archive(MakeZip(members));

    UNZIPPER u(path.c_str(), "", "");
    ZIPARCHIVE kit;
    ASSERT_EQ(ZIPERROR_NONE, kit.Open(path.c_str()));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(ZipNameIsSafe(names[i])) << names[i];
        EXPECT_EQ(0, u.Extract(names[i].c_str(), dest.string().c_str())) << names[i];
        EXPECT_NE(0, u.LastError().Length());
        EXPECT_EQ(ZIPERROR_UNSAFENAME, kit.Extract(i, dest.string())) << names[i];
    }
    EXPECT_EQ(1, u.Extract("fine.txt", dest.string().c_str()));
    EXPECT_EQ((std::set<std::string>{"dest", "dest/fine.txt", "test.zip"}), Tree(root));
    EXPECT_FALSE(fs::exists("drive.txt"));

    EXPECT_FALSE(ZipNameIsSafe(""));
    for (const char* ok : {"a/./b.txt", "a//b.txt", "..a/b..", "console/x", "nul2", "dir/"})
        EXPECT_TRUE(ZipNameIsSafe(ok)) << ok;
}

// Names that are one file to Windows resolve alike; others stay apart.
TEST(ZipResolvedName, NamesAsWindowsResolvesThem)
{
    const struct {
        const char* name;
        const char* resolved;
    } cases[] = {
        {"Bin\\App.EXE", "bin/app.exe"}, {"bin/./app.exe", "bin/app.exe"}, {"bin//app.exe", "bin/app.exe"},
        {"bin/app.exe. .", "bin/app.exe"}, {"docs/", "docs"},                {"./a", "a"},
        {"..a/b..", "..a/b"},              {"a.b/c", "a.b/c"},               {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.resolved, ZipResolvedName(c.name)) << c.name;
}

TEST_F(UnzipTest, NothingIsWrittenThroughALinkMember)
{
    MEMBER link("lnk", root.generic_string(), 0);
    link.host = 3;
    link.external = 0120777u << 16;
    std::string path = Archive(MakeZip({link, {"lnk/escaped.txt", "evil"}}));
    UNZIPPER u(path.c_str(), "", "");
    EXPECT_EQ(1, u.Extract("lnk", dest.string().c_str()));
    EXPECT_FALSE(fs::is_symlink(dest / "lnk"));
    EXPECT_EQ(0, u.Extract("lnk/escaped.txt", dest.string().c_str()));
    EXPECT_FALSE(fs::exists(root / "escaped.txt"));
}

// 20000 bytes that compress only a little: the member the damage is done to.
const std::string& DamageText()
{
    static const std::string text = [] {
        std::string t;
        for (unsigned i = 0; t.size() < 20000; ++i)
            t += static_cast<char>('a' + (i * 2654435761u >> 13) % 26);
        return t;
    }();
    return text;
}

// A member "f.txt" damaged in one way, and the error it must end in.
struct DAMAGE {
    const char* what;
    MEMBER m;
    ZIPERROR error;
};

// Every damage the kit must catch, small members and large ones (inflated in
// chunks, checked and written on the writer thread).
std::vector<DAMAGE> DamageCases()
{
    const std::string& text = DamageText();
    const std::string packed = Deflate(text);
    const std::string zeros(20 << 20, '\0');
    std::string large;   // inflated in chunks, checked and written on the writer thread
    while (large.size() < (3u << 20))
        large += text;
    const std::string largePacked = Deflate(large);
    auto member = [&](auto change) {
        MEMBER m("f.txt", text);
        change(m);
        return m;
    };
    return {
        {"wrong CRC", member([&](MEMBER& m) { m.crc = Crc(text) ^ 1; }), ZIPERROR_CRC},
        {"wrong CRC, stored", member([&](MEMBER& m) { m.method = 0, m.crc = Crc(text) + 7; }), ZIPERROR_CRC},
        {"wrong CRC in a descriptor", member([&](MEMBER& m) { m.descriptor = true, m.crc = 0; }), ZIPERROR_CRC},
        {"more data than declared", member([&](MEMBER& m) { m.size = 19999; }), ZIPERROR_SIZE},
        {"less data than declared", member([&](MEMBER& m) { m.size = 20001; }), ZIPERROR_SIZE},
        {"stored sizes differ", member([&](MEMBER& m) { m.method = 0, m.size = 19000; }), ZIPERROR_SIZE},
        {"bomb: 20 MB declared as 1000 bytes", member([&](MEMBER& m) { m.data = zeros, m.size = 1000; }),
         ZIPERROR_SIZE},
        {"impossible ratio", member([&](MEMBER& m) { m.data = "abc", m.zip64 = true, m.size = 1ull << 40; }),
         ZIPERROR_SIZE},
        {"corrupt deflate", member([&](MEMBER& m) { m.packed = std::string(64, '\xff'); }), ZIPERROR_DATA},
        {"deflate cut short", member([&](MEMBER& m) { m.packed = packed.substr(0, packed.size() / 2); }),
         ZIPERROR_DATA},
        {"large member, wrong CRC", member([&](MEMBER& m) { m.data = large, m.crc = Crc(large) ^ 1; }), ZIPERROR_CRC},
        {"large member cut short",
         member([&](MEMBER& m) { m.data = large, m.packed = largePacked.substr(0, largePacked.size() - 100); }),
         ZIPERROR_DATA},
        {"large member, more data than declared", member([&](MEMBER& m) { m.data = large, m.size = 2u << 20; }),
         ZIPERROR_SIZE},
        {"data past the directory", member([&](MEMBER& m) { m.packedSize = packed.size() + 5000; }), ZIPERROR_DATA},
        {"encrypted", member([&](MEMBER& m) { m.flags = 1; }), ZIPERROR_ENCRYPTED},
        {"strong encryption", member([&](MEMBER& m) { m.flags = 0x41; }), ZIPERROR_ENCRYPTED},
        {"bzip2", member([&](MEMBER& m) { m.method = 12; }), ZIPERROR_METHOD},
        {"deflate64", member([&](MEMBER& m) { m.method = 9; }), ZIPERROR_METHOD},
    };
}

// Each damage ends as an error, leaves no file under the member's name (nor a
// temporary one) and leaves an existing file of that name as it was.
TEST_F(UnzipTest, DamagedMembersAreErrorsAndLeaveNothingBehind)
{
    const std::string& text = DamageText();
    const std::vector<DAMAGE> cases = DamageCases();
    // The damaged member comes second: taken alone or in order it is
    // extracted at its turn (DamageFoundAheadIsReportedAtItsTurn takes it
    // ahead on a helper).
    const MEMBER lead("lead.txt", text);
    for (const auto& c : cases) {
        for (bool existing : {false, true}) {
            fs::remove_all(dest);
            if (existing)
                WriteAll(dest / "f.txt", "the old file");
            std::string path = Archive(MakeZip({lead, c.m}));
            ZIPARCHIVE alone;
            ASSERT_EQ(ZIPERROR_NONE, alone.Open(path.c_str())) << c.what;
            EXPECT_EQ(c.error, alone.Extract(1, dest.string())) << c.what << ": " << alone.LastError();
            ZIPARCHIVE inOrder;
            ASSERT_EQ(ZIPERROR_NONE, inOrder.Open(path.c_str()));
            EXPECT_EQ(ZIPERROR_NONE, inOrder.Extract(0, dest.string()));
            EXPECT_EQ(c.error, inOrder.Extract(1, dest.string())) << c.what << " (in order): " << inOrder.LastError();
            fs::remove(dest / "lead.txt");
            UNZIPPER u(path.c_str(), "", "");
            EXPECT_EQ((std::vector<std::string>{"f.txt"}), ExtractAll(u, dest)) << c.what;
            std::set<std::string> left = {"lead.txt"};
            if (existing) {
                EXPECT_EQ("the old file", ReadAll(dest / "f.txt")) << c.what;
                left.insert("f.txt");
            }
            EXPECT_EQ(left, Tree(dest)) << c.what;
        }
    }
}

TEST_F(UnzipTest, DamagedArchivesAreNotListed)
{
    std::string good = MakeZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    std::string wrongCount = good;
    wrongCount[good.size() - 12] = 3;   // entries in the end record
    std::string badOffset = good;
    badOffset[good.size() - 5] = 0x7f;   // central directory offset
    std::string badEntry = good;
    badEntry[good.find("PK\x01\x02") + 28] = 0x7f;   // name length of the first entry
    std::string locator = MakeZip({{"a.txt", "alpha"}}, true);
    locator[locator.size() - 22 - 20 - 56] = 'X';   // the Zip64 end record
    std::string hugeDirectory = MakeZip({{"a.txt", "alpha"}}, true);
    hugeDirectory[hugeDirectory.size() - 22 - 20 - 56 + 40 + 5] = 1;   // directory size in the Zip64 end record: 1 TiB

    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"not a ZIP archive", std::string(5000, 'n')},
        {"cut before the end record", good.substr(0, good.size() - 10)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"member count", wrongCount},
        {"directory offset", badOffset},
        {"directory entry", badEntry},
        {"Zip64 locator", locator},
        {"Zip64 directory larger than the file", hugeDirectory},
        {"a member without a name", MakeZip({{"a.txt", "alpha"}, {"", "nameless"}, {"c.txt", "gamma"}})},
    };
    for (const auto& c : cases) {
        UNZIPPER u(Archive(c.bytes).c_str(), "", "");
        EXPECT_FALSE(u.IsListed()) << c.what;
        EXPECT_EQ(0, u.Count()) << c.what;
        EXPECT_EQ(0u, u.Total()) << c.what;
        STRING name;
        EXPECT_EQ(0u, u.First(name));
        EXPECT_EQ(0, name.Length());
        EXPECT_EQ(0, u.Extract("a.txt", dest.string().c_str())) << c.what;
    }
    UNZIPPER missing((root / "missing.fil").string().c_str(), "", "");
    EXPECT_FALSE(missing.IsListed());
    EXPECT_FALSE(fs::exists(dest));
}

// Members after the one being extracted are extracted ahead on a second thread;
// none of that may show when the caller passes a member over, changes folders
// or stops half-way.
TEST_F(UnzipTest, WorkAheadLeavesNoTrace)
{
    std::vector<MEMBER> members;
    for (const char* name : {"a.bin", "user.ini", "c.bin", "d.bin", "e.bin"}) {
        std::string data;
        for (unsigned i = 0; data.size() < 40000; ++i)
            data += std::to_string(i * 40503u) + name;
        members.push_back({name, data});
    }
    std::string path = Archive(MakeZip(members));

    WriteAll(dest / "user.ini", "the user's");
    UNZIPPER protecting(path.c_str(), "", "user.ini");
    EXPECT_TRUE(ExtractAll(protecting, dest).empty()) << protecting.LastError();
    EXPECT_EQ("the user's", ReadAll(dest / "user.ini"));
    EXPECT_EQ((std::set<std::string>{"a.bin", "user.ini", "c.bin", "d.bin", "e.bin"}), Tree(dest));

    fs::path other = root / "other";
    UNZIPPER switching(path.c_str(), "", "");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(1, switching.Extract(members[i].name.c_str(), (i % 2 ? other : dest).string().c_str()));
    EXPECT_EQ(members[3].data, ReadAll(other / "d.bin"));
    EXPECT_EQ((std::set<std::string>{"user.ini", "d.bin"}), Tree(other));

    fs::path stopped = root / "stopped";
    {
        UNZIPPER u(path.c_str(), "", "");
        EXPECT_EQ(1, u.Extract("a.bin", stopped.string().c_str()));
    }
    EXPECT_EQ((std::set<std::string>{"a.bin"}), Tree(stopped));
}

// Hears of the kit's changes as the installer's journal does; records what a
// new file held when it was announced.
class RECORDER : public zipfs::CHANGES {
public:
    explicit RECORDER(std::string folder) : temp(std::move(folder)) {}
    const std::string& TempFolder() const override { return temp; }
    void FolderMade(const std::string&) override {}
    void FileMade(const std::string& path) override
    {
        std::error_code ec;
        made.push_back(fs::path(path).filename().string() + "=" + std::to_string(fs::file_size(path, ec)));
    }
    ASIDE MoveAside(const std::string& path) override
    {
        aside.push_back(fs::path(path).filename().string());
        return OURS;
    }
    std::string temp;
    std::vector<std::string> made;
    std::vector<std::string> aside;
};

// A new name is written directly, on the caller's thread or ahead on the
// helper: the watcher hears of the file while it is still empty (a setup killed
// half-way finds it in its journal), and no temporary file is made, so a
// temporary folder that does not exist is never noticed. A name that exists
// goes through the temporary folder and replaces the old file whole.
TEST_F(UnzipTest, NewFilesAreAnnouncedEmptyAndWrittenUnderTheirName)
{
    std::vector<MEMBER> members;
    for (const char* name : {"a.bin", "b.txt", "sub/c.bin", "d.bin", "e.txt"}) {
        std::string data;
        size_t size = fs::path(name).extension() == ".bin" ? 40000 : 300;   // .bin: worth extracting ahead
        for (unsigned i = 0; data.size() < size; ++i)
            data += std::to_string(i * 40503u) + name;
        members.push_back({name, data});
    }
    std::string path = Archive(MakeZip(members));

    RECORDER fresh((root / "no such folder").string());
    UNZIPPER u(path.c_str(), "", "");
    u.SetChanges(&fresh);
    EXPECT_TRUE(ExtractAll(u, dest).empty()) << u.LastError();
    // Members made ahead are announced before the one extracted meanwhile.
    EXPECT_EQ((std::set<std::string>{"a.bin=0", "b.txt=0", "c.bin=0", "d.bin=0", "e.txt=0"}),
              std::set<std::string>(fresh.made.begin(), fresh.made.end()));
    EXPECT_EQ(5u, fresh.made.size());
    EXPECT_TRUE(fresh.aside.empty());
    for (const MEMBER& m : members)
        EXPECT_TRUE(m.data == ReadAll(dest / m.name)) << m.name << " is not as shipped";
    EXPECT_EQ((std::set<std::string>{"a.bin", "b.txt", "sub", "sub/c.bin", "d.bin", "e.txt"}), Tree(dest));

    fs::create_directories(root / "journal");
    WriteAll(dest / "d.bin", "old");
    RECORDER again((root / "journal").string());
    UNZIPPER v(path.c_str(), "", "");
    v.SetChanges(&again);
    EXPECT_TRUE(ExtractAll(v, dest).empty()) << v.LastError();
    EXPECT_TRUE(again.made.empty());
    EXPECT_EQ((std::vector<std::string>{"a.bin", "b.txt", "c.bin", "d.bin", "e.txt"}), again.aside);
    EXPECT_TRUE(members[3].data == ReadAll(dest / "d.bin"));
    EXPECT_TRUE(fs::is_empty(root / "journal"));
}

// ---------------------------------------------------------------- protect and ask lists

// Whether a listed member is written depends on what is on disk at its turn,
// so it is never written ahead on the helper thread: its own file made ahead
// would count as the user's.
TEST_F(UnzipTest, ListedMembersAreDecidedAtTheirTurn)
{
    std::vector<MEMBER> members;
    for (const char* name : {"a.bin", "user.ini", "options.cfg", "d.bin"}) {
        std::string data;
        for (unsigned i = 0; data.size() < 40000; ++i)
            data += std::to_string(i * 40503u) + name;
        members.push_back({name, data});
    }
    std::string path = Archive(MakeZip(members));
    FIXEDANSWER no(false);
    UNZIPPER u(path.c_str(), "options.cfg;your options", "user.ini", &no);
    EXPECT_TRUE(ExtractAll(u, dest).empty()) << u.LastError();
    EXPECT_TRUE(no.asked.empty());
    for (const MEMBER& m : members)
        EXPECT_TRUE(m.data == ReadAll(dest / m.name)) << m.name << " is not as shipped";
}

TEST_F(UnzipTest, ProtectedFilesAreKeptOnlyWhenTheyExist)
{
    std::string path = Archive(MakeZip({{"user.ini", "shipped"}, {"conf/app.ini", "shipped app"}}));
    UNZIPPER first(path.c_str(), "", "other.txt|USER.INI|conf\\app.ini;comment");
    EXPECT_EQ("other.txt|USER.INI|conf/app.ini;comment", std::string(first.ProtectList()));
    int ran = -1;
    EXPECT_EQ(1, first.Extract("user.ini", dest.string().c_str(), &ran));   // a first installation
    EXPECT_EQ(1, ran);
    EXPECT_EQ("shipped", ReadAll(dest / "user.ini"));

    WriteAll(dest / "user.ini", "the user's");
    WriteAll(dest / "conf" / "app.ini", "the user's app");
    UNZIPPER again(path.c_str(), "", "other.txt|USER.INI|conf\\app.ini;comment");
    EXPECT_EQ(1, again.Extract("user.ini", dest.string().c_str(), &ran));
    EXPECT_EQ(0, ran);
    EXPECT_EQ(1, again.Extract("conf/app.ini", dest.string().c_str(), &ran));
    EXPECT_EQ(0, ran);
    EXPECT_EQ("the user's", ReadAll(dest / "user.ini"));
    EXPECT_EQ("the user's app", ReadAll(dest / "conf" / "app.ini"));
}

TEST_F(UnzipTest, TheAskListAsksBeforeReplacing)
{
    std::string path = Archive(MakeZip({{"options.cfg", "shipped"}, {"sub/plain.cfg", "shipped plain"}}));
    const char* ask = "options.cfg;your options|sub\\plain.cfg";
    FIXEDANSWER no(false);

    UNZIPPER u(path.c_str(), ask, "", &no);   // no file yet: no question
    EXPECT_EQ(1, u.Extract("options.cfg", dest.string().c_str()));
    EXPECT_TRUE(no.asked.empty());

    WriteAll(dest / "options.cfg", "old");
    WriteAll(dest / "sub" / "plain.cfg", "old plain");
    int ran = -1;
    EXPECT_EQ(1, u.Extract("options.cfg", dest.string().c_str(), &ran));
    EXPECT_EQ(0, ran);
    EXPECT_EQ(1, u.Extract("sub/plain.cfg", dest.string().c_str(), &ran));   // no description: the name
    EXPECT_EQ((std::vector<std::string>{"Setup question|Replace your options?", "Setup question|Replace sub/plain.cfg?"}),
              no.asked);
    EXPECT_EQ("old", ReadAll(dest / "options.cfg"));
    EXPECT_EQ("old plain", ReadAll(dest / "sub" / "plain.cfg"));

    FIXEDANSWER yes(true);
    yes.format = "%d%% sure to replace %s? %s";   // a translation's stray "%" reaches no printf
    UNZIPPER v(path.c_str(), ask, "", &yes);
    EXPECT_EQ(1, v.Extract("options.cfg", dest.string().c_str(), &ran));
    EXPECT_EQ(1, ran);
    EXPECT_EQ("shipped", ReadAll(dest / "options.cfg"));
    EXPECT_EQ((std::vector<std::string>{"Setup question|%d% sure to replace your options? %s"}), yes.asked);

    // Nobody to ask: the unattended answer keeps the user's file.
    WriteAll(dest / "options.cfg", "old");
    UNZIPPER unattended(path.c_str(), ask, "", nullptr);
    EXPECT_EQ(1, unattended.Extract("options.cfg", dest.string().c_str(), &ran));
    EXPECT_EQ(0, ran);
    EXPECT_EQ("old", ReadAll(dest / "options.cfg"));
}

} // namespace

// However many helpers inflate ahead, the files are those of extraction one
// member after another: members of every size and kind side by side, each
// whole under its name, a damaged one refused at its turn with nothing left
// of it, and of two members with one name the later one.
TEST_F(UnzipTest, AnyNumberOfHelpersGivesTheSameFiles)
{
    std::vector<MEMBER> members;
    for (unsigned i = 0; i < 48; ++i) {
        size_t size = i % 12 == 5 ? (3u << 20) : i % 4 == 1 ? 300 : 20000 + 997 * i;
        std::string data;
        for (unsigned k = 0; data.size() < size; ++k)
            data += std::to_string(k * 2654435761u + i) + ' ';
        data.resize(size);
        members.push_back({"d" + std::to_string(i % 5) + "/m" + std::to_string(i) + ".bin", data,
                           static_cast<uint16_t>(i % 9 == 7 ? 0 : 8)});
    }
    members[20].crc = 0x12345678;
    members.push_back({members[3].name, std::string(30000, 'z')});
    std::string path = Archive(MakeZip(members));
    std::set<std::string> expected = {"d0", "d1", "d2", "d3", "d4"};
    for (size_t i = 0; i < members.size(); ++i)
        if (i != 20)
            expected.insert(members[i].name);

    for (unsigned workers : {0u, 1u, 2u, 4u, 8u}) {
        SCOPED_TRACE("helpers: " + std::to_string(workers));
        fs::path out = root / ("out" + std::to_string(workers));
        UNZIPPER u(path.c_str(), "", "");
        u.SetWorkers(workers);
        EXPECT_EQ(std::vector<std::string>{members[20].name}, ExtractAll(u, out));
        EXPECT_EQ(expected, Tree(out));
        for (size_t i = 0; i + 1 < members.size(); ++i) {
            if (i != 3 && i != 20) {
                EXPECT_EQ(members[i].data, ReadAll(out / members[i].name)) << members[i].name;
            }
        }
        EXPECT_EQ(members.back().data, ReadAll(out / members[3].name));
    }
}

// A file made ahead must not take the name an earlier member needs for a
// folder, nor a folder made ahead the name of an earlier file: with helpers
// the same member fails as one after another, and the same files result.
TEST_F(UnzipTest, HelpersKeepTheOutcomeOfNamesThatAreFileAndFolder)
{
    const std::vector<std::vector<std::string>> cases = {
        {"x/", "x"},
        {"a/b.txt", "a"},
        {"a", "a/b.txt"},
        {"a", "./a/b.txt"},
        {"keep.txt", "d/e/f.txt", "d/e", "last.txt"},
    };
    for (const auto& names : cases) {
        std::vector<MEMBER> members;
        for (const std::string& n : names)
            members.push_back({n, n.back() == '/' ? "" : "the bytes of " + n});
        std::string path = Archive(MakeZip(members));
        std::vector<std::string> failed[2];
        std::set<std::string> trees[2];
        for (unsigned workers : {0u, 8u}) {
            fs::path out = root / ("out" + std::to_string(workers));
            fs::remove_all(out);
            UNZIPPER u(path.c_str(), "", "");
            u.SetWorkers(workers);
            failed[workers ? 1 : 0] = ExtractAll(u, out);
            trees[workers ? 1 : 0] = Tree(out);
        }
        EXPECT_EQ(1u, failed[0].size()) << names[0] << ", " << names[1];
        EXPECT_EQ(failed[0], failed[1]) << names[0] << ", " << names[1];
        EXPECT_EQ(trees[0], trees[1]) << names[0] << ", " << names[1];
    }
}

// Damage met by a helper ahead of the member's turn is reported at the turn,
// as on the caller's thread, and leaves nothing under the member's name.
TEST_F(UnzipTest, DamageFoundAheadIsReportedAtItsTurn)
{
    const std::string& text = DamageText();
    for (const DAMAGE& c : DamageCases()) {
        for (bool existing : {false, true}) {
            fs::remove_all(dest);
            if (existing)
                WriteAll(dest / "f.txt", "the old file");
            ZIPARCHIVE a;
            ASSERT_EQ(ZIPERROR_NONE, a.Open(Archive(MakeZip({{"a.txt", text}, {"b.txt", text}, c.m})).c_str()));
            EXPECT_EQ(ZIPERROR_NONE, a.Extract(0, dest.string()));
            EXPECT_EQ(ZIPERROR_NONE, a.Extract(1, dest.string()));   // f.txt now ahead, unless refused outright
            EXPECT_EQ(c.error, a.Extract(2, dest.string())) << c.what << ": " << a.LastError();
            std::set<std::string> left = {"a.txt", "b.txt"};
            if (existing) {
                EXPECT_EQ("the old file", ReadAll(dest / "f.txt")) << c.what;
                left.insert("f.txt");
            }
            EXPECT_EQ(left, Tree(dest)) << c.what;
        }
    }
}
