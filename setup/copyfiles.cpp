// copyfiles: the copy step's work: archives, plain files, the installed-files
// list and the hooks.
#include "copyfiles.h"

#include <cctype>
#include <climits>
#include <memory>
#include <string>
#include <unordered_map>

#include "install.h"
#include "main.h"
#include "osysfile.h"
#include "registration.h"
#include "torvo.h"
#include "ziparchive.h"
#include "zipfs.h"

const char* const CopyArchives[2] = {"setup.fil", "custom.fil"};

namespace {


// folder + separator + name in the form the ZIP kit's file calls take.
std::string KitPath(const STRING& folder, const STRING& name)
{
    return std::string(OSYS::JoinPath(folder, name, zipfs::kSeparator));
}

// What the copy step installed: the list of names for the uninstall entry
// and the bytes each name takes. A name met again (custom.fil over setup.fil)
// is the same file on disk: its later size counts, once. The sizes come from
// the archives, so a large product is not looked up again file by file.
struct INSTALLED {
    STRING list{""};
    std::unordered_map<std::string, unsigned long long> sizes;   // by ZipResolvedName

    void Add(const STRING& name, unsigned long long bytes)
    {
        list += "|";
        list += name;
        sizes[ZipResolvedName(name.Text())] = bytes;
    }
    unsigned long long Bytes() const
    {
        unsigned long long sum = 0;
        for (const auto& entry : sizes)
            sum += entry.second;
        return sum;
    }
};

// The retry question for a member. The name goes in last, so text in it is
// never taken for a placeholder.
STRING RetryQuestion(COPYHOST& host, STRINGARRAY& config, const STRING& member)
{
    STRING text = host.Text(COPY_STRING_RETRY);
    text.Replace("$PROGRAM", config.Value("AppName").Text());
    text.Replace("$FILE", member);
    return text;
}

// Extracts one member, asking after every failure whether to try again.
// False when the user said No. ran: 0 when the lists kept the file there.
bool ExtractWithRetry(COPYHOST& host, STRINGARRAY& config, UNZIPPER& archive, const STRING& member,
                      const STRING& destDir, int& ran)
{
    while (archive.Extract(member, destDir, &ran) != 1) {
        if (!host.AskRetry(host.Text(COPY_STRING_CAPTION), RetryQuestion(host, config, member))) {
            LogLine("CopyProductFiles %s: given up (%s)\n", member.Text(), archive.LastError().Text());
            return false;
        }
    }
    return true;
}

// The archive listed, asking after every failure whether to try again (the
// user may have put the right disk back, or copied the file anew). Null when
// the user said No. A missing or damaged archive is a failure like a member
// that will not extract: installing without it would register a product that
// is not there.
std::unique_ptr<UNZIPPER> OpenArchive(COPYHOST& host, STRINGARRAY& config, const std::string& path, const char* name)
{
    for (;;) {
        std::unique_ptr<UNZIPPER> archive(
            new UNZIPPER(path.c_str(), config.Value("AskOverwrite"), config.Value("ProtectedFiles"), &host));
        if (archive->IsListed())
            return archive;
        if (!host.AskRetry(host.Text(COPY_STRING_CAPTION), RetryQuestion(host, config, name))) {
            LogLine("CopyProductFiles %s: given up (%s)\n", path.c_str(), archive->LastError().Text());
            return nullptr;
        }
    }
}

// ExtractWorkers: at most that many threads inflate members beside the copy
// worker (one per processor); 0: none. Read without adding the key.
unsigned ExtractWorkers(STRINGARRAY& config)
{
    if (!config.Has("ExtractWorkers") || config.Value("ExtractWorkers").Text()[0] == '\0')
        return ZIPARCHIVE::kDefaultWorkers;
    int n = TextNumber(config.Value("ExtractWorkers"));
    return n > 0 ? static_cast<unsigned>(n) : 0;
}

// Installs every member of one archive; false when the user gave up.
bool InstallArchive(COPYHOST& host, const COPYJOB& job, int which, INSTALLED& installed, zipfs::CHANGES* changes)
{
    STRINGARRAY& config = *job.Config;
    const bool showProgress = which == 0;
    std::string path = KitPath(job.SourceDir, CopyArchives[which]);
    std::unique_ptr<UNZIPPER> opened = OpenArchive(host, config, path, CopyArchives[which]);
    if (!opened)
        return false;
    UNZIPPER& archive = *opened;
    archive.SetChanges(changes);
    archive.SetWorkers(ExtractWorkers(config));
    unsigned long long total = archive.Total();
    // An archive of empty files is unusual but not wrong: logged, not asked.
    AssertHandler(total > 0, "total>0", __FILE__, __LINE__, path.c_str(), 1);

    // The bar moves after each member by the bytes installed so far, member
    // included, so it reaches 100 with the last one.
    unsigned long long done = 0;
    int shown = -1;
    STRING name;
    for (unsigned long long size = archive.First(name); name.Length() > 0; size = archive.Next(name)) {
        int ran = 1;
        if (!ExtractWithRetry(host, config, archive, name, job.DestDir, ran))
            return false;
        done += size;
        int percent = CopyPercent(done, total);
        if (showProgress && total > 0 && percent != shown) {
            host.SetProgress(percent);
            shown = percent;
        }
        installed.Add(name, ran ? size : InstalledFileSize(KitPath(job.DestDir, name).c_str()));
    }
    LogLine("CopyProductFiles %s: %d members installed\n", path.c_str(), archive.Count());
    return true;
}

// Copies source over target through a temporary file, so a failed copy
// leaves an existing target as it was.
bool CopyPlainFile(const std::string& source, const std::string& target, zipfs::CHANGES* changes)
{
    zipfs::INPUT in;
    zipfs::OUTPUT out;
    if (!in.Open(source.c_str()) || !out.Create(target, zipfs::STAMP(), changes))
        return false;
    std::string buffer(1 << 16, '\0');
    for (uint64_t at = 0; at < in.Size();) {
        long long n = in.ReadAt(at, &buffer[0], buffer.size());
        if (n <= 0 || !out.Write(buffer.data(), static_cast<size_t>(n)))
            return false;
        at += static_cast<uint64_t>(n);
    }
    return out.Commit();
}

// The CopyToDest files. A copy that fails is still recorded; a name that
// would lead outside the destination is neither copied nor recorded, since
// the uninstaller deletes what the list names.
void CopyListedFiles(const COPYJOB& job, INSTALLED& installed, zipfs::CHANGES* changes)
{
    ForEachListElement(job.Config->Value("CopyToDest"), [&](const STRING& element) {
        if (!ZipNameIsSafe(std::string(element.Text()))) {
            LogLine("CopyProductFiles CopyToDest %s leads outside the destination: skipped\n", element.Text());
            return true;
        }
        std::string target = KitPath(job.DestDir, element);
        bool ok = CopyPlainFile(KitPath(job.SourceDir, element), target, changes);
        LogLine("CopyProductFiles CopyToDest %s: %s\n", element.Text(), ok ? "copied" : "failed");
        installed.Add(element, InstalledFileSize(target.c_str()));
        return true;
    });
}

// The product's name for the pointer file: letters, digits and a few marks.
std::string ProductKey(STRINGARRAY& config)
{
    const char* key = config.Value("IniKey").Text();
    return key[0] ? key : config.Value("AppName").Text();
}

// The copy did not complete: what it changed is undone and the user told so.
void RollBack(COPYHOST& host, STRINGARRAY& config, JOURNAL& journal)
{
    std::vector<std::string> failed = journal.Rollback();
    host.Tell(host.Text(COPY_STRING_CAPTION), RollbackMessage(host, config, failed));
}

// Held files are met before anything is replaced: once, with the programs
// named, instead of a retry question per member. False: the user cancelled.
bool SettleFilesInUse(COPYHOST& host, const COPYJOB& job, JOURNAL* journal)
{
    if (!job.InUse)
        return true;
    STRINGARRAY& config = *job.Config;
    // Captioned like the wizard: the product's name in place of the maker's.
    STRING caption = host.Text(COPY_STRING_CAPTION);
    caption.Replace("Torvo", config.Value("AppName").Text());
    INUSETEXTS texts{caption, host.Text(INUSE_STRING_INSTALL), config.Value("AppName"), host.Text(INUSE_STRING_UNNAMED)};
    INUSEOUTCOME outcome = ResolveFilesInUse(*job.InUse, FilesToReplace(host, job), job.InUseOptions, texts);
    if (outcome.Action == INUSE_CANCEL)
        return false;
    // Without a journal nothing could take the queued renames back: the
    // held files then meet the retry question as before.
    if (outcome.Action == INUSE_ATRESTART && journal && job.Restart)
        journal->ReplaceAtRestart(outcome.AtRestart, job.Restart);
    return true;
}

// "|name;waiting" for each file that waits for the restart.
STRING WaitingList(const std::vector<std::string>& waiting)
{
    STRING list("");
    for (const std::string& element : waiting) {
        list += "|";
        list += element.c_str();
        LogLine("CopyProductFiles waits for the restart: %s\n", element.c_str());
    }
    return list;
}

} // namespace

