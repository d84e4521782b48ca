// Printing for real: a job on the default printer, a CUPS queue that prints to
// PDF (scripts/services start), read back with pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testpaths.h"
#include "win32/printcheck.h"
#include "winprint.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// A word on a printed page, its place in points from the page's top left.
struct PRINTEDWORD {
    double x, y, right;
    std::string text;
};

// The PDF's pages: lines of text (pdftotext -layout) and words (pdftotext -bbox).
struct PRINTED {
    int pages = 0;
    std::string info;
    std::vector<std::vector<std::string>> text;
    std::vector<std::vector<PRINTEDWORD>> words;
};

double Attribute(const std::string& tag, const char* name)
{
    size_t at = tag.find(std::string(name) + "=\"");
    return at == std::string::npos ? -1 : atof(tag.c_str() + at + strlen(name) + 2);
}

std::vector<std::vector<PRINTEDWORD>> ParseWords(const std::string& html)
{
    std::vector<std::vector<PRINTEDWORD>> pages;
    for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        if (html.compare(at, 5, "<page") == 0) {
            pages.emplace_back();
        } else if (html.compare(at, 5, "<word") == 0 && !pages.empty()) {
            size_t close = html.find('>', at);
            size_t end = html.find("</word>", close);
            if (close == std::string::npos || end == std::string::npos)
                break;
            std::string tag = html.substr(at, close - at);
            pages.back().push_back({Attribute(tag, "xMin"), Attribute(tag, "yMax"),
                                    Attribute(tag, "xMax"), html.substr(close + 1, end - close - 1)});
        }
    }
    return pages;
}

const double POINTSPERMM = 72.0 / 25.4;

// A job of its own name, so that the check finds exactly this PDF: Wine's
// process ids repeat from one prefix to the next, so the time is in it too
// (the final letter keeps one name from being the start of another).
std::string JobName(const char* what)
{
    return std::string("TorvoTest") + what + std::to_string(GetCurrentProcessId()) + "T" +
           std::to_string(GetTickCount()) + "Z";
}

// Reads back the job that PRINTCHECK was started for.
PRINTED ReadBack(PRINTCHECK& check)
{
    PRINTED printed;
    PRINTCHECK::RESULT result = check.Finish();
    printed.info = result.info;
    for (const std::string& line : Split(printed.info, '\n'))
        if (line.rfind("Pages:", 0) == 0)
            printed.pages = atoi(line.c_str() + 6);
    std::vector<std::string> pages = Split(result.text, '\f');
    for (const std::string& page : pages) {
        if (page.find_first_not_of("\n") == std::string::npos)
            continue;   // what follows the last form feed
        std::vector<std::string> lines;
        for (const std::string& l : Split(page, '\n'))
            if (l.find_first_not_of(' ') != std::string::npos)
                lines.push_back(l);
        printed.text.push_back(lines);
    }
    printed.words = ParseWords(result.words);
    return printed;
}

// The order form's and the licence page's way of printing.
class RealPrintTest : public ::testing::Test {
protected:
    void Start(const std::string& job, int lineFeedMode)
    {
        ASSERT_TRUE(check.Start(job)) << "cannot start tests/fixtures/print/pdfcheck";
        ASSERT_TRUE(printer.PrintDialog(nullptr, nullptr, nullptr, -1, nullptr, true))
            << "no default printer: run scripts/services start";
        printer.SetFont("Courier New", 12, false, false);
        printer.SetMargins(25, 25, 15, 20);
        printer.StartDoc(job.c_str(), lineFeedMode);
        printer.NewPage();
    }
    WINPRINT printer;
    PRINTCHECK check;
};

// The first word with this text; fails the test when it is missing.
PRINTEDWORD Find(const std::vector<PRINTEDWORD>& words, const std::string& text)
{
    for (const PRINTEDWORD& w : words)
        if (w.text == text)
            return w;
    ADD_FAILURE() << "no word " << text << " on the page";
    return {-1000, -1000, -1000, text};
}

// Columns of a fixed-pitch font, counted from the left margin in cells of width
// cell points.
int Column(const PRINTEDWORD& word, double cell) { return (int)((word.x - 25 * POINTSPERMM) / cell + 0.5); }

