// winprint: plain text on a printer the way a line printer prints it: one
// fixed-pitch font, margins in millimetres, and the control characters
// backspace, tab, line feed, carriage return and form feed moving the current
// position, with a new page whenever the position reaches the bottom margin.
//
// LINEPRINTER is that movement over any page in device units (portable, tested
// natively); WINPRINT puts it on a Windows printer (Win32 only).
#pragma once

// m millimetres in device units at dotsPerInch (truncated).
int MillimetresToDots(int millimetres, int dotsPerInch);
// A font size in points as a cell height in device units at dotsPerInch.
int PointsToDots(int points, int dotsPerInch);
// The next tab stop right of x: stops every 8 cells from the left margin. A
// cell width of 0 (no font measured yet) leaves x where it is.
int NextTabStop(int x, int left, int cellWidth);

// The character set of the printer font for a language number (7 German,
// 9 English, 12 French, 14 Hungarian): the texts are in the language's code
// page, so Hungarian needs the Central European set (EASTEUROPE_CHARSET, 238)
// for its o and u with double acute; the others print with ANSI_CHARSET (0).
int PrintCharSet(int language);

class LINEPRINTER {
public:
    LINEPRINTER();
    virtual ~LINEPRINTER();
    LINEPRINTER(const LINEPRINTER&) = delete;
    LINEPRINTER& operator=(const LINEPRINTER&) = delete;

    // Prints text (length -1: up to its zero) from the current position.
    // Runs of characters from the blank upwards are drawn; backspace, tab, line
    // feed, carriage return and form feed move; other control characters are
    // dropped. Text beyond the right limit is not wrapped.
    void PrintText(const char* text, int length);

    // Starts a new page; the position becomes (Left, Top).
    virtual void NewPage() = 0;

    int Left;          // left margin position
    int Top;           // top margin position (baseline of the first line)
    int Right;         // page width minus the right margin; not used for output
    int Bottom;        // page height minus the bottom margin
    int CellWidth;     // of "X" in the current font
    int CellHeight;
    int X, Y;          // current position
    int LineFeedMode;  // 0: a line feed also returns to the left margin

protected:
    // Draws length characters at (X, Y) and sets X and Y to where they end.
    virtual void DrawRun(const char* run, int length) = 0;

private:
    void ApplyControl(char c);
};

#ifdef _WIN32
#include <windows.h>

// One print job on a Windows printer. Call in this order: PrintDialog, SetFont
// and SetMargins, StartDoc, NewPage, Print (any number), EndDoc. One object,
// one job.
class WINPRINT : public LINEPRINTER {
public:
    WINPRINT();
    ~WINPRINT() override;   // releases the font, and a job never ended

    // The print dialog (none with useDefaultPrinter: the default printer).
    // firstPage/lastPage: a page range in and out, or null; currentPage: the
    // page for a "selection" choice, or -1; copies: in and out, or null. True
    // when a printer was chosen.
    bool PrintDialog(HWND owner, int* firstPage, int* lastPage, int currentPage, int* copies,
                     bool useDefaultPrinter);
    void SetMargins(int left, int top, int right, int bottom);   // millimetres
    // charSet: the font's character set (PrintCharSet); ANSI_CHARSET unless given.
    void SetFont(const char* faceName, int points, bool bold, bool italic, int charSet = ANSI_CHARSET);
    // False when the system refused to start the job (printer offline,
    // spooler gone).
    bool StartDoc(const char* documentName, int lineFeedMode);
    void NewPage() override;
    void Print(const char* text, int length = -1);
    // False when any step of the job failed: starting it, a page, or ending
    // it. Then the printout is not there and the caller must say so.
    bool EndDoc();

    HFONT hFont;       // null until SetFont
    HDC hDC;           // null while no job is open
    int PagePending;   // a DC was obtained and no page started yet
    bool JobFailed;    // a StartDoc, StartPage, EndPage or EndDoc of this job failed

protected:
    void DrawRun(const char* run, int length) override;

private:
    void Check(int result, const char* call);   // a GDI job call's result; <= 0 fails the job
};
#endif
