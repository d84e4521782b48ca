// removefiles: the removal step's plan and its execution (see removefiles.h).
#include "removefiles.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

#include "install.h"
#include "main.h"
#include "osysfile.h"
#include "torvo.h"
#include "uninstall.h"
#include "ziparchive.h"

namespace {


// Both kinds of slash count as separators, so list fields written with either split the same way.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The non-empty fields of a "|" list.
std::vector<STRING> Fields(const STRING& list)
{
    std::vector<STRING> fields;
    ForEachListElement(list, [&fields](const STRING& field) {
        fields.push_back(field);
        return true;
    });
    return fields;
}

// The parts of a relative path, without empty and "." parts.
std::vector<STRING> PathParts(const STRING& path)
{
    std::vector<STRING> parts;
    STRING part("");
    // The loop runs one step past the end so that the last part, which no separator follows, is
    // still flushed; "bin\.\\app.exe" gives "bin" and "app.exe", and "a//b/" gives "a" and "b".
    // ".." parts are kept, so callers screen fields with IsSafeListField first.
    for (int i = 0; i <= path.Length(); ++i) {
        if (i < path.Length() && !IsSeparator(path[i])) {
            part += path[i];
            continue;
        }
        if (part.Length() > 0 && !(part == "."))
            parts.push_back(part);
        part = "";
    }
    return parts;
}

// Joins the first count parts with backslashes, clipping count to the parts there are; parts "a",
// "b", "c" with count 2 give "a\b". This names each folder above a listed file.
STRING JoinParts(const std::vector<STRING>& parts, size_t count)
{
    STRING joined("");
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i > 0)
            joined.Append("\\");
        joined.Append(parts[i]);
    }
    return joined;
}

STRING Join(const STRING& folder, const STRING& name)
{
    STRING path(folder.Text());
    // A backslash is added only between a non-empty folder and the name: "C:\App" and "x" give
    // "C:\App\x", "C:\" and "x" give "C:\x", and an empty folder gives the name alone.
    if (path.Length() > 0 && !IsSeparator(path[path.Length() - 1]))
        path.Append("\\");
    return path || name;
}

// Only the last part of a field is compared, so a protected name keeps a file of that name in any
// folder.
bool IsProtectedName(const STRING& name, const std::vector<STRING>& protect)
{
    for (const STRING& p : protect)
        if (p == name)
            return true;
    return false;
}

// Counts backslashes only, which is all JoinParts puts between parts: "a\b\c" has depth 2.
int Depth(const STRING& relative)
{
    int depth = 0;
    for (int i = 0; i < relative.Length(); ++i)
        depth += relative[i] == '\\' ? 1 : 0;
    return depth;
}

// The installed files, and then the folders the installation made, deepest
// first, and the installation folder itself: each folder goes only when it
// is empty by then, so a protected file or one the user made keeps it.
void PlanInstalledFiles(const REMOVEJOB& job, const REMOVELISTS& lists, std::vector<REMOVESTEP>& plan)
{
    std::vector<STRING> protect = Fields(lists.Protect);
    std::vector<STRING> folders;
    std::unordered_set<std::string> known;   // lower case: folder names compare ignoring case
    // The first spelling seen is kept and later ones that differ only in case are dropped, so
    // "Bin" and "bin" give one folder step.
    auto addFolder = [&folders, &known](const STRING& folder) {
        std::string key(folder.Text());
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (known.insert(key).second)
            folders.push_back(folder);
    };
    for (const STRING& field : Fields(lists.Files)) {
        // An unsafe field is skipped before anything is derived from it, so none of its folders
        // enter the plan either.
        if (!IsSafeListField(field)) {
            LogLine("RemoveProduct list field %s leads outside %s: kept\n", field.Text(), job.InstallDir.Text());
            continue;
        }
        std::vector<STRING> parts = PathParts(field);
        // A field made only of separators and "." parts has nothing to remove.
        if (parts.empty())
            continue;
        // A trailing separator marks a folder entry: "docs\" names the folder itself, not a file.
        bool isFolder = IsSeparator(field[field.Length() - 1]);
        // Adds every folder above the field: "a\b\f.txt" adds "a" and "a\b". The field itself is
        // not added here.
        for (size_t n = 1; n < parts.size(); ++n)
            addFolder(JoinParts(parts, n));
        // A protected file is left out, but its folders are still planned; RemoveEmptyFolder then
        // leaves them because the file keeps them from being empty.
        if (isFolder) {
            addFolder(JoinParts(parts, parts.size()));
        } else if (IsProtectedName(parts.back(), protect)) {
            LogLine("RemoveProduct %s is protected: kept\n", field.Text());
        } else {
            plan.push_back({REMOVE_FILE, Join(job.InstallDir, JoinParts(parts, parts.size()))});
        }
    }
    // Deepest first, so "a\b" is tried before "a" and can empty it; the stable sort keeps list
    // order among folders of equal depth.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const STRING& a, const STRING& b) { return Depth(a) > Depth(b); });
    for (const STRING& folder : folders)
        plan.push_back({REMOVE_FOLDER, Join(job.InstallDir, folder)});
    // The installation folder comes last, after everything inside it has had its chance to go.
    plan.push_back({REMOVE_FOLDER, job.InstallDir});
}

