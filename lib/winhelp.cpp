// winhelp: the help file's context ids and the lookup (see winhelp.h).
#include "winhelp.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "torvo.h"

WINHELP ProgramHelp;

namespace {

const int LINEMAX = 1024;

// The decimal number after the first "=" of a contents line; false when the
// line has no "=" or no number follows (a topic named by text, not by number).
bool ContextOfLine(const char* line, int* context)
{
    const char* equals = strchr(line, '=');
    if (equals == nullptr)
        return false;
    const char* p = equals + 1;
    while (*p == ' ' || *p == '\t')
        ++p;
    char* end = nullptr;
    long value = strtol(p, &end, 10);
    if (end == p)
        return false;
    *context = (int)value;
    return true;
}

// Reads one line of at most LINEMAX characters; the rest of a longer line is
// skipped so that it cannot pass for lines of its own.
bool ReadLine(FILE* file, char* line, int size)
{
    if (fgets(line, size, file) == nullptr)
        return false;
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] != '\n' && !feof(file)) {
        int c;
        while ((c = fgetc(file)) != EOF && c != '\n') {
        }
    }
    return true;
}

} // namespace

STRING HelpContentsName(const char* helpFile)
{
    STRING name(helpFile != nullptr ? helpFile : "");
    name.SetLength(name.Length() > 3 ? name.Length() - 3 : 0);
    return name || "cnt";
}

WINHELP::WINHELP()
    : Owner(nullptr), HelpFile(""), DefaultContext(-1), ContextMap(), NumContexts(0),
      NumHelpIds(0), Viewer(nullptr), Shown(false)
{
    for (int& id : HelpIds)
        id = -1;
}

WINHELP::~WINHELP() { Quit(); }

void WINHELP::Load(const char* helpFile)
{
    HelpFile = helpFile != nullptr ? helpFile : "";
    NumHelpIds = 0;
    for (int& id : HelpIds)
        id = -1;
    if (!IsPresent())
        return;

    STRING contents = HelpContentsName(HelpFile);
    FILE* fhelpcnt = fopen(contents, "r");
    if (!VERIFY_INFO(fhelpcnt!=NULL, contents) || fhelpcnt == nullptr)
        return;
    char line[LINEMAX + 2];
    int context = 0;
    while (ReadLine(fhelpcnt, line, sizeof line)) {
        if (!ContextOfLine(line, &context))
            continue;
        if (!VERIFY(this->NumHelpIds<ARRAYMAX(this->HelpIds)) || NumHelpIds >= ARRAYMAX(HelpIds))
            break;
        HelpIds[NumHelpIds++] = context;
    }
    fclose(fhelpcnt);
    LogLine("WINHELP::Load %s: %d context ids\n", (const char*)contents, NumHelpIds);
}

bool WINHELP::AddContext(int controlId, int contextId)
{
    if (NumContexts >= ARRAYMAX(ContextMap))
        return false;
    ContextMap[NumContexts].ControlId = controlId;
    ContextMap[NumContexts].ContextId = contextId;
    ++NumContexts;
    return true;
}

bool WINHELP::ShowContext(int id)
{
    int context = id;
    for (int i = 0; i < NumContexts; ++i) {
        if (ContextMap[i].ControlId == id) {
            context = ContextMap[i].ContextId;
            break;
        }
    }
    for (int i = 0; i < NumHelpIds; ++i) {
        if (HelpIds[i] == context) {
            LogLine("WINHELP::ShowContext %d (asked for %d)\n", context, id);
            CallViewer(HELPVIEWER_CONTEXT, context);
            Shown = true;
            return true;
        }
    }
    return false;
}

void WINHELP::Quit()
{
    if (!Shown)
        return;
    Shown = false;
    CallViewer(HELPVIEWER_QUIT, 0);
}

bool WINHELP::CallViewer(int command, int context)
{
    if (Viewer != nullptr)
        return Viewer(HelpFile, command, context);
    return PlatformViewer(Owner, HelpFile, command, context);
}
