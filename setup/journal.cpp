// journal: records of the copy step's changes and their undo.
//
// The file holds one record per line, fields separated by tabs:
//   SETUPJOURNAL 1 <root> <product key in hex>    (the first line)
//   root <levels above the destination>
//   folder <name>      file <name>      replaced <name> <aside>
//   later <name> <waiting name>
//   entry <key in hex> <0|1> [<value name in hex>,<type>,<data in hex>]...
// Names are below the destination with "/" between folders. A line is
// written whole with one call; a last line without its line end (a kill in
// the middle of a write) is ignored.
#include "journal.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "torvo.h"
#include "ziparchive.h"

namespace {

const char* const kHeader = "SETUPJOURNAL 1";
const char* const kFolderName = "~setup-rollback";
const char* const kFileName = "journal.txt";
const int kMaxRootLevels = 16;

bool IsSep(char c) { return c == '/' || c == '\\'; }

bool IsNumber(const std::string& text, size_t maxDigits)
{
    return !text.empty() && text.size() <= maxDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool Unhex(const std::string& text, std::string& bytes)
{
    if (text.size() % 2)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (char c : {text[i], text[i + 1]}) {
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        bytes += static_cast<char>(v);
    }
    return true;
}

std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = line.find(sep, start);
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return tolower(x) == tolower(y); });
}

std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && IsSep(path.back()) && path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

// path less its last levels components; empty when it has not that many.
std::string Ancestor(std::string path, int levels)
{
    for (; levels > 0; --levels) {
        size_t cut = path.find_last_of("/\\");
        if (cut == std::string::npos || cut == 0 || (cut == 2 && path[1] == ':'))
            return std::string();
        path.resize(cut);
    }
    return path;
}

// A file name of the journal folder itself: no folders, nothing special.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

std::string Record(const JOURNALENTRY& e)
{
    switch (e.Kind) {
    case JOURNAL_ROOT: return "root\t" + e.Name;
    case JOURNAL_FOLDER: return "folder\t" + e.Name;
    case JOURNAL_FILE: return "file\t" + e.Name;
    case JOURNAL_REPLACED: return "replaced\t" + e.Name + "\t" + e.Aside;
    case JOURNAL_LATER: return "later\t" + e.Name + "\t" + e.Aside;
    case JOURNAL_ENTRY: break;
    }
    std::string line = "entry\t" + Hex(e.Name) + "\t" + (e.Existed ? "1" : "0");
    for (const JOURNALVALUE& v : e.Values)
        line += "\t" + Hex(v.Name) + "," + std::to_string(v.Type) + "," + Hex(v.Data);
    return line;
}

// One record read back; false for anything this program would not have
// written: the journal is a file on disk, and its names are about to be
// deleted.
bool Parse(const std::string& line, const std::string& product, JOURNALENTRY& e)
{
    std::vector<std::string> f = Split(line, '\t');
    const std::string& kind = f[0];
    if (kind == "root" && f.size() == 2) {
        e.Kind = JOURNAL_ROOT;
        e.Name = f[1];
        return IsNumber(f[1], 2) && std::stoi(f[1]) <= kMaxRootLevels;
    }
    if ((kind == "folder" || kind == "file") && f.size() == 2) {
        e.Kind = kind == "folder" ? JOURNAL_FOLDER : JOURNAL_FILE;
        e.Name = f[1];
        return ZipNameIsSafe(e.Name);
    }
    if (kind == "replaced" && f.size() == 3) {
        e.Kind = JOURNAL_REPLACED;
        e.Name = f[1];
        e.Aside = f[2];
        return ZipNameIsSafe(e.Name) && IsPlainName(e.Aside);
    }
    if (kind == "later" && f.size() == 3) {
        e.Kind = JOURNAL_LATER;
        e.Name = f[1];
        e.Aside = f[2];
        return ZipNameIsSafe(e.Name) && ZipNameIsSafe(e.Aside);
    }
    if (kind != "entry" || f.size() < 3 || !Unhex(f[1], e.Name) || !SameText(e.Name, product))
        return false;
    e.Kind = JOURNAL_ENTRY;
    e.Existed = f[2] == "1";
    for (size_t i = 3; i < f.size(); ++i) {
        std::vector<std::string> v = Split(f[i], ',');
        JOURNALVALUE value;
        if (v.size() != 3 || !Unhex(v[0], value.Name) || !Unhex(v[2], value.Data) || !IsNumber(v[1], 9))
            return false;
        value.Type = std::stoul(v[1]);
        e.Values.push_back(value);
    }
    return true;
}

