// winprint: the line-printer movement (see winprint.h).
#include "winprint.h"

#include <cstring>

namespace {

const char BACKSPACE = '\b';
const char TAB = '\t';
const char LINEFEED = '\n';
const char CARRIAGERETURN = '\r';
const char FORMFEED = '\f';
const int TABCELLS = 8;
const int ANSICHARSET = 0;          // ANSI_CHARSET: code page 1252
const int EASTEUROPECHARSET = 238;  // EASTEUROPE_CHARSET: code page 1250
const int HUNGARIAN = 14;

} // namespace

// Times 10/254 means divided by 25.4 mm per inch. Multiplying first keeps precision: 20 mm at 300
// dpi gives 60000/254 = 236.
int MillimetresToDots(int millimetres, int dotsPerInch) { return millimetres * dotsPerInch * 10 / 254; }

int PrintCharSet(int language) { return language == HUNGARIAN ? EASTEUROPECHARSET : ANSICHARSET; }

// 72 points per inch: 12 points at 600 dpi gives 100 dots.
int PointsToDots(int points, int dotsPerInch) { return points * dotsPerInch / 72; }

int NextTabStop(int x, int left, int cellWidth)
{
    if (cellWidth <= 0)
        return x;
    // Example with left 100, cell 10 and x 135: 35/10 = 3, 3/8 = 0, plus 1 gives 100 + 80 = 180.
    // From 180 itself it gives 260, so a tab always moves right.
    return left + cellWidth * TABCELLS * ((x - left) / cellWidth / TABCELLS + 1);
}

LINEPRINTER::LINEPRINTER()
    : Left(0), Top(0), Right(0), Bottom(0), CellWidth(0), CellHeight(0), X(0), Y(0),
      LineFeedMode(0)
{
}

LINEPRINTER::~LINEPRINTER() = default;

void LINEPRINTER::PrintText(const char* text, int length)
{
    if (text == nullptr)
        return;
    if (length < 0)
        length = (int)strlen(text);
    int pos = 0;
    while (pos < length) {
        int start = pos;
        // The unsigned cast makes bytes from 0x80 up printable, not control characters.
        while (pos < length && static_cast<unsigned char>(text[pos]) >= ' ')
            ++pos;
        if (pos > start)
            DrawRun(text + start, pos - start);
        // Exactly one control character is consumed per pass, then the next run starts.
        if (pos < length)
            ApplyControl(text[pos++]);
        // Margins that leave no room would otherwise start a page per run.
        if (Y >= Bottom && Bottom > Top)
            NewPage();
    }
}

void LINEPRINTER::ApplyControl(char c)
{
    switch (c) {
    case BACKSPACE:
        // Back one cell, never left of the margin.
        if (X - CellWidth >= Left)
            X -= CellWidth;
        break;
    case TAB:
        X = NextTabStop(X, Left, CellWidth);
        break;
    case LINEFEED:
        Y += CellHeight;
        // With LineFeedMode nonzero only Y advances, so a carriage return is needed to get back to
        // Left.
        if (LineFeedMode == 0)
            X = Left;
        break;
    case CARRIAGERETURN:
        X = Left;
        break;
    case FORMFEED:
        NewPage();
        break;
    default:
        break;
    }
}
