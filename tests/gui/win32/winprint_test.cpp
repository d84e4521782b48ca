// The print dialog, answered as a user would, and the printer's units. Needs
// a default printer (scripts/services start sets one up).
#include <gtest/gtest.h>

#include <windows.h>

#include "dialogdriving.h"
#include "uidriver.h"
#include "winprint.h"

using dialogdriving::DRIVER;
using dialogdriving::OwnDialog;

namespace {

// Tests that answer WINPRINT's print dialog as a user would and check what it leaves behind: the
// printer DC, the page range, the copies, and the margins and font converted to printer units. A
// DRIVER waits for the dialog titled "Print" and clicks one button. PressInPrintDialog fails if
// the dialog never appears or the click fails.
bool PressInPrintDialog(int button)
{
    HWND dialog = uidriver::WaitForWindow(OwnDialog("Print"));
    return dialog != nullptr && uidriver::Click(uidriver::Control(dialog, button));
}

} // namespace

TEST(PrintDialog, OkGivesTheChosenPrinterAndTheRange)
{
    WINPRINT printer;
    int first = 1, last = 3, copies = 2;
    // The user is set up before PrintDialog is called, because the dialog returns only once a
    // button is pressed.
    DRIVER user([] { return PressInPrintDialog(IDOK); });
    bool chosen = printer.PrintDialog(nullptr, &first, &last, -1, &copies, false);
    // Finish is checked first, so a dialog that was never answered is reported before the printer
    // result.
    ASSERT_TRUE(user.Finish()) << user.Error();
    ASSERT_TRUE(chosen) << "no default printer: run scripts/services start";
    EXPECT_NE(nullptr, printer.hDC);
    EXPECT_EQ(1, printer.PagePending);
    EXPECT_EQ(1, first);
    EXPECT_EQ(3, last);
    EXPECT_GE(copies, 1);
    // The DC is freed and the member cleared here, so the object does not release it a second
    // time.
    DeleteDC(printer.hDC);
    printer.hDC = nullptr;
}

TEST(PrintDialog, CancelGivesFalse)
{
    WINPRINT printer;
    DRIVER user([] { return PressInPrintDialog(IDCANCEL); });
    EXPECT_FALSE(printer.PrintDialog(nullptr, nullptr, nullptr, -1, nullptr, false));
    ASSERT_TRUE(user.Finish()) << user.Error();
    EXPECT_EQ(nullptr, printer.hDC);
}

TEST(PrintDialog, DefaultPrinterShowsNoDialog)
{
    WINPRINT printer;
    ASSERT_TRUE(printer.PrintDialog(nullptr, nullptr, nullptr, -1, nullptr, true))
        << "no default printer: run scripts/services start";
    EXPECT_TRUE(uidriver::TopWindows(OwnDialog("Print")).empty());

    // Margins and font in the printer's own units.
    int dpiX = GetDeviceCaps(printer.hDC, LOGPIXELSX);
    int dpiY = GetDeviceCaps(printer.hDC, LOGPIXELSY);
    printer.SetMargins(25, 25, 15, 20);
    // Margins are millimetres turned into device pixels: 25 mm at 600 dpi gives 25*600*10/254 =
    // 590.
    EXPECT_EQ(25 * dpiX * 10 / 254, printer.Left);
    EXPECT_EQ(25 * dpiY * 10 / 254, printer.Top);
    // Right and Bottom are measured inward from the printable width and height.
    EXPECT_EQ(GetDeviceCaps(printer.hDC, HORZRES) - 15 * dpiX * 10 / 254, printer.Right);
    EXPECT_EQ(GetDeviceCaps(printer.hDC, VERTRES) - 20 * dpiY * 10 / 254, printer.Bottom);

    printer.SetFont("Courier New with a face name longer than thirty-one characters", 12, true,
                    false);
    ASSERT_NE(nullptr, printer.hFont);
    LOGFONTA font = {};
    GetObjectA(printer.hFont, sizeof font, &font);
    // Points become device pixels: 12 pt at 600 dpi gives 12*600/72 = 100.
    EXPECT_EQ(12 * dpiY / 72, font.lfHeight);
    EXPECT_EQ(FW_BOLD, font.lfWeight);
    // The long face name is cut to 31 characters, because lfFaceName holds 32 bytes including the
    // terminator.
    EXPECT_EQ(31u, strlen(font.lfFaceName));
    EXPECT_EQ(FIXED_PITCH | FF_MODERN, font.lfPitchAndFamily);
    // The object releases the DC of a job that was never ended.
}
