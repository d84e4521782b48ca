// check: see check.h.
#include "check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "payload.h"
#include "setupkeys.h"
#include "ziparchive.h"

namespace fs = std::filesystem;

// Names a description may hold besides setup.cfg's own keys; CheckKeys treats a null-terminated
// list like this one, passed as extra, as known keys. The nullptr ends the list for the loops that
// walk it.
const char* const DescriptionKeys[] = {"SourceFolder", "ProductFolder", "CustomFolder", "SetupProgram", "LicenceFiles",
                                       nullptr};
// Walked until the nullptr. One of these is enough for setup.exe; when none is present, every one
// is marked reported so CopyToDest does not name them again.
const char* const LanguageLibraries[] = {"setupenglish.dll", "setupgerman.dll", "setupfrench.dll",
                                         "setuphungarian.dll", nullptr};

namespace {

// Lowers byte by byte; the cast to unsigned char keeps tolower defined for bytes above 127, such
// as UTF-8 ones.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A name as the installer compares it: "/" for "\\", any case.
std::string NameKey(std::string s)
{
    // Example: "Bin\\Tool.EXE" becomes "bin/tool.exe", so folder listings, archive members and
    // config entries meet in one set whatever separator or case each uses.
    std::replace(s.begin(), s.end(), '\\', '/');
    return Lower(s);
}

// The value of key; empty for a value already reported as faulty.
std::string Get(KEYFILE& config, const char* key)
{
    // Every check below reads values through here, so an unusable key looks like an absent one and
    // produces no second finding.
    if (!config.Usable(key))
        return "";
    const STRING& value = config.Values.Value(key);
    return value.NotNull() ? static_cast<const char*>(value) : "";
}

std::vector<std::string> Split(const std::string& text, char separator, bool skipEmpty)
{
    std::vector<std::string> parts;
    // The loop runs to one past the last separator so the tail is taken: with skipEmpty false,
    // "a|" gives "a" and "", and an empty text gives one empty part, which callers that index [0]
    // rely on.
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find(separator, start), text.size());
        // With skipEmpty, empty parts are dropped: "a||b" gives "a" and "b".
        if (end > start || !skipEmpty)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsWebAddress(const std::string& target)
{
    std::string lower = Lower(target);
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

bool IsNumber(const std::string& value)
{
    // ASCII digits only, with no sign: "-1" and "1x" are not numbers.
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What Windows refuses in a file name part beyond what the ZIP kit checks.
std::string WindowsNameProblem(const std::string& name)
{
    if (name.find_first_of("<>\"|?*") != std::string::npos)
        return "holds a character Windows does not allow in file names (< > \" | ? *)";
    // Parts come from a split that skips empty ones, so back() always has a character; "a /b"
    // fails on "a ".
    for (const std::string& part : Split(name, '/', true))
        if (part.back() == ' ' || part.back() == '.')
            return "has a part ending in a blank or a dot, which Windows drops";
    return "";
}

// CheckSetupFolder fills these sets step by step; later checks read what earlier steps added.
struct FOLDER {
    std::string Path, Label;
    std::set<std::string> Files;       // NameKey of the folder's own files
    // Starts with accepted archive members and grows with every CopyToDest entry, found or not, so
    // a missing file is reported once at CopyToDest rather than again at each shortcut.
    std::set<std::string> Installed;   // NameKey of everything that lands in the destination
    std::set<std::string> Members;     // NameKey of the archives' members
    // Filled by CheckRequired so CopyToDest does not repeat a missing setup.exe or language
    // library.
    std::set<std::string> Reported;    // NameKey of the folder's files already reported missing
    std::string File(const std::string& name) const { return Label + "/" + name; }
};

void ListFolder(FOLDER& folder)
{
    std::error_code ec;
    // Only the folder's top level is listed, and only regular files; an error ends the walk, and
    // an unreadable folder leaves Files empty, which CheckRequired then reports as missing
    // setup.exe and the rest.
    for (fs::directory_iterator it(fs::u8path(folder.Path), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            folder.Files.insert(NameKey(it->path().filename().u8string()));
}

void CheckArchive(FOLDER& folder, const std::string& name, FINDINGS& findings)
{
    ZIPARCHIVE archive;
    const std::string label = folder.File(name);
    if (archive.Open((fs::u8path(folder.Path) / name).string().c_str()) != ZIPERROR_NONE) {
        findings.Add(label, 0, "cannot be read as a ZIP archive: " + archive.LastError());
        return;
    }
    // NameKey to the first accepted spelling, quoted when a later member clashes with it.
    std::map<std::string, std::string> seen;
    for (size_t i = 0; i < archive.Count(); ++i) {
        const ZIPMEMBER& m = archive.Member(i);
        // Directory entries install nothing and are not checked.
        if (m.IsDirectory())
            continue;
        std::string problem;
        // The tests run in this order and only the first problem of a member is reported.
        if (m.NameLost)
            problem = "cannot be written on this system (not valid in its encoding or code page)";
        else if (!ZipNameIsSafe(m.Name))
            problem = "is refused by the installer (absolute, a drive, \"..\", a device name or a control character)";
        else if (m.IsEncrypted())
            problem = "is encrypted, which the installer cannot extract";
        else if (m.Method != 0 && m.Method != 8)
            problem = "uses a compression method the installer cannot extract (only stored and deflated)";
        else
            problem = WindowsNameProblem(m.Name);
        std::string key = NameKey(m.Name);
        // Only a member with no other problem is compared; any later member whose key matches an
        // earlier accepted one is reported, e.g. "Readme.txt" after "README.TXT".
        if (problem.empty() && seen.count(key))
            problem = "differs from \"" + seen[key] + "\" only in case; on Windows one replaces the other";
        // A refused member is kept out of Members and Installed, so lists and shortcuts that name
        // it are reported as well.
        if (!problem.empty()) {
            findings.Add(label, 0, "member \"" + m.Name + "\" " + problem);
            continue;
        }
        seen[key] = m.Name;
        folder.Members.insert(key);
        folder.Installed.insert(key);
    }
}

void CheckRequired(KEYFILE& config, FOLDER& folder, FINDINGS& findings)
{
    // Suggested is filled by CheckKeys, which therefore has to run before this for the suppression
    // to work.
    for (const char* key : {"AppName", "IniKey", "StartmenuName"})
        // A misspelt key was reported with this one as its nearest: once is enough.
        if (Get(config, key).empty() && !config.Suggested.count(Lower(key)))
            findings.Add(config.Label, 0, std::string("required key ") + key + " is missing or empty");
    if (!folder.Files.count("setup.exe")) {
        findings.Add(folder.Label, 0, "setup.exe is missing");
        folder.Reported.insert("setup.exe");
    }
    bool library = false;
    for (const char* const* l = LanguageLibraries; *l; ++l)
        library = library || folder.Files.count(*l) != 0;
    if (!library) {
        findings.Add(folder.Label, 0, "no language library (setupenglish.dll, ...): setup.exe cannot start");
        for (const char* const* l = LanguageLibraries; *l; ++l)
            folder.Reported.insert(*l);
    }
    // Only reported here; CheckSetupFolder opens setup.fil solely when it exists.
    if (!folder.Files.count("setup.fil"))
        findings.Add(folder.Label, 0, "setup.fil is missing");
}

void CheckCopyToDest(KEYFILE& config, FOLDER& folder, FINDINGS& findings)
{
    const int line = config.LineOf("CopyToDest");
    // Each |-separated entry must be a file of the setup folder itself; NameKey makes "Setup.EXE"
    // match "setup.exe".
    for (const std::string& e : Split(Get(config, "CopyToDest"), '|', true)) {
        if (!folder.Files.count(NameKey(e)) && !folder.Reported.count(NameKey(e)))
            findings.Add(config.Label, line, "CopyToDest names " + e + ", which is not in the setup folder");
        // Added even when missing, so later checks do not report the same name again.
        folder.Installed.insert(NameKey(e));
    }
    // Needs IniKey set and a CopyToDest that was not faulty; setup.exe counts as installed when
    // CopyToDest names it or an archive holds it at its top level.
    if (!Get(config, "IniKey").empty() && config.Usable("CopyToDest") && !folder.Installed.count("setup.exe"))
        findings.Add(config.Label, line,
                     "setup.exe is not installed (CopyToDest or the archive): the uninstall command would fail");
}

// One installed file named by key: "reason" says what names it.
void ExpectInstalled(KEYFILE& config, FOLDER& folder, const char* key, const std::string& file, const std::string& what,
                     FINDINGS& findings)
{
    // Compared after NameKey, so case and slash direction do not matter.
    if (!folder.Installed.count(NameKey(file)))
        findings.Add(config.Label, config.LineOf(key),
                     what + " " + file + ", which neither the archives nor CopyToDest install");
}

void CheckShortcuts(KEYFILE& config, FOLDER& folder, FINDINGS& findings)
{
    const int line = config.LineOf("StartmenuOpts");
    for (const std::string& element : Split(Get(config, "StartmenuOpts"), '|', true)) {
        std::vector<std::string> fields = Split(element, ';', false);
        // Split without skipping keeps field positions: "Tool;*tool.exe;;icon.ico:1" gives name
        // "Tool", target "*tool.exe" and "icon.ico:1" at index 3; Split always returns at least
        // one part, so fields[0] exists.
        std::string name = fields[0], target = fields.size() > 1 ? fields[1] : "";
        if (name.empty() || target.empty()) {
            findings.Add(config.Label, line, "shortcut \"" + element + "\" needs a name and a target");
            continue;
        }
        if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) {
            findings.Add(config.Label, line, "shortcut name \"" + name + "\" is not a possible file name");
            continue;
        }
        // A web address is not a file and is not looked up.
        if (IsWebAddress(target))
            continue;
        // Leading * and # characters are stripped before the lookup: "*#tool.exe" is checked as
        // "tool.exe".
        target.erase(0, target.find_first_not_of("*#"));
        ExpectInstalled(config, folder, "StartmenuOpts", target, "shortcut " + name + " points at", findings);
        if (fields.size() > 3 && !fields[3].empty()) {
            // The icon file is what comes before the first ":": "icon.ico:1" checks "icon.ico".
            std::string icon = fields[3].substr(0, fields[3].find(':'));
            ExpectInstalled(config, folder, "StartmenuOpts", icon, "shortcut " + name + " takes its icon from", findings);
        }
    }
    // The part before the first comma names the file: "app.exe,0" checks "app.exe".
    std::string icon = Get(config, "UninstallIcon");
    if (!icon.empty())
        ExpectInstalled(config, folder, "UninstallIcon", icon.substr(0, icon.find(',')), "UninstallIcon names", findings);
}

// Protect, ask and delete lists: each element's first field names an installed file.
void CheckMemberLists(KEYFILE& config, FOLDER& folder, FINDINGS& findings)
{
    for (const char* key : {"ProtectedFiles", "AskOverwrite", "DeleteAfterExtract"}) {
        // ProtectedFiles and AskOverwrite must match archive members; DeleteAfterExtract may also
        // match CopyToDest entries.
        bool members = std::string(key) != "DeleteAfterExtract";
        for (const std::string& element : Split(Get(config, key), '|', true)) {
            // Only the first ;-field names the file; Split returns at least one part, so [0]
            // always exists.
            std::string name = Split(element, ';', false)[0];
            if (!(members ? folder.Members : folder.Installed).count(NameKey(name)))
                findings.Add(config.Label, config.LineOf(key),
                             std::string(key) + " names " + name + ", which matches no " +
                                 (members ? "archive member" : "installed file"));
        }
    }
}

void CheckNumbers(KEYFILE& config, FINDINGS& findings)
{
    for (const char* key : {"DesktopIcon", "StartmenuUninstall", "NoCopyComplete", "NoFinalPopup", "IdIcon"}) {
        std::string value = Get(config, key);
        // LineOf is nonzero only for a key actually written in the file, so absent keys are
        // skipped. The atoi value in the message shows what the installer gets: "1x" reads as 1,
        // "yes" as 0.
        if (config.LineOf(key) && !value.empty() && !IsNumber(value))
            findings.Add(config.Label, config.LineOf(key),
                         std::string(key) + " is \"" + value + "\", not a number (the installer reads it as " +
                             std::to_string(std::atoi(value.c_str())) + ")");
    }
}

void CheckAdvertisement(KEYFILE& config, FOLDER& folder, FINDINGS& findings)
{
    std::string name = Get(config, "Advertise");
    if (name.empty())
        return;
    // Looked up in the setup folder's own files after NameKey.
    if (!folder.Files.count(NameKey(name))) {
        findings.Add(config.Label, config.LineOf("Advertise"),
                     "Advertise names " + name + ", which is not in the setup folder (the page is skipped)");
        return;
    }
    // The advertisement is a key file of its own; when it cannot be loaded, the loader's findings
    // stand and its keys are not checked.
    KEYFILE advert;
    if (!LoadKeyFile((fs::u8path(folder.Path) / fs::u8path(name)).u8string(), folder.File(name), false, advert, findings))
        return;
    size_t count = 0;
    const SETUPKEY* table = AdvertiseKeys(&count);
    std::vector<std::string> known;
    for (size_t i = 0; i < count; ++i)
        known.push_back(table[i].Name);
    DYNARRAY keys = advert.Values.Keys();
    for (int i = 0; i < keys.Count(); ++i) {
        std::string key = static_cast<const char*>(keys.Item(i));
        // Text up to the first dot is the base, so "Text.ger" is checked as "Text"; suffixes are
        // not checked here.
        std::string base = key.substr(0, key.find('.'));
        if (!FindSetupKey(table, count, base.c_str()))
            findings.Add(advert.Label, advert.LineOf(key),
                         "unknown key " + key + " (nearest known key: " + NearestWord(base, known) + ")");
    }
}

bool IsLanguageSuffix(const std::string& suffix)
{
    // The suffix includes its dot and is lowered first, so ".GER" matches like ".ger".
    for (const char* const* s = LanguageKeySuffixes; *s; ++s)
        if (Lower(suffix) == *s)
            return true;
    return false;
}

} // namespace

void CheckKeys(KEYFILE& config, const char* const* extra, FINDINGS& findings)
{
    size_t count = 0;
    const SETUPKEY* table = SetupConfigKeys(&count);
    std::vector<std::string> known;
    for (size_t i = 0; i < count; ++i)
        known.push_back(table[i].Name);
    // extra may be null; the e && test covers that.
    for (const char* const* e = extra; e && *e; ++e)
        known.push_back(*e);
    DYNARRAY keys = config.Values.Keys();
    for (int i = 0; i < keys.Count(); ++i) {
        std::string key = static_cast<const char*>(keys.Item(i));
        size_t dot = key.find('.');
        std::string base = key.substr(0, dot);
        // Bases compare without case, so "appname" is known as "AppName".
        bool baseKnown = std::any_of(known.begin(), known.end(), [&](const std::string& k) { return Lower(k) == Lower(base); });
        const int line = config.LineOf(key);
        if (!baseKnown) {
            std::string nearest = NearestWord(base, known);
            findings.Add(config.Label, line, "unknown key " + key + " (nearest known key: " + nearest + ")");
            // Recorded so CheckRequired does not also report that nearest key as missing.
            config.Suggested.insert(Lower(nearest));
        }
        else if (dot != std::string::npos && !IsLanguageSuffix(key.substr(dot)))
            findings.Add(config.Label, line,
                         "unknown language suffix in " + key + " (known: .eng .ger .fre .hun); the installer drops the key");
    }
}

void CheckSetupFolder(const std::string& folderPath, KEYFILE& config, const std::string& folderLabel, FINDINGS& findings)
{
    FOLDER folder;
    folder.Path = folderPath;
    folder.Label = folderLabel;
    // The order matters: CheckRequired fills Reported before CopyToDest reads it, the archives
    // fill Members and Installed before CopyToDest's setup.exe test and the shortcuts, and
    // CopyToDest adds its entries before shortcuts and lists are checked.
    ListFolder(folder);
    CheckRequired(config, folder, findings);
    if (folder.Files.count("setup.fil"))
        CheckArchive(folder, "setup.fil", findings);
    if (folder.Files.count("custom.fil"))
        CheckArchive(folder, "custom.fil", findings);
    CheckCopyToDest(config, folder, findings);
    CheckShortcuts(config, folder, findings);
    CheckMemberLists(config, folder, findings);
    CheckNumbers(config, findings);
    CheckAdvertisement(config, folder, findings);
}

FINDINGS CheckSetupFolderAsInstalled(const std::string& folder)
{
    FINDINGS findings;
    KEYFILE config;
    const std::string label = folder + "/setup.cfg";
    // When setup.cfg cannot be loaded, only the loader's findings are returned.
    if (!LoadKeyFile((fs::u8path(folder) / "setup.cfg").u8string(), label, false, config, findings))
        return findings;
    // CheckKeys runs first so Suggested is filled before CheckRequired reads it; no extra keys are
    // passed. The folder path itself serves as the label of its files.
    CheckKeys(config, nullptr, findings);
    CheckSetupFolder(folder, config, folder, findings);
    return findings;
}
