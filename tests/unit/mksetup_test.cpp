// mksetup: a setup folder from a description, byte for byte the same from the
// same input; its archive as the installer's ZIP kit reads it; the check of a
// setup folder against a table of broken ones, each fault once in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "build.h"
#include "check.h"
#include "init.h"
#include "payload.h"
#include "setupkeys.h"
#include "stringarray.h"
#include "testpaths.h"
#include "ziparchive.h"
#include "zipwrite.h"
#include "zipwriter.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder under the system temp directory, created on construction and deleted with
// everything in it on destruction, so each test works in its own empty tree and leaves nothing
// behind.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        // The random number in the name makes it unlikely that two tests share a folder; an
        // existing folder of the same name is not detected, since create_directories succeeds on
        // one.
        path = fs::temp_directory_path() / ("mksetup_test_" + std::to_string(random()));
        fs::create_directories(path);
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed delete from throwing out of the destructor, which
        // during stack unwinding would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    // Missing parent folders are made first, so tests can name nested files such as
    // product/bin/app.exe directly; binary mode writes CR LF and other bytes exactly as given.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lines joined with CR LF, as a Windows editor leaves them.
std::string Lines(const std::vector<std::string>& lines)
{
    // Every line, the last included, gets CR LF: {"a", "b"} becomes "a\r\nb\r\n".
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// Every file below folder with its bytes, by relative name.
std::map<std::string, std::string> Tree(const fs::path& folder)
{
    // Keys are generic, forward-slash UTF-8 relative names, so two trees compare equal only with
    // the same names and the same bytes; folders count only through their files, so an empty
    // folder is ignored.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).generic_u8string()] = ReadBytes(entry.path());
    return files;
}

// Stand-ins for setup.exe and two language libraries: build only copies them.
fs::path MakeProgram(const fs::path& root)
{
    // The returned folder is what Options hands to the build as BUILDOPTIONS::Program.
    fs::path program = root / "program";
    WriteBytes(program / "setup.exe", "MZ setup");
    WriteBytes(program / "setupenglish.dll", "MZ english");
    WriteBytes(program / "setupgerman.dll", "MZ german");
    return program;
}

std::string Report(const FINDINGS& findings)
{
    // One formatted finding per line, used as the failure message of the assertions around a build
    // or check.
    std::string text;
    for (const FINDING& f : findings.List())
        text += FormatFinding(f) + "\n";
    return text;
}

BUILDOPTIONS Options(const fs::path& program, int64_t time = 981173106)   // 2001-02-03 04:05:06 UTC
{
    // With FixedTime set, Time is the one time every member gets, so builds run at different
    // moments give the same bytes; a caller clears FixedTime to get each file's own time.
    BUILDOPTIONS o;
    o.Program = program.u8string();
    o.FixedTime = true;
    o.Time = time;
    return o;
}

} // namespace

TEST(MksetupBuild, TheSampleTwiceGivesTheSameBytes)
{
    // The shipped sample is built twice into separate folders and the whole trees compared, then
    // the named files must exist and the result must pass the same check used by MksetupCheck.
    TempFolder temp;
    fs::path program = MakeProgram(temp.path);
    const std::string description = testpaths::Source("tools/demo/sample.mksetup");
    FINDINGS findings;
    ASSERT_TRUE(BuildSetup(description, (temp.path / "one").u8string(), Options(program), findings)) << Report(findings);
    ASSERT_TRUE(BuildSetup(description, (temp.path / "two").u8string(), Options(program), findings)) << Report(findings);
    auto one = Tree(temp.path / "one"), two = Tree(temp.path / "two");
    EXPECT_EQ(one, two);
    for (const char* file : {"setup.fil", "setup.cfg", "setup.exe", "setupenglish.dll", "setupgerman.dll",
                             "LICENSE.TXT", "advert.cfg"})
        EXPECT_EQ(one.count(file), 1u) << file;
    EXPECT_TRUE(CheckSetupFolderAsInstalled((temp.path / "one").u8string()).Empty());
}

