// winhelp: context help through the WinHelp viewer. The help file's contents
// file ("order.cnt" beside "order.hlp") lists the context ids that exist; F1 on
// a window asks for the first context of a fixed search order that is listed.
//
// The lists and the lookup are portable; finding the window's ids and calling
// the viewer are Win32 (lib/win32/winhelp.cpp).
#pragma once

#include "strings.h"

#ifndef ARRAYMAX
#define ARRAYMAX(a) ((int)(sizeof(a) / sizeof((a)[0])))
#endif

// Commands to the viewer; the values are the platform's HELP_CONTEXT and HELP_QUIT.
enum { HELPVIEWER_CONTEXT = 1, HELPVIEWER_QUIT = 2 };

class WINHELP {
public:
    // Replaces the platform viewer (tests record what would be shown). The
    // result is what ShowContext reports for a listed context.
    typedef bool (*VIEWER)(const char* helpFile, int command, int context);

    struct CONTEXTPAIR {
        int ControlId;
        int ContextId;
    };

    WINHELP();
    ~WINHELP();   // tells a viewer that was used to close
    WINHELP(const WINHELP&) = delete;
    WINHELP& operator=(const WINHELP&) = delete;

    // Sets the help file and reads the context ids of its contents file (the
    // name with its last three characters replaced by "cnt"). A contents file
    // that cannot be read raises an assertion and leaves no context ids.
    void Load(const char* helpFile);

    void SetDefaultContext(int context) { DefaultContext = context; }
    int GetDefaultContext() const { return DefaultContext; }
    bool IsPresent() const { return HelpFile.Length() > 0; }

    // Maps a control id to another help context; false when the map is full.
    bool AddContext(int controlId, int contextId);

    // Shows the context for id (translated through the map) when the contents
    // file lists it; false otherwise.
    bool ShowContext(int id);

    // Tells the viewer to close; only when help was shown.
    void Quit();

    void SetViewer(VIEWER viewer) { Viewer = viewer; }

#ifdef _WIN32
    // The window's control id, then its parents' ids, until one shows help.
    bool ShowForWindow(void* window);
    // WM_HELP arriving at window (whose object id is windowId): the focused
    // window and its parents, the window's own id, the window and its parents,
    // the default context. False without a help file: leave the message to
    // default processing; true otherwise, whether or not help was shown.
    bool OnHelp(void* window, int windowId);
#endif

    void* Owner;                   // owner window of the viewer; none in this system
    STRING HelpFile;               // empty: no help
    int DefaultContext;            // -1: none
    CONTEXTPAIR ContextMap[128];
    int NumContexts;
    int HelpIds[256];              // -1 where unused
    int NumHelpIds;

private:
    bool CallViewer(int command, int context);
    // The platform's viewer (WinHelp on Win32, nothing natively).
    static bool PlatformViewer(void* owner, const char* helpFile, int command, int context);

    VIEWER Viewer;
    bool Shown;
};

// The contents file's name for a help file: its last three characters
// replaced by "cnt" (order.hlp gives order.cnt).
STRING HelpContentsName(const char* helpFile);

// The program's one help object.
extern WINHELP ProgramHelp;
