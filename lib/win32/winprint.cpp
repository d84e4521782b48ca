// winprint: the line printer on a Windows printer device context.
#include "winprint.h"

#include <commdlg.h>

#include <cstring>

#include "torvo.h"

namespace {

const int FACENAMEMAX = LF_FACESIZE - 1;   // 31 characters

} // namespace

WINPRINT::WINPRINT() : hFont(nullptr), hDC(nullptr), PagePending(0), JobFailed(false) {}

WINPRINT::~WINPRINT()
{
    // A job left open (the caller returned early) would hold the printer.
    if (hDC != nullptr) {
        // AbortDoc cancels the unfinished job before its device context is deleted.
        AbortDoc(hDC);
        DeleteDC(hDC);
        hDC = nullptr;
    }
    if (hFont != nullptr)
        DeleteObject(hFont);
    hFont = nullptr;
}

bool WINPRINT::PrintDialog(HWND owner, int* firstPage, int* lastPage, int currentPage, int* copies,
                           bool useDefaultPrinter)
{
    // One job at a time: the device context of the previous job must have been released by EndDoc.
    // The page geometry and line-feed mode start from zero for the new job.
    VERIFY(!this->hDC);
    VERIFY(!this->hFont);
    Left = Top = Right = Bottom = 0;
    X = Y = 0;
    LineFeedMode = 0;

    PRINTDLGA pd;
    memset(&pd, 0, sizeof pd);
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
    pd.Flags = PD_RETURNDC | (useDefaultPrinter ? PD_RETURNDEFAULT : 0);
    const bool range = firstPage != nullptr && lastPage != nullptr;
    if (range) {
        pd.nMinPage = pd.nFromPage = (WORD)*firstPage;
        pd.nMaxPage = pd.nToPage = (WORD)*lastPage;
    }
    if (copies != nullptr)
        pd.nCopies = (WORD)*copies;

    BOOL chosen = PrintDlgA(&pd);
    // The device context is all we keep.
    if (pd.hDevMode != nullptr)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames != nullptr)
        GlobalFree(pd.hDevNames);
    if (!chosen || pd.hDC == nullptr) {
        LogLine("WINPRINT::PrintDialog no printer (%d, error %lx)\n", (int)chosen,
                (unsigned long)CommDlgExtendedError());
        return false;
    }
    hDC = pd.hDC;
    // PagePending 1 means no page has been started yet, so the first NewPage skips EndPage, and
    // EndDoc on a job that never called NewPage ends no page.
    PagePending = 1;

    if (range) {
        // When the user picked Selection, the range collapses to the current page: currentPage 4
        // returns 4 as both first and last page.
        if (pd.Flags & PD_SELECTION) {
            VERIFY(currentPage != -1);
            *firstPage = *lastPage = currentPage;
        } else {
            *firstPage = pd.nFromPage;
            *lastPage = pd.nToPage;
        }
    }
    if (copies != nullptr)
        *copies = pd.nCopies;
    return true;
}

void WINPRINT::SetMargins(int left, int top, int right, int bottom)
{
    if (!VERIFY(this->hDC) || hDC == nullptr)
        return;
    int dpiX = GetDeviceCaps(hDC, LOGPIXELSX);
    int dpiY = GetDeviceCaps(hDC, LOGPIXELSY);
    // Each axis uses its own resolution. Right and Bottom are positions, not widths: a 4800-dot
    // printable width with a 240-dot right margin gives Right = 4560.
    Left = MillimetresToDots(left, dpiX);
    Top = MillimetresToDots(top, dpiY);
    Right = GetDeviceCaps(hDC, HORZRES) - MillimetresToDots(right, dpiX);
    Bottom = GetDeviceCaps(hDC, VERTRES) - MillimetresToDots(bottom, dpiY);
}

void WINPRINT::SetFont(const char* faceName, int points, bool bold, bool italic, int charSet)
{
    if (!VERIFY(this->hDC) || hDC == nullptr)
        return;
    LOGFONTA font;
    memset(&font, 0, sizeof font);
    font.lfHeight = PointsToDots(points, GetDeviceCaps(hDC, LOGPIXELSY));
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfItalic = italic ? TRUE : FALSE;
    font.lfCharSet = static_cast<BYTE>(charSet);
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    if (faceName != nullptr) {
        // strncpy leaves no terminator when the name has 31 or more characters, hence the explicit
        // one; longer names are cut to 31.
        strncpy(font.lfFaceName, faceName, FACENAMEMAX);
        font.lfFaceName[FACENAMEMAX] = '\0';
    }

    if (hFont != nullptr)
        DeleteObject(hFont);
    hFont = CreateFontIndirectA(&font);
    VERIFY(this->hFont);
    if (hFont != nullptr)
        SelectObject(hDC, hFont);
}