std::vector<std::string> FilesToReplace(UNZIPQUESTION& texts, const COPYJOB& job)
{
    std::vector<std::string> files;
    // A first installation has none: a folder that is not there holds no file
    // to ask about, so each missing folder costs one look instead of one per
    // member (under Wine a name not found means reading its whole folder).
    std::unordered_map<std::string, bool> folderThere;
    auto add = [&](const STRING& name) {
        std::string path = KitPath(job.DestDir, name);
        for (char& c : path)
            c = c == '/' ? zipfs::kSeparator : c;
        std::string folder = path.substr(0, path.find_last_of(zipfs::kSeparator));
        auto known = folderThere.find(folder);
        if (known == folderThere.end())
            known = folderThere.emplace(folder, zipfs::IsDirectory(folder)).first;
        if (known->second && zipfs::Exists(path) && !zipfs::IsDirectory(path))
            files.push_back(path);
    };
    for (int i = 0; i < 2; ++i) {
        std::string archivePath = KitPath(job.SourceDir, CopyArchives[i]);
        if (!zipfs::Exists(archivePath))
            break;
        UNZIPPER archive(archivePath.c_str(), job.Config->Value("AskOverwrite"), job.Config->Value("ProtectedFiles"),
                         &texts);
        if (!archive.IsListed())
            continue;   // the copy itself asks about it
        STRING name;
        for (archive.First(name); name.Length() > 0; archive.Next(name))
            if (ZipNameIsSafe(std::string(name.Text())))
                add(name);
    }
    ForEachListElement(job.Config->Value("CopyToDest"), [&](const STRING& element) {
        if (ZipNameIsSafe(std::string(element.Text())))
            add(element);
        return true;
    });
    return files;
}