// New versions a previous installation left waiting for the restart: they
// go first, and their renames with them, so that the restart does not bring
// the product back.
void PlanWaitingFiles(const REMOVEJOB& job, const REMOVELISTS& lists, std::vector<REMOVESTEP>& plan)
{
    for (const STRING& element : Fields(lists.Restart)) {
        // An element reads "name;waiting name" and the waiting file is the text after the first
        // ";": "app.exe;app.exe.new" gives "app.exe.new". Without a ";" the waiting name is empty,
        // fails the check below and is logged.
        int cut = element.Pos(";");
        STRING waiting = cut >= 0 ? STRING(element.Text() + cut + 1) : STRING("");
        if (!IsSafeListField(waiting) || PathParts(waiting).empty()) {
            LogLine("RemoveProduct restart field %s is not a waiting file: kept\n", element.Text());
            continue;
        }
        // The waiting path is normalized like an installed file: backslashes between parts, empty
        // and "." parts dropped.
        plan.push_back({REMOVE_WAITING, Join(job.InstallDir, JoinParts(PathParts(waiting), PathParts(waiting).size()))});
    }
}

bool SameText(const std::string& a, const std::string& b)
{
    // Byte by byte, ignoring case; strings of different lengths never match.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// folder holds path somewhere below it.
bool IsBelow(const std::string& path, const std::string& folder)
{
    // The path must be longer than the folder plus a separator, start with the folder ignoring
    // case, and go on with a separator: "C:\App\f" is below "C:\App", while "C:\App2\x" is not
    // because the character after the prefix is "2".
    return path.size() > folder.size() + 1 && SameText(path.substr(0, folder.size()), folder) &&
           (IsSeparator(path[folder.size()]) || IsSeparator(folder.back()));
}

void PlanLinks(const REMOVELISTS& lists, bool startmenuExists, const STRING& desktop, std::vector<REMOVESTEP>& plan)
{
    // The group's links go only when the group folder is named and exists. The lists carry names
    // without extension, so each name is tried as both .LNK and .URL, and the group folder follows
    // once its links have gone.
    if (startmenuExists && lists.Startmenu.Length() > 0) {
        for (const STRING& name : Fields(lists.StartmenuFiles)) {
            // Names with a folder, a drive, "." or ".." are skipped without a log line.
            if (!IsPlainLinkName(name))
                continue;
            plan.push_back({REMOVE_FILE, Join(lists.Startmenu, name || ".LNK")});
            plan.push_back({REMOVE_FILE, Join(lists.Startmenu, name || ".URL")});
        }
        plan.push_back({REMOVE_FOLDER, lists.Startmenu});
    }
    // Only shell links on the desktop: an Internet shortcut of the same name
    // is the user's own.
    if (desktop.Length() > 0)
        for (const STRING& name : Fields(lists.DesktopFiles))
            if (IsPlainLinkName(name))
                plan.push_back({REMOVE_FILE, Join(desktop, name || ".LNK")});
}

// Folders that must never go are left out of the plan altogether, so that
// not even an empty one (an empty Program Files, say) is removed.
void DropGuardedFolders(std::vector<REMOVESTEP>& plan)
{
    const OSYS::PROTECTEDFOLDERS guarded;   // looked up once for every folder of the plan
    plan.erase(std::remove_if(plan.begin(), plan.end(),
                              [&guarded](const REMOVESTEP& step) {
                                  // Only folder and tree steps are tested; files planned inside a
                                  // guarded folder stay in the plan.
                                  bool isGuarded = (step.Kind == REMOVE_FOLDER || step.Kind == REMOVE_TREE) &&
                                                   guarded.Contains(step.Target);
                                  if (isGuarded)
                                      LogLine("RemoveProduct %s is a guarded folder: kept\n", step.Target.Text());
                                  return isGuarded;
                              }),
               plan.end());
}

// Files and folders outside the folder the job is confined to are left out;
// keys and the entry stay (they are the entry's own root).
void DropOutside(std::vector<REMOVESTEP>& plan, const STRING& confineTo)
{
    // An empty ConfineTo confines nothing.
    if (confineTo.Length() == 0)
        return;
    plan.erase(std::remove_if(plan.begin(), plan.end(),
                              [&confineTo](const REMOVESTEP& step) {
                                  // Only file, folder and tree targets are tested with
                                  // OSYS::IsBelowFolder; every other step is kept as it is.
                                  bool onDisk = step.Kind == REMOVE_FILE || step.Kind == REMOVE_FOLDER ||
                                                step.Kind == REMOVE_TREE;
                                  bool outside = onDisk && !OSYS::IsBelowFolder(step.Target, confineTo);
                                  if (outside)
                                      LogLine("RemoveProduct %s is outside %s: kept\n", step.Target.Text(),
                                              confineTo.Text());
                                  return outside;
                              }),
               plan.end());
}

// Runs one step through the host and reports whether it succeeded; a tree deletion gives no
// answer, so it always counts as done.
bool CarryOut(REMOVEHOST& host, const REMOVEJOB& job, const REMOVESTEP& step)
{
    bool ok = true;
    switch (step.Kind) {
    case REMOVE_FILE:
        ok = host.DeleteOneFile(step.Target);
        break;
    case REMOVE_FOLDER:
        ok = host.RemoveEmptyFolder(step.Target);
        break;
    case REMOVE_TREE:
        host.DeleteTree(step.Target);
        break;
    case REMOVE_USERKEY:
    case REMOVE_MACHINEKEY:
        // The target holds the vendor name and the job the key name; the kind picks the current
        // user's root or the machine's.
        ok = host.DeleteVendorKey(step.Kind == REMOVE_USERKEY, step.Target, job.KeyName);
        break;
    case REMOVE_ENTRY:
        ok = host.DeleteUninstallEntry(job.KeyName);
        break;
    case REMOVE_RUNVALUE:
        ok = host.DeleteRunValue(job.KeyName);
        break;
    case REMOVE_WAITING:
        // With a restart queue the waiting rename is withdrawn first, and the file is deleted only
        // when that worked; without a queue the file is just deleted.
        ok = (!job.Restart || job.Restart->Withdraw(std::string(step.Target.Text()))) && host.DeleteOneFile(step.Target);
        break;
    case REMOVE_FILE_RESTART:
    case REMOVE_FOLDER_RESTART:
        // Without a restart queue the step fails. When the deletion is queued, NoteRestartNeeded
        // records that a restart is needed.
        ok = job.Restart && job.Restart->DeleteAtRestart(std::string(step.Target.Text()));
        LogLine("RemoveProduct %s %s\n", step.Target.Text(), ok ? "waits for the restart" : "cannot wait for the restart");
        if (ok)
            NoteRestartNeeded();
        break;
    }
    // Failures are expected (a file already gone, a folder still in use) and
    // never stop the walk.
    if (!ok && StepLeavesProduct(step.Kind))
        LogLine("RemoveProduct %s could not be removed\n", step.Target.Text());
    else
        LogLineLevel(2, "RemoveProduct step %d %s: %s\n", static_cast<int>(step.Kind), step.Target.Text(),
                     ok ? "done" : "failed");
    return ok;
}

// Held files are met before anything is deleted, once, with the programs
// named. False: the user cancelled.
bool SettleFilesInUse(const REMOVEJOB& job, std::vector<REMOVESTEP>& plan)
{
    // Without an in-use host nobody looks for held files and the plan stays as it is.
    if (!job.InUse)
        return true;
    // Only file steps are offered to the check, full paths in plan order.
    INUSEOUTCOME outcome = ResolveFilesInUse(*job.InUse, FilesToRemove(plan), job.InUseOptions, job.InUseTexts);
    if (outcome.Action == INUSE_CANCEL)
        return false;
    // The answer to wait for the restart changes the plan only when there is a queue to wait in;
    // otherwise the held files are tried like any other.
    if (outcome.Action == INUSE_ATRESTART && job.Restart)
        DeferHeldFiles(plan, outcome.AtRestart);
    return true;
}

// A missing entry value becomes an empty list rather than a null one.
STRING ValueOrEmpty(REMOVEHOST& host, const char* name)
{
    STRING value = host.EntryValue(name);
    return value.NotNull() ? value : STRING("");
}

} // namespace