bool WINPRINT::StartDoc(const char* documentName, int lineFeedMode)
{
    // JobFailed is cleared only here; once Check sets it, it stays set until EndDoc reports the
    // job.
    JobFailed = false;
    if (!VERIFY(this->hDC) || hDC == nullptr) {
        JobFailed = true;
        return false;
    }
    DOCINFOA doc;
    memset(&doc, 0, sizeof doc);
    doc.cbSize = sizeof doc;
    doc.lpszDocName = documentName;
    int job = ::StartDocA(hDC, &doc);
    LineFeedMode = lineFeedMode;
    LogLine("WINPRINT::StartDoc %s returned %d\n", documentName ? documentName : "<NULL>", job);
    if (job <= 0) {
        LogLine("WINPRINT::StartDoc refused, error %lu\n", (unsigned long)GetLastError());
        JobFailed = true;
    }
    return !JobFailed;
}

void WINPRINT::NewPage()
{
    if (!VERIFY(this->hDC) || hDC == nullptr)
        return;
    // PagePending 0 means a page is open and must be ended before the next one starts.
    if (!PagePending)
        Check(EndPage(hDC), "EndPage");
    Check(StartPage(hDC), "StartPage");
    // A new page resets the device context.
    SetMapMode(hDC, MM_TEXT);
    SetTextColor(hDC, RGB(0, 0, 0));
    SetBkMode(hDC, TRANSPARENT);
    // TA_UPDATECP makes TextOutA ignore its coordinates and draw at the current position, then
    // advance it; DrawRun depends on this.
    SetTextAlign(hDC, TA_BASELINE | TA_UPDATECP);
    if (hFont != nullptr) {
        HGDIOBJ previous = SelectObject(hDC, hFont);
        if (previous != nullptr && previous != hFont)
            DeleteObject(previous);   // stock objects ignore this
    }
    SIZE cell = {0, 0};
    // The cell is measured after the font is reselected, so it matches the font on this page; the
    // extent of one "X" stands for a character cell of the fixed-pitch font.
    GetTextExtentPoint32A(hDC, "X", 1, &cell);
    CellWidth = cell.cx;
    CellHeight = cell.cy;
    // Each page starts writing at the top-left margin.
    X = Left;
    Y = Top;
    PagePending = 0;
}

void WINPRINT::Print(const char* text, int length)
{
    if (!VERIFY(this->hDC) || hDC == nullptr)
        return;
    PrintText(text, length);
}

void WINPRINT::DrawRun(const char* run, int length)
{
    // The current position carries X and Y into TextOutA, and reading it back afterwards moves X
    // past the run: three 50-dot characters drawn from X = 100 leave X = 250.
    MoveToEx(hDC, X, Y, nullptr);
    TextOutA(hDC, 0, 0, run, length);
    POINT end = {X, Y};
    GetCurrentPositionEx(hDC, &end);
    X = end.x;
    Y = end.y;
}

bool WINPRINT::EndDoc()
{
    if (!VERIFY(this->hDC) || hDC == nullptr)
        return false;
    // A job whose page was never started has no page to end.
    if (!PagePending)
        Check(EndPage(hDC), "EndPage");
    // EndDoc is called even after earlier failures, and the device context is then freed so a new
    // PrintDialog can start; the font stays until the next SetFont or the destructor.
    Check(::EndDoc(hDC), "EndDoc");
    DeleteDC(hDC);
    hDC = nullptr;
    PagePending = 0;
    LogLine("WINPRINT::EndDoc %s\n", JobFailed ? "the job failed" : "done");
    return !JobFailed;
}

void WINPRINT::Check(int result, const char* call)
{
    // GDI page and document calls report success with a positive value. Only the first failure of
    // a job is logged, so a broken printer does not add one log line per page.
    if (result > 0)
        return;
    if (!JobFailed)
        LogLine("WINPRINT::%s failed (%d, error %lu)\n", call, result, (unsigned long)GetLastError());
    JobFailed = true;
}