double CellWidth(const PRINTEDWORD& word) { return (word.right - word.x) / (double)word.text.size(); }

} // namespace

TEST_F(RealPrintTest, TabsFormFeedAndAutomaticPageBreaks)
{
    std::string job = JobName("Pages");
    ASSERT_NO_FATAL_FAILURE(Start(job, 0));
    std::string text = "Header\ta\tb\n123456789\tc\n";
    const int numbered = 80;
    for (int i = 1; i <= numbered; ++i)
        text += "Line " + std::to_string(i) + "\n";
    text += "\fAfter form feed\tx\n";
    printer.Print(text.c_str());
    // Lines that fit between the top margin and the bottom limit.
    int perPage = (printer.Bottom - printer.Top + printer.CellHeight - 1) / printer.CellHeight;
    printer.EndDoc();
    ASSERT_GT(perPage, 10);
    ASSERT_LT(perPage, numbered);

    PRINTED printed = ReadBack(check);
    ASSERT_EQ(3, printed.pages) << printed.info;
    EXPECT_NE(std::string::npos, printed.info.find("A4")) << printed.info;
    ASSERT_EQ(3u, printed.text.size());

    const std::vector<std::string>& first = printed.text[0];
    ASSERT_EQ((size_t)perPage, first.size());
    // Two lines above the numbered ones, so page one ends with line perPage - 2.
    EXPECT_NE(std::string::npos, first.back().find("Line " + std::to_string(perPage - 2)));
    const std::vector<std::string>& second = printed.text[1];
    ASSERT_EQ((size_t)(numbered - (perPage - 2)), second.size());
    EXPECT_NE(std::string::npos, second.front().find("Line " + std::to_string(perPage - 1)));
    EXPECT_NE(std::string::npos, second.back().find("Line " + std::to_string(numbered)));
    ASSERT_EQ(1u, printed.text[2].size());

    // Margins in millimetres and tab stops every eight cells from the left margin.
    ASSERT_EQ(3u, printed.words.size());
    const std::vector<PRINTEDWORD>& words = printed.words[0];
    PRINTEDWORD header = Find(words, "Header");
    double cell = CellWidth(Find(words, "123456789"));
    EXPECT_NEAR(25 * POINTSPERMM, header.x, 1.0);
    EXPECT_NEAR(25 * POINTSPERMM, header.y, 3.0);   // the first baseline, near the top margin
    EXPECT_EQ(8, Column(Find(words, "a"), cell));
    EXPECT_EQ(16, Column(Find(words, "b"), cell));
    EXPECT_EQ(16, Column(Find(words, "c"), cell));
    EXPECT_EQ(0, Column(Find(printed.words[1], "Line"), cell));
    PRINTEDWORD after = Find(printed.words[2], "After");
    EXPECT_NEAR(header.y, after.y, 0.5);   // the form feed's page starts at the top margin
    EXPECT_EQ(16, Column(Find(printed.words[2], "x"), cell));
    // Nothing below the bottom margin of 20 mm.
    for (const std::vector<PRINTEDWORD>& page : printed.words)
        for (const PRINTEDWORD& w : page)
            EXPECT_LT(w.y, 842 - 20 * POINTSPERMM + 1) << w.text;
}

TEST_F(RealPrintTest, LineFeedOnlyMovesDownInModeOne)
{
    std::string job = JobName("Feed");
    ASSERT_NO_FATAL_FAILURE(Start(job, 1));
    printer.Print("ab\ncd\r\nef");
    printer.EndDoc();

    PRINTED printed = ReadBack(check);
    ASSERT_EQ(1, printed.pages) << printed.info;
    ASSERT_EQ(1u, printed.words.size());
    const std::vector<PRINTEDWORD>& words = printed.words[0];
    ASSERT_EQ(3u, words.size());
    double cell = CellWidth(Find(words, "ab"));
    EXPECT_EQ(0, Column(Find(words, "ab"), cell));
    EXPECT_EQ(2, Column(Find(words, "cd"), cell));   // below the end of ab
    EXPECT_EQ(0, Column(Find(words, "ef"), cell));   // after the carriage return
    EXPECT_GT(Find(words, "cd").y, Find(words, "ab").y);
    EXPECT_GT(Find(words, "ef").y, Find(words, "cd").y);
}