std::string RollbackPointer(const STRING& pointerDir, STRINGARRAY& config)
{
    if (pointerDir.Text()[0] == '\0')
        return std::string();
    std::string name = "setup-";
    for (char c : ProductKey(config))
        name += isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    return KitPath(pointerDir, STRING((name + ".rollback").c_str()));
}

STRING RollbackMessage(UNZIPQUESTION& texts, STRINGARRAY& config, const std::vector<std::string>& failed)
{
    STRING text = texts.Text(failed.empty() ? COPY_STRING_UNDONE : COPY_STRING_NOTUNDONE);
    text.Replace("$PROGRAM", config.Value("AppName").Text());
    // A long list would make a message box taller than the screen.
    const size_t shown = 15;
    STRING files("");
    for (size_t i = 0; i < failed.size() && i < shown; ++i) {
        files += "\n";
        files += failed[i].c_str();
    }
    if (failed.size() > shown)
        files += "\n...";
    text.Replace("$FILES", files);
    return text;
}

int CopyPercent(unsigned long long done, unsigned long long total)
{
    if (total == 0 || done == 0)
        return 0;
    if (done >= total)
        return 100;
    if (total <= ULLONG_MAX / 100)
        return static_cast<int>(done * 100 / total);
    // done * 100 would overflow. Dividing by a little more than a hundredth
    // of total gives at most the exact value and at most one below it.
    unsigned long long percent = done / (total / 100 + 1);
    return static_cast<int>(percent < 99 ? percent : 99);
}