// The same files made in another order, with other times on disk, give the
// same archive when one time is asked for; their own times otherwise.
TEST(MksetupBuild, FileOrderAndTimesOnDiskDoNotMatter)
{
    TempFolder temp;
    fs::path program = MakeProgram(temp.path);
    // The names test the sort: "A.txt" must precede "a/b.txt" and "a/b.txt" must precede "b.txt";
    // c.bin is 5000 bytes of one letter.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"b.txt", "bee"}, {"a/z.txt", "zed"}, {"a/b.txt", "a bee"}, {"c.bin", std::string(5000, 'c')}, {"A.txt", "capital"}};
    std::string setupFil[2];
    // Round 1 writes the files in reverse order and makes each older: file i is i+1 days old in
    // round 0 and i+8 days in round 1, e.g. 1 day against 8 for the first file written.
    for (int round = 0; round < 2; ++round) {
        fs::path root = temp.path / ("round" + std::to_string(round));
        auto order = files;
        if (round == 1)
            std::reverse(order.begin(), order.end());
        for (size_t i = 0; i < order.size(); ++i) {
            WriteBytes(root / "product" / order[i].first, order[i].second);
            fs::last_write_time(root / "product" / order[i].first,
                                fs::file_time_type::clock::now() - std::chrono::hours(24 * (i + 1 + round * 7)));
        }
        WriteBytes(root / "d.mksetup", Lines({"ProductFolder=product", "AppName=T", "IniKey=T", "StartmenuName=T"}));
        FINDINGS findings;
        ASSERT_TRUE(BuildSetup((root / "d.mksetup").u8string(), (root / "out").u8string(), Options(program), findings))
            << Report(findings);
        setupFil[round] = ReadBytes(root / "out" / "setup.fil");
    }
    // Equal setup.fil bytes show that neither creation order nor disk times reach the archive when
    // one time is fixed.
    EXPECT_EQ(setupFil[0], setupFil[1]);

    ZIPARCHIVE archive;
    ASSERT_EQ(archive.Open((temp.path / "round0" / "out" / "setup.fil").string().c_str()), ZIPERROR_NONE);
    std::vector<std::string> names;
    for (size_t i = 0; i < archive.Count(); ++i)
        names.push_back(archive.Member(i).Name);
    // The expected order is plain byte order of the names: 'A' (0x41) sorts before 'a' (0x61).
    EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "a/b.txt", "a/z.txt", "b.txt", "c.bin"}));

    // Without a fixed time each member carries its own file's time.
    BUILDOPTIONS own = Options(program);
    own.FixedTime = false;
    FINDINGS findings;
    fs::path root = temp.path / "round0";
    // The round0 product folder is reused, so its files still carry the times set in round 0, and
    // a second output folder "own" sits beside "out".
    ASSERT_TRUE(BuildSetup((root / "d.mksetup").u8string(), (root / "own").u8string(), own, findings));
    ASSERT_EQ(archive.Open((root / "own" / "setup.fil").string().c_str()), ZIPERROR_NONE);
    auto diskTime = [&](const std::string& name) {
        int64_t t = 0;
        FileMtime((root / "product" / name).u8string(), t);
        return t;
    };
    // Each member's Mtime must equal its source file's time as FileMtime reads it, in seconds.
    for (size_t i = 0; i < archive.Count(); ++i)
        EXPECT_EQ(archive.Member(i).Mtime, diskTime(archive.Member(i).Name)) << archive.Member(i).Name;
}