bool IsSafeListField(const STRING& field)
{
    // The field's text gets the same test as a zip entry's name; null never passes.
    return field.NotNull() && ZipNameIsSafe(std::string_view(field, field.Length()));
}

bool IsPlainLinkName(const STRING& name)
{
    // Rejects empty names, any backslash, slash or colon, and the names "." and "..".
    return name.NotNull() && name.Length() > 0 && name.Pos("\\") < 0 && name.Pos("/") < 0 && name.Pos(":") < 0 &&
           !(name == ".") && !(name == "..");
}

std::vector<REMOVESTEP> PlanRemoval(const REMOVEJOB& job, const REMOVELISTS& lists, bool startmenuExists,
                                    const STRING& desktop, const STRING& dataDir)
{
    std::vector<REMOVESTEP> plan;
    // Without an installation folder the relative list fields cannot be resolved, so no waiting or
    // installed file is planned.
    if (job.InstallDir.Length() > 0) {
        PlanWaitingFiles(job, lists, plan);
        PlanInstalledFiles(job, lists, plan);
    }
    PlanLinks(lists, startmenuExists, desktop, plan);
    // Tree steps follow the listed files, so those go one by one, each with its own result, before
    // the whole folder goes.
    if (job.Everything) {
        if (job.InstallDir.Length() > 0)
            plan.push_back({REMOVE_TREE, job.InstallDir});
        if (dataDir.NotNull() && dataDir.Length() > 0)
            plan.push_back({REMOVE_TREE, dataDir});
        const char* vendor = UNINSTALL::VendorName(job.KeyName);
        // The user's vendor key goes in every full removal; the machine's only for a machine
        // installation.
        plan.push_back({REMOVE_USERKEY, STRING(vendor)});
        if (!job.PerUser)
            plan.push_back({REMOVE_MACHINEKEY, STRING(vendor)});
    }
    // The entry and the Run value are planned whatever else the job asks for.
    plan.push_back({REMOVE_ENTRY, job.KeyName});
    plan.push_back({REMOVE_RUNVALUE, job.KeyName});
    // Filtering comes after everything is planned, so guarded and outside steps are dropped
    // whichever list produced them.
    DropGuardedFolders(plan);
    DropOutside(plan, job.ConfineTo);
    return plan;
}