bool CopyProductFiles(COPYHOST& host, const COPYJOB& job, STRING* installedFiles)
{
    STRINGARRAY& config = *job.Config;
    LogLine("CopyProductFiles into %s\n", job.DestDir.Text());
    host.SetStatus(host.Text(COPY_STRING_COPYING));
    if (NewSetupHook)
        NewSetupHook(NEWSETUPHOOK_COPYSTART, 0, host.FrameWindow(), host.ProgressWindow(), 0,
                     TextNumber(job.InstallMode));

    INSTALLED installed;
    const STRING& list = installed.list;
    ConfigDefault(config, "AskOverwrite", "");
    ConfigDefault(config, "ProtectedFiles", "");
    JOURNAL journal(job.DestDir.Text(), RollbackPointer(job.PointerDir, config), config.Value("IniKey").Text(), &host);
    zipfs::CHANGES* changes = journal.Begin() ? &journal : nullptr;
    if (!SettleFilesInUse(host, job, changes ? &journal : nullptr)) {
        LogLine("CopyProductFiles cancelled: files in use\n");
        if (changes)
            journal.Rollback();   // only the folders made for the destination
        host.Aborted();
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (i > 0 && !zipfs::Exists(KitPath(job.SourceDir, CopyArchives[i])))
            break;
        if (!InstallArchive(host, job, i, installed, changes)) {
            if (changes)
                RollBack(host, config, journal);
            host.Aborted();
            return false;
        }
    }
    CopyListedFiles(job, installed, changes);
    host.SetProgress(100);

    std::vector<std::string> waiting = journal.WaitingForRestart();
    if (!waiting.empty())
        NoteRestartNeeded();
    if (config.Value("IniKey").Text()[0] != '\0') {
        if (changes)
            journal.EntryWriting();
        host.RegisterInstallation(job, list, SizeKiB(installed.Bytes()));
        host.RegisterRestartFiles(job, WaitingList(waiting));
    }
    if (SetupHook)
        SetupHook(SETUPHOOK_FILESCOPIED, job.DestDir);
    if (NewSetupHook)
        NewSetupHook(NEWSETUPHOOK_COPYDONE, 0, host.FrameWindow(), host.ProgressWindow(), 0, 0);
    if (changes)
        journal.Commit();

    ConfigDefault(config, "NoCopyComplete", "0");
    host.Completed(ConfigNumber(config, "NoCopyComplete") != 0);
    LogLine("CopyProductFiles done, %d bytes of list\n", list.Length());
    if (installedFiles)
        *installedFiles = list;
    return true;
}

bool RunCopyStep(COPYHOST& host, const COPYJOB& job, COPYDONE& done)
{
    if (done.Finished && done.DestDir == job.DestDir) {
        LogLine("CopyProductFiles %s: copied already\n", job.DestDir.Text());
        host.SetProgress(100);
        host.Completed(ConfigNumber(*job.Config, "NoCopyComplete") != 0);
        return true;
    }
    done.Finished = CopyProductFiles(host, job);
    done.DestDir = job.DestDir;
    return done.Finished;
}
