// The line printer's movement over a page, recorded instead of drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winprint.h"

namespace {

// One DrawRun call: the page number, the pen position before the run and the run's text.
struct DRAWN {
    int page, x, y;
    std::string text;
    bool operator==(const DRAWN& o) const
    {
        return page == o.page && x == o.x && y == o.y && text == o.text;
    }
};

// Lets gtest print DRAWN values in failure messages.
std::ostream& operator<<(std::ostream& out, const DRAWN& d)
{
    return out << "{page " << d.page << " (" << d.x << "," << d.y << ") \"" << d.text << "\"}";
}

// A page of cells 10 wide and 20 high; margins at 100 (left) and 200 (top),
// bottom limit 300, so lines at y 200 and 220 fit and 300 starts a new page.
class RECORDER : public LINEPRINTER {
public:
    // Sets the margins and then calls NewPage, so Pages starts at 1 and the pen starts at (Left,
    // Top).
    RECORDER(int lineFeedMode = 0)
    {
        Left = 100;
        Top = 200;
        Right = 1000;
        Bottom = 300;
        LineFeedMode = lineFeedMode;
        NewPage();
    }
    // The tests show PrintText calling this for a form feed and when a line feed reaches Bottom;
    // it counts the page and puts the pen back at the margins.
    void NewPage() override
    {
        ++Pages;
        CellWidth = 10;
        CellHeight = 20;
        X = Left;
        Y = Top;
    }
    std::vector<DRAWN> Drawn;
    int Pages = 0;

protected:
    // Advances X by one cell per character, as drawing would move the pen; the positions of tabs
    // and backspaces depend on this.
    void DrawRun(const char* run, int length) override
    {
        Drawn.push_back({Pages, X, Y, std::string(run, (size_t)length)});
        X += CellWidth * length;
    }
};

} // namespace

TEST(LinePrinterUnits, MillimetresPointsAndTabStops)
{
    // 25 × 300 / 25.4 = 295.3, so 295; 15 mm gives 177.2, so 177.
    EXPECT_EQ(295, MillimetresToDots(25, 300));   // 25 mm at 300 dpi
    EXPECT_EQ(177, MillimetresToDots(15, 300));
    EXPECT_EQ(98, MillimetresToDots(25, 100));    // truncated, not rounded
    // 12 × 300 / 72 = 50.
    EXPECT_EQ(50, PointsToDots(12, 300));
    // Stops lie 8 cells apart from the margin: 100 + 80 = 180, then 260; a pen already on a stop
    // moves on to the next one.
    EXPECT_EQ(180, NextTabStop(100, 100, 10));    // at the margin: one full stop
    EXPECT_EQ(180, NextTabStop(179, 100, 10));
    EXPECT_EQ(260, NextTabStop(180, 100, 10));
    EXPECT_EQ(123, NextTabStop(123, 100, 0));     // no font measured: stays
}

TEST(LinePrinterUnits, FontCharacterSetFollowsTheLanguage)
{
    EXPECT_EQ(238, PrintCharSet(14));   // Hungarian texts are code page 1250
    for (int language : {7, 9, 12, 0})
        EXPECT_EQ(0, PrintCharSet(language)) << language;
}

// With mode 0 a line feed also returns to the margin, while mode 1 only moves down, keeping x at
// 120. A carriage return goes back to the margin on the same line. A backspace moves back one cell
// but never past the margin. A form feed starts a new page. Other control bytes are dropped
// without moving the pen, and bytes of 0x80 and above are printed as text.
TEST(LinePrinter, ControlCharacters)
{
    struct Case {
        const char* name;
        const char* text;
        int lineFeedMode;
        std::vector<DRAWN> drawn;
    } cases[] = {
        {"tab", "a\tb", 0, {{1, 100, 200, "a"}, {1, 180, 200, "b"}}},
        {"tab past one stop", "123456789\tb", 0, {{1, 100, 200, "123456789"}, {1, 260, 200, "b"}}},
        {"line feed mode 0", "ab\ncd", 0, {{1, 100, 200, "ab"}, {1, 100, 220, "cd"}}},
        {"line feed only down", "ab\ncd", 1, {{1, 100, 200, "ab"}, {1, 120, 220, "cd"}}},
        {"carriage return", "abc\rX", 1, {{1, 100, 200, "abc"}, {1, 100, 200, "X"}}},
        {"backspace", "ab\bX", 0, {{1, 100, 200, "ab"}, {1, 110, 200, "X"}}},
        {"backspace at margin", "\b\bX", 0, {{1, 100, 200, "X"}}},
        {"backspace to margin", "a\bX", 0, {{1, 100, 200, "a"}, {1, 100, 200, "X"}}},
        {"form feed", "one\ftwo", 0, {{1, 100, 200, "one"}, {2, 100, 200, "two"}}},
        {"others dropped", "a\x01\x1b" "b", 0, {{1, 100, 200, "a"}, {1, 110, 200, "b"}}},
        {"high bytes are text", "\xe4\xf6", 0, {{1, 100, 200, "\xe4\xf6"}}},
    };
    for (const Case& c : cases) {
        RECORDER printer(c.lineFeedMode);
        printer.PrintText(c.text, -1);
        EXPECT_EQ(c.drawn, printer.Drawn) << c.name;
    }
}

TEST(LinePrinter, PageBreakAtTheBottomLimit)
{
    RECORDER printer;
    // Lines at 200, 220, ..., 280; the fifth line feed reaches 300.
    printer.PrintText("1\n2\n3\n4\n5\n6", -1);
    // The fifth line feed reaches 300, which is not below Bottom, so "6" goes to page 2.
    ASSERT_EQ(6u, printer.Drawn.size());
    EXPECT_EQ((DRAWN{1, 100, 280, "5"}), printer.Drawn[4]);
    EXPECT_EQ((DRAWN{2, 100, 200, "6"}), printer.Drawn[5]);
}

TEST(LinePrinter, TextEndingAtTheBottomLimitStartsAnotherPage)
{
    RECORDER printer;
    // The final line feed reaches 300 and opens page 2 even with nothing left to print.
    printer.PrintText("1\n2\n3\n4\n5\n", -1);
    EXPECT_EQ(2, printer.Pages);
    EXPECT_EQ(200, printer.Y);
}

TEST(LinePrinter, LengthLimitsTheTextAndNullIsNothing)
{
    RECORDER printer;
    // A length of 5 cuts the text to "abc\nd".
    printer.PrintText("abc\ndef", 5);
    EXPECT_EQ((std::vector<DRAWN>{{1, 100, 200, "abc"}, {1, 100, 220, "d"}}), printer.Drawn);
    printer.PrintText(nullptr, -1);
    EXPECT_EQ(2u, printer.Drawn.size());

    // Calls continue where the last one stopped.
    printer.PrintText("\tz", -1);
    EXPECT_EQ((DRAWN{1, 180, 220, "z"}), printer.Drawn.back());
}

TEST(LinePrinter, MarginsLeavingNoRoomStillEnd)
{
    RECORDER printer;
    // Every line feed now reaches Bottom; the page count stays 1 and all three runs are still
    // drawn.
    printer.Bottom = printer.Top;   // margins swallow the page
    printer.PrintText("a\nb\nc", -1);
    EXPECT_EQ(1, printer.Pages);
    EXPECT_EQ(3u, printer.Drawn.size());
}
