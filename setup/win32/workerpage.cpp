// workerpage: see workerpage.h.
#include "workerpage.h"

void ReplacePlaceholder(DATADIALOG* page, PROGRESSBAR& bar, int id)
{
    // The placeholder's rectangle is read before it is destroyed, and the bar is then moved onto
    // that rectangle.
    CONTROL placeholder(page->hWnd, id);
    RECT rect = placeholder.GetRect();
    placeholder.Destroy();
    bar.Create(page->hWnd, id);
    bar.MoveToRect(rect);
}

void WaitForWorker(OSYS::THREADHANDLE thread)
{
    HANDLE handle = static_cast<HANDLE>(thread);
    // WAIT_OBJECT_0 + 1 means a message was sent to this thread. PeekMessage serves it without
    // taking posted input off the queue. The thread's end or a failed wait leaves the loop.
    while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    OSYS::WaitThread(thread, OSYS::WAITFOREVER);
}

void PrepareWorkerPage(SETUPDIALOG* frame, DATADIALOG* page, PROGRESSBAR& bar, int placeholderId)
{
    ReplacePlaceholder(page, bar, placeholderId);
    SetFocus(frame->Item(IDC_SETUP_CANCEL));
    EnableWindow(frame->Item(IDC_SETUP_BACK), FALSE);
    EnableWindow(frame->Item(IDC_SETUP_NEXT), FALSE);
    EnableWindow(frame->Item(IDC_SETUP_CANCEL), FALSE);
}
