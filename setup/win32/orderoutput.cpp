// orderoutput: the last three steps of the order form: the order document,
// its output (print, save, mail) and the final page.
#include "orderpages.h"

#include "order.h"

int OrderDocumentPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    SetDlgItemTextA(page->hWnd, 200, OrderText);
    return frame->Run();
}

int OrderOutputPage(SETUPDIALOG* frame, DATADIALOG* /*page*/)
{
    return frame->Run();
}

int OrderFinalPage(SETUPDIALOG* frame, DATADIALOG* /*page*/)
{
    if (!OrderOutputDone)
        SetDlgItemTextA(frame->hWnd, IDC_SETUP_SUBTITLE, "");
    return frame->Run();
}
