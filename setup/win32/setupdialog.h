// setupdialog: SETUPDIALOG, the wizard frame of the installer, the uninstaller
// and the order form. A white header band (title, subtitle, icon), two etched
// lines, a page area and the buttons Back, Next and Cancel, from template
// 10702 of the language library.
//
// A job describes its pages in a step table and hands it to RunSteps. For each
// step the frame creates the page dialog inside the page area and calls the
// step's page function, which binds the page's controls, calls the frame's Run
// and returns the result; the frame then destroys the page and moves on:
//   10780 back, 10781 next, 0 cancel (finish on the last step),
//   -1 skip this page in the direction of travel, anything else: show it again.
#pragma once

#include "datadialogs.h"
#include "setuphook.h"

// Sent to the frame (also by worker threads): wParam is the id of a frame
// control that receives the keyboard focus.
#define UM_FOCUSITEM (WM_USER + 9)

// Controls of template 10702.
enum {
    IDC_SETUP_BACK = 10780,
    IDC_SETUP_NEXT = 10781,
    IDC_SETUP_CANCEL = IDCANCEL,   // the finish button on the last step
    IDC_SETUP_TITLE = 10782,
    IDC_SETUP_SUBTITLE = 10783,
    IDC_SETUP_PAGEAREA = 10791,
    IDC_SETUP_HEADER = 10792,
    IDC_SETUP_ICON = 10793,
    IDC_SETUP_FULLPAGE = 901
};

// Page results. PAGE_END ends the wizard at once, as cancelled but without
// the cancel question: the job goes on elsewhere (an elevated run).
enum { PAGE_CANCEL = 0, PAGE_SKIP = -1, PAGE_END = -2, PAGE_BACK = IDC_SETUP_BACK, PAGE_NEXT = IDC_SETUP_NEXT };

class SETUPDIALOG;

// Prepares the page, calls frame->Run() and returns a page result.
typedef int (*SETUPPAGEPROC)(SETUPDIALOG* frame, DATADIALOG* page);

// One row of a step table; the table ends with a row whose idstep is 0.
struct SETUPSTEP {
    int idstep;          // non-zero; told to the step callback
    int title;           // string ids of the header texts (language library)
    int subtitle;
    int dialog;          // page template id
    HINSTANCE module;    // module of the template; null: the language library
    SETUPPAGEPROC page;
    int user;            // passed to the step callback only
};

// An etched line: a shadow line over a highlight line, 2 pixels high.
class SEPARATOR : public WINDOW {
public:
    bool Created = false;   // from then on only WM_PAINT is handled
    LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class SETUPDIALOG : public MODALDATADIALOG {
public:
    HFONT TitleFont;          // made for the first page, owned
    HFONT SubtitleFont;       // made for the first page when SubtitleSize is set, owned
    DATADIALOG* pSubDlg;      // the current page, owned; null between steps
    int SubtitleSize;         // points; -1 keeps the template's font
    STRING CancelQuestion;
    NEWSETUPHOOK_PROC StepCallback;   // events 4 and 5 around every page; may be null
    // Set by a page that must not be shown again (the removal: its worker
    // would run a second time), until the page is destroyed. There the close
    // box is the Cancel button (Finish on the last step). Other pages keep the
    // close box's meaning: the same step again.
    bool CloseIsCancel = false;
    SEPARATOR Separators[2];          // ids 100 (under the header) and 101 (over the buttons)

    // The hidden frame without a parent; title becomes its window title.
    SETUPDIALOG(const char* title, const char* cancelQuestion, int subtitleSize);
    ~SETUPDIALOG() override;

    // Enter (IDOK) acts as Next; UM_FOCUSITEM moves the focus.
    INT_PTR DialogHandler(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Runs the current page: loads its items, shows the frame, focuses the
    // page's first control, loops until a button ends it, saves the items.
    int Run() override;

    // Sets the header texts and creates the page in the page area; the page
    // (also in pSubDlg), or null when its template could not be made.
    DATADIALOG* CreatePage(int templateId, HINSTANCE module, const char* title, const char* subtitle);
    void DestroyPage();

    // Runs the table from its first row. 1 when the page of lastStep ended
    // with 0 (finished), 0 when the user confirmed cancelling.
    int RunSteps(const SETUPSTEP* steps, int lastStep);

    HWND Item(int id) const { return GetDlgItem(hWnd, id); }

private:
    void PlaceSeparators();
    void SetButtons(bool first, bool last);
    void FocusFirstPageControl();
    // Asks the cancel question; true when the user wants to stay.
    bool KeepGoing();
};
