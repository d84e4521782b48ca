// Not a test but a sitter: shows the test data dialog filled with sample
// values until it is closed, so that scripts/screenshot can take a picture of
// it. It runs only when asked for (--gtest_also_run_disabled_tests) and
// closes itself after a minute when nobody does.
#include <windows.h>

#include <thread>

#include "datadialogs.h"
#include "guiresources.h"
#include "guitest.h"

class Screenshot : public guitest::GuiTest {};

TEST_F(Screenshot, DISABLED_DataDialog)
{
    STRING name("Ada Example"), copies("3"), mode("1"), country("Ger"), payment("Credit card"), card,
        comment, sendComment("0");
    MODALDATADIALOG dialog(IDD_DATA, nullptr, guitest::TestModule());
    LISTBOX countries(dialog.hWnd, IDC_COUNTRY, 1);
    for (const char* c : {"Austria", "Germany", "France", "Hungary"}) countries.AddString(c);
    LISTBOX methods(dialog.hWnd, IDC_PAYMENT, 0);
    for (const char* p : {"Invoice", "Credit card", "Direct debit"}) methods.AddString(p);
    dialog.AddItem(new EDITITEM(IDC_NAME, &name, 50));
    dialog.AddItem(new SPINITEM(IDC_COPIES, &copies, 1, 99));
    dialog.AddItem(new RADIOITEM(IDC_JUSTME, &mode, 0));
    dialog.AddItem(new RADIOITEM(IDC_EVERYONE, &mode, 1));
    dialog.AddItem(new LISTITEM(IDC_COUNTRY, &country));
    dialog.AddItem(new LISTITEM(IDC_PAYMENT, &payment));
    dialog.AddItem(new EDITITEM(IDC_CARD, &card, 19));
    dialog.AddItem(new RADIOITEM(IDC_SENDCOMMENT, &sendComment, 1));
    dialog.AddItem(new EDITITEM(IDC_COMMENT, &comment, 200));
    dialog.AddDependency(IDC_CARD, IDC_PAYMENT, DEPEND_EQUAL | DEPEND_HIDE, "Invoice");
    dialog.AddDependency(IDC_SEND, IDC_COMMENT, DEPEND_EMPTY);
    dialog.AddDependency(IDC_COMMENT, IDC_SENDCOMMENT, DEPEND_UNCHECKED);

    HWND window = dialog.hWnd;
    std::thread timer([window] {
        for (int i = 0; i < 600 && IsWindowVisible(window) == FALSE; ++i) Sleep(100);
        for (int i = 0; i < 600 && IsWindowVisible(window) != FALSE; ++i) Sleep(100);
        PostMessageA(window, UM_ENDLOOP, 0, 0);
    });
    dialog.Run();
    timer.join();
}