std::string ReadWhole(const std::string& path, bool& found)
{
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool WriteWhole(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

JOURNAL::JOURNAL(const std::string& destination, const std::string& pointerFile, const std::string& productKey,
                 JOURNALREGISTRY* entries)
    : root(WithoutTrailingSeparators(destination)), folder(FolderIn(destination)), pointer(pointerFile),
      product(productKey), registry(entries)
{
}

JOURNAL::~JOURNAL() { Close(); }

std::string JOURNAL::FolderIn(const std::string& destination)
{
    std::string path = WithoutTrailingSeparators(destination);
    if (!path.empty() && !IsSep(path.back()))
        path += zipfs::kSeparator;
    return path + kFolderName;
}

std::string JOURNAL::Relative(const std::string& path) const
{
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        !IsSep(path[IsSep(root.back()) ? root.size() - 1 : root.size()]))
        return std::string();
    std::string name = path.substr(root.size() + (IsSep(root.back()) ? 0 : 1));
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string JOURNAL::Full(const std::string& name) const
{
    std::string path = root;
    if (!IsSep(path.back()))
        path += zipfs::kSeparator;
    for (char c : name)
        path += c == '/' ? zipfs::kSeparator : c;
    return path;
}

bool JOURNAL::Append(const JOURNALENTRY& entry)
{
    entries.push_back(entry);
    if (entry.Kind == JOURNAL_FILE || entry.Kind == JOURNAL_REPLACED || entry.Kind == JOURNAL_LATER)
        touched.insert(entry.Name);
    if (!file)
        return false;
    // One write per record, handed to the system at once: a killed setup
    // loses nothing that was written.
    std::string line = Record(entry) + "\n";
    return fwrite(line.data(), 1, line.size(), file) == line.size() && fflush(file) == 0;
}

// Makes the destination and what is missing above it, innermost last.
bool JOURNAL::MakeRoot()
{
    std::vector<std::string> missing;
    for (std::string level = root; !level.empty() && !zipfs::IsDirectory(level); level = Ancestor(level, 1)) {
        missing.push_back(level);
        if (missing.size() > kMaxRootLevels)
            return false;
    }
    std::vector<JOURNALENTRY> made;
    for (size_t i = missing.size(); i-- > 0;) {
        if (!zipfs::MakeDirectory(missing[i])) {
            LogLine("JOURNAL::Begin cannot create %s, error %d\n", missing[i].c_str(), zipfs::LastError());
            for (size_t j = i + 1; j < missing.size(); ++j)
                zipfs::RemoveFolder(missing[j]);
            return false;
        }
        JOURNALENTRY e;
        e.Kind = JOURNAL_ROOT;
        e.Name = std::to_string(i);
        made.push_back(e);
    }
    entries.insert(entries.end(), made.begin(), made.end());
    return true;
}

bool JOURNAL::Begin()
{
    Close();
    entries.clear();
    touched.clear();
    if (!MakeRoot())
        return false;
    std::vector<JOURNALENTRY> roots = entries;
    entries.clear();
    bool fresh = !zipfs::Exists(folder + zipfs::kSeparator + kFileName);
    if (!fresh && !Load()) {
        LogLine("JOURNAL::Begin %s cannot be read: no journal\n", folder.c_str());
        return false;
    }
    if (fresh && !zipfs::MakeDirectory(folder)) {
        LogLine("JOURNAL::Begin cannot create %s, error %d\n", folder.c_str(), zipfs::LastError());
        for (const JOURNALENTRY& e : roots)
            zipfs::RemoveFolder(Ancestor(root, std::stoi(e.Name)));
        return false;
    }
    std::string path = folder + zipfs::kSeparator + kFileName;
    // Not opened for appending: the runtime would look for the end before
    // every record, three more system calls each under Wine. Records go on
    // after the last whole line; one cut short by a kill is written over.
    file = fopen(path.c_str(), fresh ? "wb" : "r+b");
    if (file && !fresh && fseek(file, static_cast<long>(wholeLength), SEEK_SET) != 0) {
        fclose(file);
        file = nullptr;
    }
    if (!file) {
        LogLine("JOURNAL::Begin cannot open %s, error %d\n", path.c_str(), errno);
        return false;
    }
    if (fresh) {
        std::string header = std::string(kHeader) + "\t" + root + "\t" + Hex(product) + "\n";
        fwrite(header.data(), 1, header.size(), file);
    }
    size_t takenOver = entries.size();
    for (const JOURNALENTRY& e : roots)
        Append(e);
    if (!pointer.empty() && !WriteWhole(pointer, root + "\n"))
        LogLine("JOURNAL::Begin cannot write %s\n", pointer.c_str());
    LogLine("JOURNAL::Begin %s: %d records taken over, %d folders made for the destination\n", folder.c_str(),
            static_cast<int>(takenOver), static_cast<int>(roots.size()));
    return fflush(file) == 0;
}

bool JOURNAL::Load()
{
    bool found = false;
    std::string text = ReadWhole(folder + zipfs::kSeparator + kFileName, found);
    if (!found)
        return false;
    std::vector<std::string> lines = Split(text, '\n');
    lines.pop_back();   // after the last line end: empty, or a record cut short
    wholeLength = text.rfind('\n') + 1;
    if (lines.empty())
        return false;
    std::vector<std::string> head = Split(lines[0], '\t');
    std::string key;
    if (head.size() != 3 || head[0] != kHeader || head[1] != root || !Unhex(head[2], key) || !SameText(key, product))
        return false;
    std::vector<JOURNALENTRY> read;
    for (size_t i = 1; i < lines.size(); ++i) {
        JOURNALENTRY e;
        if (!Parse(lines[i], product, e)) {
            LogLine("JOURNAL::Load %s line %d is not a record: journal ignored\n", folder.c_str(), static_cast<int>(i + 1));
            return false;
        }
        read.push_back(e);
    }
    for (const JOURNALENTRY& e : read) {
        entries.push_back(e);
        if (e.Kind == JOURNAL_FILE || e.Kind == JOURNAL_REPLACED || e.Kind == JOURNAL_LATER)
            touched.insert(e.Name);
        if (e.Kind == JOURNAL_REPLACED)
            nextAside = std::max(nextAside, static_cast<unsigned>(strtoul(e.Aside.c_str(), nullptr, 10)) + 1);
    }
    return true;
}

void JOURNAL::FolderMade(const std::string& path)
{
    JOURNALENTRY e;
    e.Kind = JOURNAL_FOLDER;
    e.Name = Relative(path);
    if (e.Name.empty() || !ZipNameIsSafe(e.Name)) {
        LogLine("JOURNAL::FolderMade %s is not below %s: not journaled\n", path.c_str(), root.c_str());
        return;
    }
    Append(e);
}

void JOURNAL::FileMade(const std::string& path)
{
    JOURNALENTRY e;
    e.Kind = JOURNAL_FILE;
    e.Name = Relative(path);
    if (e.Name.empty() || !ZipNameIsSafe(e.Name)) {
        LogLine("JOURNAL::FileMade %s is not below %s: not journaled\n", path.c_str(), root.c_str());
        return;
    }
    if (!touched.count(e.Name))
        Append(e);
}

zipfs::CHANGES::ASIDE JOURNAL::MoveAside(const std::string& path)
{
    std::string name = Relative(path);
    if (name.empty() || !ZipNameIsSafe(name) || !file) {
        LogLine("JOURNAL::MoveAside %s cannot be journaled: kept\n", path.c_str());
        return REFUSED;
    }
    if (touched.count(name))
        return OURS;
    // The journal's own files are not for an archive to replace.
    if (SameText(name.substr(0, name.find('/')), kFolderName))
        return REFUSED;
    // A folder of that name is no file to replace: the write fails as it would without a journal.
    if (zipfs::IsDirectory(path))
        return REFUSED;
    JOURNALENTRY e;
    e.Kind = JOURNAL_REPLACED;
    e.Name = name;
    std::string base = name.substr(name.find_last_of('/') + 1);
    e.Aside = std::to_string(nextAside++) + "-" + base;
    // The record goes first: a setup killed after the rename still finds
    // the old file.
    if (!Append(e)) {
        entries.pop_back();
        touched.erase(name);
        return REFUSED;
    }
    if (zipfs::Rename(path, folder + zipfs::kSeparator + e.Aside))
        return MOVED;
    // Still held: the user chose to let it wait for the restart. A file the
    // program let go of in the meantime was replaced above like any other.
    if (later.count(name) && queue)
        return LATER;
    LogLine("JOURNAL::MoveAside %s, error %d: kept\n", path.c_str(), zipfs::LastError());
    return REFUSED;   // the record stays; its undo finds no moved file and does nothing
}

void JOURNAL::ReplaceAtRestart(const std::vector<std::string>& held, RESTARTQUEUE* restartQueue)
{
    queue = restartQueue;
    for (const std::string& path : held) {
        std::string name = Relative(path);
        if (!name.empty() && ZipNameIsSafe(name))
            later.insert(name);
    }
}

bool JOURNAL::PlaceAtRestart(const std::string& path, const std::string& temp, std::string& placed)
{
    std::string name = Relative(path);
    if (!queue || name.empty() || !later.count(name))
        return false;
    placed = RestartName(path, zipfs::Exists);
    JOURNALENTRY e;
    e.Kind = JOURNAL_LATER;
    e.Name = name;
    e.Aside = Relative(placed);
    // Recorded before the rename is queued: a setup killed in between still
    // takes it back on its next start.
    if (e.Aside.empty() || !Append(e)) {
        LogLine("JOURNAL::PlaceAtRestart %s cannot be journaled\n", path.c_str());
        return false;
    }
    if (!zipfs::Rename(temp, placed)) {
        LogLine("JOURNAL::PlaceAtRestart %s, error %d\n", placed.c_str(), zipfs::LastError());
        return false;
    }
    if (!queue->ReplaceAtRestart(placed, path)) {
        LogLine("JOURNAL::PlaceAtRestart %s cannot be queued\n", path.c_str());
        zipfs::RemoveFile(placed);
        return false;
    }
    LogLine("JOURNAL::PlaceAtRestart %s waits as %s\n", path.c_str(), placed.c_str());
    return true;
}

std::vector<std::string> JOURNAL::WaitingForRestart() const
{
    std::vector<std::string> waiting;
    for (const JOURNALENTRY& e : entries)
        if (e.Kind == JOURNAL_LATER)
            waiting.push_back(e.Name + ";" + e.Aside);
    return waiting;
}

void JOURNAL::EntryWriting()
{
    if (!registry || product.empty())
        return;
    JOURNALENTRY e;
    e.Kind = JOURNAL_ENTRY;
    e.Name = product;
    e.Existed = registry->ReadEntry(product, e.Values);
    Append(e);
}

// Undoes one record; false, with failed told which file, when it stays.
bool JOURNAL::Undo(const JOURNALENTRY& e, std::vector<std::string>& failed)
{
    std::string path = e.Kind == JOURNAL_ROOT ? Ancestor(root, std::stoi(e.Name)) : Full(e.Name);
    switch (e.Kind) {
    case JOURNAL_ROOT:
    case JOURNAL_FOLDER:
        // A folder that is not empty holds something not ours, or a file
        // that stays: either way it stays too.
        if (!zipfs::Exists(path) || zipfs::RemoveFolder(path))
            return true;
        LogLine("JOURNAL::Rollback folder %s stays, error %d\n", path.c_str(), zipfs::LastError());
        return e.Kind == JOURNAL_ROOT;
    case JOURNAL_FILE:
        if (!zipfs::Exists(path) || zipfs::RemoveFile(path))
            return true;
        break;
    case JOURNAL_REPLACED: {
        std::string aside = folder + zipfs::kSeparator + e.Aside;
        if (!zipfs::Exists(aside))
            return true;   // never moved (or put back already): the file in place is the old one
        if ((!zipfs::Exists(path) || zipfs::RemoveFile(path)) && zipfs::Rename(aside, path))
            return true;
        break;
    }
    case JOURNAL_LATER: {
        // The queued rename goes first: a waiting file that is gone while
        // its rename is still queued would be harmless, the reverse is not.
        std::string waiting = Full(e.Aside);
        if ((!queue || queue->Withdraw(waiting)) && (!zipfs::Exists(waiting) || zipfs::RemoveFile(waiting)))
            return true;
        path = waiting;
        break;
    }
    case JOURNAL_ENTRY:
        if (registry && (e.Existed ? registry->RestoreEntry(e.Name, e.Values) : registry->RemoveEntry(e.Name)))
            return true;
        LogLine("JOURNAL::Rollback uninstall entry %s could not be put back\n", e.Name.c_str());
        failed.push_back("uninstall entry " + e.Name);
        return false;
    }
    LogLine("JOURNAL::Rollback %s could not be put back, error %d\n", path.c_str(), zipfs::LastError());
    failed.push_back(path);
    return false;
}

std::vector<std::string> JOURNAL::Rollback()
{
    Close();
    std::vector<std::string> failed;
    std::vector<JOURNALENTRY> left;
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i].Kind == JOURNAL_ROOT)
            continue;   // after the journal folder has gone
        if (!Undo(entries[i], failed))
            left.insert(left.begin(), entries[i]);
    }
    LogLine("JOURNAL::Rollback %s: %d records undone, %d left\n", root.c_str(),
            static_cast<int>(entries.size() - left.size()), static_cast<int>(left.size()));
    Finish(left);
    entries.clear();
    touched.clear();
    return failed;
}