TEST(MksetupBuild, TheInstallersKitExtractsWhatWasPacked)
{
    TempFolder temp;
    fs::path program = MakeProgram(temp.path);
    // The name is built through u8path so its UTF-8 bytes become the right native file name on
    // every platform.
    const std::string big(200000, 'x'), umlaut = u8"docs/Gr\u00f6\u00dfe.txt";
    WriteBytes(temp.path / "product" / "bin" / "app.exe", "MZ app");
    WriteBytes(temp.path / "product" / "big.log", big);
    WriteBytes(temp.path / "product" / "empty.txt", "");
    WriteBytes(temp.path / "product" / fs::u8path(umlaut), "umlaut");
    WriteBytes(temp.path / "d.mksetup", Lines({"ProductFolder=product", "AppName=T", "IniKey=T", "StartmenuName=T"}));
    FINDINGS findings;
    ASSERT_TRUE(BuildSetup((temp.path / "d.mksetup").u8string(), (temp.path / "out").u8string(), Options(program), findings))
        << Report(findings);

    ZIPARCHIVE archive;
    ASSERT_EQ(archive.Open((temp.path / "out" / "setup.fil").string().c_str()), ZIPERROR_NONE);
    // Four files give four members: the folders bin and docs add no entries of their own.
    ASSERT_EQ(archive.Count(), 4u);
    fs::path dest = temp.path / "dest";
    fs::create_directories(dest);
    for (size_t i = 0; i < archive.Count(); ++i) {
        const ZIPMEMBER& m = archive.Member(i);
        EXPECT_FALSE(m.NameLost) << m.Name;
        // Every member carries the fixed time from Options, not the time the file was written.
        EXPECT_EQ(m.Mtime, 981173106) << m.Name;
        bool ascii = std::all_of(m.Name.begin(), m.Name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // Bit 0x800 of the general purpose flags is the ZIP UTF-8 name flag; it must be set only
        // where a name has a byte of 0x80 or above, here only the docs member.
        EXPECT_EQ((m.Flags & 0x800) != 0, !ascii) << m.Name;   // flagged only where needed
        EXPECT_EQ(archive.Extract(i, dest.string()), ZIPERROR_NONE) << m.Name;
    }
    const ZIPMEMBER& bigMember = archive.Member(static_cast<size_t>(archive.Find("big.log")));
    // Method 8 is deflate; 200000 copies of one byte must pack to under 2000 bytes.
    EXPECT_EQ(bigMember.Method, 8) << "big.log is deflated";
    EXPECT_LT(bigMember.Packed, 2000u);
    // Method 0 is stored: an empty file is not deflated.
    EXPECT_EQ(archive.Member(static_cast<size_t>(archive.Find("empty.txt"))).Method, 0) << "nothing to gain: stored";
    EXPECT_EQ(ReadBytes(dest / "big.log"), big);
    EXPECT_EQ(ReadBytes(dest / "bin" / "app.exe"), "MZ app");
    EXPECT_EQ(ReadBytes(dest / "empty.txt"), "");
    EXPECT_EQ(ReadBytes(dest / fs::u8path(umlaut)), "umlaut");
}

TEST(MksetupBuild, SetupCfgLeavesOutTheDescriptionsOwnKeysAndFillsCopyToDest)
{
    TempFolder temp;
    fs::path program = MakeProgram(temp.path);
    WriteBytes(temp.path / "src" / "product" / "tool.exe", "MZ");
    WriteBytes(temp.path / "src" / "extra" / "extra.dat", "extra");
    WriteBytes(temp.path / "src" / "LICENSE.TXT", "licence");
    WriteBytes(temp.path / "src" / "ads" / "ad.cfg", "Product=Other\r\n");
    // The literal "\\\\" puts two backslashes in the description, its escape for one, so
    // SourceFolder names ..\src relative to the description's own folder.
    WriteBytes(temp.path / "desc" / "d.mksetup",
               Lines({"; remarks are allowed here", "SourceFolder=..\\\\src", "ProductFolder=product",
                      "LicenceFiles=LICENSE.TXT", "Advertise=ads/ad.cfg", "CopyToDest=extra\\\\extra.dat|setup.exe",
                      "AppName=Tool", "IniKey=Tool", "StartmenuName=Tool", "StartmenuOpts=Tool;tool.exe"}));
    FINDINGS findings;
    fs::path out = temp.path / "out";
    ASSERT_TRUE(BuildSetup((temp.path / "desc" / "d.mksetup").u8string(), out.u8string(), Options(program), findings))
        << Report(findings);
    const std::string cfg = ReadBytes(out / "setup.cfg");
    // setup.exe and both language libraries come first, extra.dat follows by its bare name, and
    // setup.exe, also named in the description, appears only once.
    EXPECT_NE(cfg.find("CopyToDest=setup.exe|setupenglish.dll|setupgerman.dll|extra.dat\r\n"), std::string::npos) << cfg;
    // The advertisement file is copied to the top of the setup folder, so its reference loses the
    // ads/ folder.
    EXPECT_NE(cfg.find("Advertise=ad.cfg\r\n"), std::string::npos) << cfg;
    // Keys only mksetup reads, and the remark line, must not reach setup.cfg.
    for (const char* own : {"SourceFolder", "ProductFolder", "LicenceFiles", "remarks"})
        EXPECT_EQ(cfg.find(own), std::string::npos) << own;
    EXPECT_EQ(ReadBytes(out / "extra.dat"), "extra");
    EXPECT_EQ(ReadBytes(out / "LICENSE.TXT"), "licence");
    EXPECT_EQ(ReadBytes(out / "ad.cfg"), "Product=Other\r\n");
}

TEST(MksetupBuild, RefusesAFaultySetupAndLeavesNothingBehind)
{
    TempFolder temp;
    fs::path program = MakeProgram(temp.path);
    WriteBytes(temp.path / "product" / "tool.exe", "MZ");
    struct CASE {
        std::string line;   // line 5 of the description
        std::string fragment;
    } cases[] = {
        {"StartmenuNmae=Tool", "nearest known key: StartmenuName"},
        {"StartmenuOpts=Tool;tol.exe", "tol.exe"},
        {"ProtectedFiles=user.ini", "matches no archive member"},
    };
    for (const CASE& c : cases) {
        WriteBytes(temp.path / "d.mksetup",
                   Lines({"ProductFolder=product", "AppName=T", "IniKey=T", "; the name of the group", c.line,
                          "StartmenuName=T"}));
        FINDINGS findings;
        EXPECT_FALSE(BuildSetup((temp.path / "d.mksetup").u8string(), (temp.path / "out").u8string(), Options(program),
                                findings));
        ASSERT_EQ(findings.Count(), 1u) << Report(findings);
        EXPECT_EQ(findings.List()[0].Line, 5) << Report(findings);
        EXPECT_NE(findings.List()[0].Text.find(c.fragment), std::string::npos) << Report(findings);
        // A failed build leaves neither the output folder nor its work folder out.mksetup-new.
        EXPECT_FALSE(fs::exists(temp.path / "out"));
        EXPECT_FALSE(fs::exists(temp.path / "out.mksetup-new"));
    }
}

TEST(MksetupBuild, NeverReplacesAFolderThatIsNotASetupFolder)
{
    TempFolder temp;
    fs::path program = MakeProgram(temp.path);
    WriteBytes(temp.path / "product" / "tool.exe", "MZ");
    WriteBytes(temp.path / "d.mksetup", Lines({"ProductFolder=product", "AppName=T", "IniKey=T", "StartmenuName=T"}));
    WriteBytes(temp.path / "mine" / "thesis.txt", "years of work");
    FINDINGS findings;
    // A folder holding no setup files is not taken over: the build fails and thesis.txt stays
    // untouched.
    EXPECT_FALSE(BuildSetup((temp.path / "d.mksetup").u8string(), (temp.path / "mine").u8string(), Options(program), findings));
    EXPECT_EQ(ReadBytes(temp.path / "mine" / "thesis.txt"), "years of work");
    // A setup folder made before is replaced whole: no file of the old one stays.
    WriteBytes(temp.path / "out" / "setup.cfg", "old");
    WriteBytes(temp.path / "out" / "stale.fil", "old");
    EXPECT_TRUE(BuildSetup((temp.path / "d.mksetup").u8string(), (temp.path / "out").u8string(), Options(program), findings));
    EXPECT_FALSE(fs::exists(temp.path / "out" / "stale.fil"));
}

TEST(MksetupInit, TheDescriptionItWritesBuildsAndPassesTheCheck)
{
    TempFolder temp;
    fs::path program = MakeProgram(temp.path);
    WriteBytes(temp.path / "My Tool" / "Tool.exe", "MZ");
    WriteBytes(temp.path / "My Tool" / "data" / "x.txt", "x");
    // DescribeProduct writes a description for the product folder; every key listed by
    // SetupConfigKeys must appear in it as "Key=".
    std::string text = DescribeProduct((temp.path / "My Tool").u8string(), temp.path.u8string());
    size_t count = 0;
    const SETUPKEY* keys = SetupConfigKeys(&count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(text.find(std::string(keys[i].Name) + "="), std::string::npos) << keys[i].Name;
    // The line ends in a bare LF, so the written description does not use CR LF.
    EXPECT_NE(text.find("StartmenuOpts=Tool;*Tool.exe\n"), std::string::npos) << text;
    WriteBytes(temp.path / "setup.mksetup", text);
    FINDINGS findings;
    ASSERT_TRUE(BuildSetup((temp.path / "setup.mksetup").u8string(), (temp.path / "out").u8string(), Options(program),
                           findings))
        << Report(findings) << text;
    EXPECT_TRUE(CheckSetupFolderAsInstalled((temp.path / "out").u8string()).Empty());
}

TEST(MksetupZip, DosTimeIsTheUtcTimeOfTheSeconds)
{
    // DOS time: the high 16 bits hold year-1980 (21), month (2) and day (3) at shifts 9 and 5; the
    // low 16 bits hold hour (4), minute (5) and seconds/2 (6/2 = 3) at shifts 11 and 5.
    EXPECT_EQ(DosTimeOf(981173106), (21u << 9 | 2u << 5 | 3u) << 16 | (4u << 11 | 5u << 5 | 3u));
    // The second 0 falls before 1980, so it gives year field 0, month 1, day 1 and time zero.
    EXPECT_EQ(DosTimeOf(0), (1u << 5 | 1u) << 16);   // before 1980: the first DOS day
}

// Members packed ahead by helpers give the archive that AddFile writes one
// by one, byte for byte, whatever the number of helpers: small and empty
// files, incompressible ones (stored), one of exactly a read chunk, and one
// over the in-memory limit that streams. A file that cannot be opened is the
// same error on both roads.
TEST(MksetupZip, HelpersWriteTheSameArchiveAsOneByOne)
{
    TempFolder temp;
    // A fixed seed gives the same noise bytes in every run; random bytes do not deflate, so
    // noise.bin tests the stored road.
    std::mt19937 random(7);
    auto noise = [&](size_t n) {
        std::string bytes(n, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        return bytes;
    };
    std::vector<ZIPSOURCE> members;
    auto add = [&](const std::string& name, const std::string& bytes) {
        WriteBytes(temp.path / "in" / name, bytes);
        members.push_back({name, (temp.path / "in" / name).u8string(), 981173106 + static_cast<int64_t>(members.size())});
    };
    for (int i = 0; i < 40; ++i)
        add("text" + std::to_string(i) + ".txt", std::string(static_cast<size_t>(i) * 997, static_cast<char>('a' + i % 26)));
    add("empty.txt", "");
    add("noise.bin", noise(300000));
    add("chunk.bin", std::string(256 * 1024, 'c'));
    // 16 MiB plus one byte of 'h', then 1000 noise bytes at the end.
    add("huge.bin", std::string((16u << 20) + 1, 'h') + noise(1000));
    add("last.txt", "the end");

    // No helpers: AddFile member by member.
    auto addAll = [&](ZIPWRITER& zip, unsigned helpers) {
        // Zero helpers means AddFile member by member, stopping at the first failure; any other
        // count hands the whole list to AddFiles.
        if (helpers > 0)
            return zip.AddFiles(members, helpers);
        for (const ZIPSOURCE& m : members)
            if (!zip.AddFile(m.Name, m.Path, m.Mtime))
                return false;
        return true;
    };
    auto write = [&](const std::string& file, unsigned helpers) {
        ZIPWRITER zip;
        EXPECT_TRUE(zip.Create((temp.path / file).u8string()));
        EXPECT_TRUE(addAll(zip, helpers)) << zip.Error();
        EXPECT_TRUE(zip.Finish()) << zip.Error();
        return ReadBytes(temp.path / file);
    };
    std::string single = write("single.zip", 0);
    // The reference archive must hold real content, so equal bytes below compare more than two
    // near-empty files.
    ASSERT_GT(single.size(), 16u << 10);
    for (unsigned helpers : {1u, 2u, 5u})
        EXPECT_TRUE(write("ahead" + std::to_string(helpers) + ".zip", helpers) == single) << helpers << " helpers";

    ZIPARCHIVE archive;
    ASSERT_EQ(archive.Open((temp.path / "ahead2.zip").string().c_str()), ZIPERROR_NONE);
    EXPECT_EQ(archive.Count(), members.size());
    // noise.bin gains nothing from deflate and must be stored.
    EXPECT_EQ(archive.Member(static_cast<size_t>(archive.Find("noise.bin"))).Method, 0) << "nothing to gain: stored";

    // gone.txt is never written; placed at index 20 it fails mid-list, and both roads must report
    // "cannot open" with its path.
    members.insert(members.begin() + 20, ZIPSOURCE{"gone.txt", (temp.path / "in" / "gone.txt").u8string(), 0});
    for (unsigned helpers : {0u, 2u}) {
        ZIPWRITER zip;
        ASSERT_TRUE(zip.Create((temp.path / "failed.zip").u8string()));
        EXPECT_FALSE(addAll(zip, helpers));
        EXPECT_NE(zip.Error().find("cannot open " + members[20].Path), std::string::npos) << zip.Error();
    }
}

// --- check: one broken setup folder per row ------------------------------------

namespace {

// The trailing numbers are the line numbers a finding must carry; "\\\\" puts the doubled
// backslash, the file's escape for one, into setup.cfg.
const std::vector<std::string> kGoodConfig = {
    "AppName=Tool",                                                          // 1
    "AppVersion=1.0",                                                        // 2
    "IniKey=Tool",                                                           // 3
    "StartmenuName=Tool",                                                    // 4
    "StartmenuOpts=Tool;*bin\\\\tool.exe;;bin\\\\tool.exe:1|Home;https://example.invalid/",   // 5
    "CopyToDest=setup.exe|setupenglish.dll",                                 // 6
    "ProtectedFiles=user.ini",                                               // 7
    "AskOverwrite=readme.txt;your notes",                                    // 8
    "UninstallIcon=bin\\\\tool.exe",                                         // 9
    "Advertise=advert.cfg",                                                  // 10
    "DesktopIcon=2",                                                         // 11
    "WelcomeMsg.ger=Hallo",                                                  // 12
};

struct BROKEN {
    const char* name;
    // Lines are counted from 1, so replaceLine 4 changes or deletes config[3].
    int replaceLine;            // 0: none
    const char* replacement;    // null: the line is deleted
    const char* appendLine;     // null: none
    std::vector<zipwriter::MEMBER> extraMembers;
    const char* advert;         // the advertisement file's text; null: the good one
    const char* deleteFile;
    const char* file;           // where the finding must be: the end of its file name
    int line;
    const char* fragment;
};

void MakeFolder(const fs::path& folder, const BROKEN* broken)
{
    std::vector<std::string> config = kGoodConfig;
    std::vector<zipwriter::MEMBER> members = {
        {"bin/tool.exe", "MZ tool", true}, {"readme.txt", "read me"}, {"user.ini", "[user]"}};
    if (broken) {
        if (broken->replaceLine) {
            if (broken->replacement)
                config[broken->replaceLine - 1] = broken->replacement;
            else
                config.erase(config.begin() + broken->replaceLine - 1);
        }
        if (broken->appendLine)
            config.push_back(broken->appendLine);
        members.insert(members.end(), broken->extraMembers.begin(), broken->extraMembers.end());
    }
    WriteBytes(folder / "setup.cfg", Lines(config));
    WriteBytes(folder / "setup.exe", "MZ setup");
    WriteBytes(folder / "setupenglish.dll", "MZ english");
    WriteBytes(folder / "advert.cfg", broken && broken->advert ? broken->advert : "Product=Other\r\nUrl=https://example.invalid/\r\n");
    // An ASSERT in a void helper returns only from MakeFolder; the calling test goes on.
    ASSERT_TRUE(zipwriter::Write((folder / "setup.fil").string(), members));
    if (broken && broken->deleteFile)
        fs::remove(folder / broken->deleteFile);
}

} // namespace

TEST(MksetupCheck, EachFaultIsReportedOnceInItsPlace)
{
    TempFolder temp;
    MakeFolder(temp.path / "good", nullptr);
    FINDINGS good = CheckSetupFolderAsInstalled((temp.path / "good").u8string());
    // The untouched folder must give no findings, or the one finding per row below could come from
    // the base folder instead of the row's fault.
    ASSERT_TRUE(good.Empty()) << Report(good);

    const BROKEN table[] = {
        {"misspelt required key", 4, "StartmenuNam=Tool", nullptr, {}, nullptr, nullptr, "setup.cfg", 4, "nearest known key: StartmenuName"},
        {"misspelt key", 2, "AppVersoin=1.0", nullptr, {}, nullptr, nullptr, "setup.cfg", 2, "nearest known key: AppVersion"},
        {"unknown key", 0, nullptr, "Colour=red", {}, nullptr, nullptr, "setup.cfg", 13, "unknown key Colour"},
        {"required key missing", 4, nullptr, nullptr, {}, nullptr, nullptr, "setup.cfg", 0, "StartmenuName"},
        {"line without =", 0, nullptr, "; a remark", {}, nullptr, nullptr, "setup.cfg", 13, "without \"=\""},
        {"single backslash", 9, "UninstallIcon=bin\\bad.exe", nullptr, {}, nullptr, nullptr, "setup.cfg", 9, "escape \\b"},
        {"key given twice", 0, nullptr, "AppName=Other", {}, nullptr, nullptr, "setup.cfg", 13, "first, on line 1"},
        {"unknown language", 12, "WelcomeMsg.xyz=Hallo", nullptr, {}, nullptr, nullptr, "setup.cfg", 12, "language suffix"},
        {"shortcut target absent", 5, "StartmenuOpts=Tool;*bin\\\\tol.exe", nullptr, {}, nullptr, nullptr, "setup.cfg", 5, "points at bin\\tol.exe"},
        {"shortcut icon absent", 5, "StartmenuOpts=Tool;bin\\\\tool.exe;;tool.ico:2", nullptr, {}, nullptr, nullptr, "setup.cfg", 5, "icon from tool.ico"},
        {"shortcut name impossible", 5, "StartmenuOpts=To:ol;bin\\\\tool.exe", nullptr, {}, nullptr, nullptr, "setup.cfg", 5, "not a possible file name"},
        {"CopyToDest absent", 6, "CopyToDest=setup.exe|setupenglish.dll|extra.dat", nullptr, {}, nullptr, nullptr, "setup.cfg", 6, "extra.dat"},
        {"uninstaller not installed", 6, "CopyToDest=setupenglish.dll", nullptr, {}, nullptr, nullptr, "setup.cfg", 6, "uninstall command"},
        {"uninstall icon absent", 9, "UninstallIcon=tool.ico", nullptr, {}, nullptr, nullptr, "setup.cfg", 9, "tool.ico"},
        {"protect list matches nothing", 7, "ProtectedFiles=users.ini", nullptr, {}, nullptr, nullptr, "setup.cfg", 7, "matches no archive member"},
        {"ask list matches nothing", 8, "AskOverwrite=notes.txt;your notes", nullptr, {}, nullptr, nullptr, "setup.cfg", 8, "notes.txt"},
        {"number that is not one", 11, "DesktopIcon=yes", nullptr, {}, nullptr, nullptr, "setup.cfg", 11, "not a number"},
        {"advertisement file absent", 10, "Advertise=advert2.cfg", nullptr, {}, nullptr, nullptr, "setup.cfg", 10, "advert2.cfg"},
        {"advertisement key misspelt", 0, nullptr, nullptr, {}, "Url=https://example.invalid/\r\nProdcut=Other\r\n", nullptr, "advert.cfg", 2, "nearest known key: Product"},
        {"member climbs out", 0, nullptr, nullptr, {{"../evil.txt", "x"}}, nullptr, nullptr, "setup.fil", 0, "../evil.txt"},
        {"member names twins in case", 0, nullptr, nullptr, {{"README.TXT", "x"}}, nullptr, nullptr, "setup.fil", 0, "only in case"},
        {"member name Windows refuses", 0, nullptr, nullptr, {{"what?.txt", "x"}}, nullptr, nullptr, "setup.fil", 0, "what?.txt"},
        {"setup.exe missing", 0, nullptr, nullptr, {}, nullptr, "setup.exe", "good", 0, "setup.exe is missing"},
        {"no language library", 0, nullptr, nullptr, {}, nullptr, "setupenglish.dll", "good", 0, "language library"},
    };
    for (const BROKEN& b : table) {
        SCOPED_TRACE(b.name);
        fs::path folder = temp.path / "good";
        // The folder is rebuilt from nothing for each row, so a deleted file or extra member of
        // one row does not carry into the next.
        fs::remove_all(folder);
        MakeFolder(folder, &b);
        FINDINGS findings = CheckSetupFolderAsInstalled(folder.u8string());
        ASSERT_EQ(findings.Count(), 1u) << Report(findings);
        const FINDING& f = findings.List()[0];
        const std::string file = b.file;
        // Only the end of f.File is compared, since the finding holds the full path under the temp
        // folder.
        EXPECT_TRUE(f.File.size() >= file.size() && f.File.compare(f.File.size() - file.size(), file.size(), file) == 0)
            << FormatFinding(f);
        EXPECT_EQ(f.Line, b.line) << FormatFinding(f);
        EXPECT_NE(f.Text.find(b.fragment), std::string::npos) << FormatFinding(f);
    }
}

// The vendors' documentation opens with the sample's whole description: it
// must be the file the demo builds from, not a copy that drifts.
TEST(MksetupDocs, TheFirstExampleIsTheSamplesDescription)
{
    std::string doc = ReadBytes(fs::path(testpaths::Source("docs/mksetup.md")));
    // The first fence after the heading opens the example; adding 4 skips "```" and its newline.
    size_t start = doc.find("```\n", doc.find("## A first example"));
    ASSERT_NE(start, std::string::npos);
    start += 4;
    // The example runs to the next fence, so it keeps the block's final newline, as the sample
    // file ends with one.
    std::string example = doc.substr(start, doc.find("```", start) - start);
    std::string sample = ReadBytes(fs::path(testpaths::Source("tools/demo/sample.mksetup")));
    // The sample is compared without CRs, so a CR LF checkout of it still matches the LF text of
    // the document.
    sample.erase(std::remove(sample.begin(), sample.end(), '\r'), sample.end());
    EXPECT_EQ(example, sample);
}
