// The uninstall entry's lists as the removal step reads them (UninstallFiles,
// the program group and its link names, the desktop links, the protected
// files): whatever they hold, every file or folder the plan deletes lies
// inside the installation folder, the program group or the desktop, and no
// field climbs out of it.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzzsupport.h"
#include "removefiles.h"

using fuzzsupport::Check;

namespace {

const char* const InstallDir = "C:\\Program Files\\Tool";
const char* const Desktop = "C:\\Users\\u\\Desktop";
const char* const DataDir = "C:\\Users\\u\\AppData\\Roaming\\Tool";

STRING Text(FuzzedDataProvider& input, size_t max)
{
    std::string text = input.ConsumeRandomLengthString(max);
    return STRING(text.c_str());
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Below folder: folder, a separator (its own last character or the next
// one), then a relative rest that neither climbs out nor names a drive.
bool Below(const STRING& path, const STRING& folder)
{
    int length = folder.Length();
    if (length == 0 || path.Length() <= length || !(path.Left(length) == folder))
        return false;
    if (!IsSeparator(folder[length - 1])) {
        if (!IsSeparator(path[length]))
            return false;
        ++length;
    }
    STRING rest = path.Mid(length);
    return IsSafeListField(rest) || IsPlainLinkName(rest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Init();
    FuzzedDataProvider input(data, size);
    REMOVELISTS lists;
    lists.Files = Text(input, 2048);
    lists.Startmenu = Text(input, 200);
    lists.StartmenuFiles = Text(input, 1024);
    lists.DesktopFiles = Text(input, 1024);
    lists.Protect = Text(input, 512);
    REMOVEJOB job;
    job.KeyName = Text(input, 64);
    job.InstallDir = InstallDir;
    job.Everything = input.ConsumeBool();
    bool startmenuExists = input.ConsumeBool();

    std::vector<REMOVESTEP> plan = PlanRemoval(job, lists, startmenuExists, STRING(Desktop), STRING(DataDir));
    for (const REMOVESTEP& step : plan) {
        Check(step.Target.NotNull(), "a step without a target");
        switch (step.Kind) {
        case REMOVE_FILE:
            Check(Below(step.Target, STRING(InstallDir)) || Below(step.Target, lists.Startmenu) ||
                      Below(step.Target, STRING(Desktop)),
                  "a file outside the installation, the program group and the desktop");
            break;
        case REMOVE_FOLDER:
            Check(step.Target == InstallDir || Below(step.Target, STRING(InstallDir)) || step.Target == lists.Startmenu,
                  "a folder outside");
            break;
        case REMOVE_TREE:
            Check(job.Everything && (step.Target == InstallDir || step.Target == DataDir), "a tree not asked for");
            break;
        default:
            break;
        }
    }
    for (size_t done = 0; done <= plan.size(); done++) {
        int percent = RemovePercent(done, plan.size());
        Check(percent >= 0 && percent <= 100 && (percent < 100 || done == plan.size()), "percent");
    }
    return 0;
}