void JOURNAL::Commit()
{
    Close();
    for (const JOURNALENTRY& e : entries)
        if (e.Kind == JOURNAL_REPLACED) {
            std::string aside = folder + zipfs::kSeparator + e.Aside;
            if (zipfs::Exists(aside) && !zipfs::RemoveFile(aside))
                LogLine("JOURNAL::Commit %s stays, error %d\n", aside.c_str(), zipfs::LastError());
        }
    LogLine("JOURNAL::Commit %s: %d records\n", root.c_str(), static_cast<int>(entries.size()));
    entries.clear();   // the destination's folders hold the product now
    touched.clear();
    Finish({});
}

// Files of the journal folder that no record names: temporary files of a
// write that was cut short.
void JOURNAL::RemoveStrays(const std::vector<JOURNALENTRY>& keep)
{
    for (const std::string& name : zipfs::FilesIn(folder)) {
        bool kept = name == kFileName;
        for (const JOURNALENTRY& e : keep)
            kept = kept || (e.Kind == JOURNAL_REPLACED && e.Aside == name);
        if (!kept && !zipfs::RemoveFile(folder + zipfs::kSeparator + name))
            LogLine("JOURNAL %s stays, error %d\n", name.c_str(), zipfs::LastError());
    }
}

// After a commit or a rollback: what could not be undone stays in the
// journal for the next start; without such records the journal goes, and
// with it, after a rollback, the folders made for the destination.
void JOURNAL::Finish(const std::vector<JOURNALENTRY>& left)
{
    std::string path = folder + zipfs::kSeparator + kFileName;
    RemoveStrays(left);
    if (!left.empty()) {
        std::string text = std::string(kHeader) + "\t" + root + "\t" + Hex(product) + "\n";
        for (const JOURNALENTRY& e : entries)
            if (e.Kind == JOURNAL_ROOT)
                text += Record(e) + "\n";
        for (const JOURNALENTRY& e : left)
            text += Record(e) + "\n";
        if (!WriteWhole(path, text))
            LogLine("JOURNAL %s cannot be written\n", path.c_str());
        return;
    }
    if (zipfs::Exists(path) && !zipfs::RemoveFile(path))
        LogLine("JOURNAL %s stays, error %d\n", path.c_str(), zipfs::LastError());
    if (zipfs::Exists(folder) && !zipfs::RemoveFolder(folder))
        LogLine("JOURNAL %s stays, error %d\n", folder.c_str(), zipfs::LastError());
    std::vector<std::string> ignored;
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i].Kind == JOURNAL_ROOT)
            Undo(entries[i], ignored);
    if (!pointer.empty() && zipfs::Exists(pointer))
        zipfs::RemoveFile(pointer);
}

void JOURNAL::Close()
{
    if (file) {
        fclose(file);
        file = nullptr;
    }
}

bool JOURNAL::Recover(const std::string& pointerFile, const std::string& product, JOURNALREGISTRY* registry,
                      std::vector<std::string>& failed, RESTARTQUEUE* restartQueue)
{
    bool found = false;
    std::string text = ReadWhole(pointerFile, found);
    if (!found)
        return false;
    std::string root = text.substr(0, text.find_first_of("\r\n"));
    JOURNAL journal(root, pointerFile, product, registry);
    journal.queue = restartQueue;
    if (root.empty() || !zipfs::Exists(journal.folder + zipfs::kSeparator + kFileName)) {
        zipfs::RemoveFile(pointerFile);   // finished after all, or gone with its folder
        return false;
    }
    if (!journal.Load()) {
        LogLine("JOURNAL::Recover %s cannot be read: left alone\n", journal.folder.c_str());
        return false;
    }
    LogLine("JOURNAL::Recover %s: %d records of an unfinished setup\n", root.c_str(),
            static_cast<int>(journal.entries.size()));
    failed = journal.Rollback();
    return true;
}
