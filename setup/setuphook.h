/* setuphook.h - interface of a setup hook library.

   A product may ship a library named SETUPHOOK.DLL beside setup.exe. Setup
   loads it at start from its own folder only (never from the current
   directory or PATH), calls its exports while it installs or removes the
   product, and unloads it when the job has ended. The order form calls no hook.
   Results are ignored: a hook cannot stop or redirect setup.

   Build the library for the same processor as setup.exe (32- or 64-bit),
   define SETUPHOOK_LIBRARY before including this header and implement both
   functions; they are exported by their plain names "SetupHook" and
   "NewSetupHook". A library without "SetupHook" is reported as a setup error;
   one without "NewSetupHook" simply receives no new-style events.

   Argument values are pointer-sized, so a window handle, a code address or the
   address of a text arrives whole in 32- and 64-bit builds. Texts are
   NUL-terminated in the ANSI code page and belong to setup: copy what you keep. */
#ifndef SETUPHOOK_H
#define SETUPHOOK_H

#include <stdint.h>

#if defined(_WIN32)
#define SETUPHOOK_CALL __cdecl
#define SETUPHOOK_EXPORT __declspec(dllexport)
#else
#define SETUPHOOK_CALL
#define SETUPHOOK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Events of SetupHook(event, text), in the order they come. */
enum {
    SETUPHOOK_CONFIGREAD = 0,  /* setup.cfg was read, the wizard starts; text NULL */
    SETUPHOOK_FILESCOPIED = 7, /* files copied, uninstall entry written; text: destination folder */
    SETUPHOOK_INSTALLED = 1,   /* the installer wizard ran to its end; text: destination folder */
    SETUPHOOK_REMOVING = 2,    /* removal starts; text: installation folder */
    SETUPHOOK_REMOVED = 3      /* files and uninstall entry removed; text NULL */
};

/* Events of NewSetupHook(event, a2, a3, a4, a5, a6). "frame" is the wizard's
   window handle, "bar" the progress bar's; unlisted arguments are 0.
     0 install starts:  a2 language number (7 German, 9 English, 12 French,
                        14 Hungarian), a6 address of setup's configuration
     4 before a page:   a2 step id, a3 frame, a4 page window, a5 page procedure, a6 step value
     5 after a page:    a2 step id, a3 frame, a4 page window, a5 page procedure, a6 page result
     6 copying starts:  a3 frame, a4 bar, a6 install mode (0 new, 1 repair, 2 update)
     7 copying ended:   a3 frame, a4 bar
     1 wizard ended:    a2 non-zero when it ran to its end, 0 when cancelled
     2 uninstall starts: a3 frame, a6 address of the uninstall key name (text)
     8 removal starts:  a3 frame, a4 bar, a6 1 when everything is removed, else 0
     9 removal ended:   a3 frame, a4 bar
     3 uninstall ended */
enum {
    NEWSETUPHOOK_START = 0,
    NEWSETUPHOOK_WIZARDDONE = 1,
    NEWSETUPHOOK_UNINSTALLSTART = 2,
    NEWSETUPHOOK_UNINSTALLDONE = 3,
    NEWSETUPHOOK_BEFOREPAGE = 4,
    NEWSETUPHOOK_AFTERPAGE = 5,
    NEWSETUPHOOK_COPYSTART = 6,
    NEWSETUPHOOK_COPYDONE = 7,
    NEWSETUPHOOK_REMOVESTART = 8,
    NEWSETUPHOOK_REMOVEDONE = 9
};

typedef int(SETUPHOOK_CALL* SETUPHOOK_PROC)(int event, const char* text);
typedef int(SETUPHOOK_CALL* NEWSETUPHOOK_PROC)(int event, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                                               intptr_t a6);

#ifdef SETUPHOOK_LIBRARY
SETUPHOOK_EXPORT int SETUPHOOK_CALL SetupHook(int event, const char* text);
SETUPHOOK_EXPORT int SETUPHOOK_CALL NewSetupHook(int event, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                                                 intptr_t a6);
#endif

#ifdef __cplusplus
}
#endif

#endif /* SETUPHOOK_H */