STRING AcceptedDataDirectory(const STRING& dataDir, const STRING& profile)
{
    // A missing or empty data folder, or a missing profile, accepts nothing.
    if (!dataDir.NotNull() || dataDir.Length() == 0)
        return STRING();
    if (profile.NotNull() && profile.Length() > 0 && OSYS::IsBelowFolder(dataDir, profile))
        return dataDir;
    LogLine("RemoveProduct ApplicationDataDir %s is not below the user's profile %s: kept\n", dataDir.Text(),
            profile.Text());
    return STRING();
}

int RemovePercent(size_t done, size_t total)
{
    // Rounded down and held below 100 until the last step: 3 of 7 gives 42, 199 of 200 gives 99,
    // only 200 of 200 gives 100. No steps at all also gives 100.
    if (total == 0 || done >= total)
        return 100;
    // Rounded down and below 100 until the last step is done.
    int percent = static_cast<int>(done * 100 / total);
    return percent < 99 ? percent : 99;
}

bool StepLeavesProduct(REMOVEKIND kind)
{
    return kind == REMOVE_FILE || kind == REMOVE_ENTRY || kind == REMOVE_WAITING || kind == REMOVE_FILE_RESTART;
}

std::vector<std::string> FilesToRemove(const std::vector<REMOVESTEP>& plan)
{
    std::vector<std::string> files;
    // Only plain file steps, which include the links; waiting files and folders are not offered.
    for (const REMOVESTEP& step : plan)
        if (step.Kind == REMOVE_FILE)
            files.push_back(step.Target.Text());
    return files;
}

void DeferHeldFiles(std::vector<REMOVESTEP>& plan, const std::vector<std::string>& held)
{
    // A file step whose full path matches a held file, ignoring case, waits for the restart; a
    // folder step waits when any held file lies anywhere below it, so every folder above a held
    // file waits too. Other kinds are unchanged.
    for (REMOVESTEP& step : plan) {
        std::string target = step.Target.Text();
        if (step.Kind == REMOVE_FILE &&
            std::any_of(held.begin(), held.end(), [&](const std::string& h) { return SameText(h, target); }))
            step.Kind = REMOVE_FILE_RESTART;
        else if (step.Kind == REMOVE_FOLDER &&
                 std::any_of(held.begin(), held.end(), [&](const std::string& h) { return IsBelow(h, target); }))
            step.Kind = REMOVE_FOLDER_RESTART;
    }
}

size_t RemoveProduct(REMOVEHOST& host, const REMOVEJOB& job, std::vector<STRING>* left)
{
    int everything = job.Everything ? 1 : 0;
    // Each hook is called only when it is set.
    if (NewSetupHook)
        NewSetupHook(NEWSETUPHOOK_REMOVESTART, 0, host.FrameWindow(), host.ProgressWindow(), 0, everything);

    REMOVELISTS lists;
    // Each list is read once from the uninstall entry before planning; missing values become empty
    // lists.
    lists.Files = ValueOrEmpty(host, "UninstallFiles");
    lists.Startmenu = ValueOrEmpty(host, "UninstallStartmenu");
    lists.StartmenuFiles = ValueOrEmpty(host, "UninstallStartmenuFiles");
    lists.DesktopFiles = ValueOrEmpty(host, "UninstallDesktopFiles");
    lists.Protect = ValueOrEmpty(host, "UninstallProtect");
    lists.Restart = ValueOrEmpty(host, "UninstallRestart");
    if (SetupHook)
        SetupHook(SETUPHOOK_REMOVING, job.InstallDir);

    // The group folder is looked up once, only when the entry names it.
    bool startmenuExists = lists.Startmenu.Length() > 0 && host.IsDirectory(lists.Startmenu);
    // The data folder is read only for a full removal and must pass the profile check first.
    STRING dataDir = job.Everything ? AcceptedDataDirectory(host.DataDirectory(), host.UserProfile()) : STRING();
    std::vector<REMOVESTEP> plan = PlanRemoval(job, lists, startmenuExists, host.DesktopFolder(), dataDir);
    LogLine("RemoveProduct %s from %s, everything %d: %d steps\n", job.KeyName.Text(), job.InstallDir.Text(), everything,
            static_cast<int>(plan.size()));
    // A cancel comes before any step, so nothing is removed and 0 is returned.
    if (!SettleFilesInUse(job, plan)) {
        LogLine("RemoveProduct cancelled: files in use; nothing removed\n");
        host.Stopped();
        return 0;
    }

    // Each step moves the bar; only a changed position is sent to the page.
    int shown = 0;
    // The bar starts at 0 before the first step.
    host.SetProgress(shown);
    for (size_t i = 0; i < plan.size(); ++i) {
        // A failed step never stops the walk; only failures that leave the product behind are
        // reported in left.
        if (!CarryOut(host, job, plan[i]) && left && StepLeavesProduct(plan[i].Kind))
            left->push_back(plan[i].Target);
        // The position after i + 1 of the steps; only the last step reaches 100.
        int percent = RemovePercent(i + 1, plan.size());
        if (percent != shown)
            host.SetProgress(shown = percent);
    }

    if (SetupHook)
        SetupHook(SETUPHOOK_REMOVED, nullptr);
    if (NewSetupHook)
        NewSetupHook(NEWSETUPHOOK_REMOVEDONE, 0, host.FrameWindow(), host.ProgressWindow(), 0, 0);
    host.Finished(job.Everything);
    LogLine("RemoveProduct done\n");
    // The number of planned steps, failed ones included.
    return plan.size();
}
