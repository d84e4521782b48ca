// removepage: step 7 of the uninstaller. A progress bar in place of the page's
// placeholder and a worker thread that removes the product (removefiles.cpp).
//
// The worker touches windows only through synchronous messages, which this
// thread serves inside the frame's loop. The frame's buttons stay disabled
// until the worker enables the finish button, so the user cannot leave the
// page while it removes.
#include "uninstallpages.h"

#include "install.h"
#include "installpages.h"
#include "osys.h"
#include "osysfile.h"
#include "registry.h"
#include "removefiles.h"
#include "removehost.h"
#include "torvo.h"
#include "uninstall.h"
#include "wincontrols.h"
#include "workerpage.h"

using namespace UNINSTALL;

namespace {

enum { IDC_REMOVE_BAR = 901, IDC_DONE_TEXT = 201, IDC_DONE_EVERYTHING = 202 };

// The worker record: the windows the worker may change and what it removes.
// Made on the user-interface thread before the worker starts.
class REMOVEPAGEHOST : public SYSTEMREMOVEHOST {
public:
    REMOVEPAGEHOST(SETUPDIALOG* frame, DATADIALOG* page, PROGRESSBAR* bar)
        : frame(frame->hWnd), title(frame->hWnd, IDC_SETUP_TITLE), subtitle(frame->hWnd, IDC_SETUP_SUBTITLE),
          back(frame->hWnd, IDC_SETUP_BACK), cancel(frame->hWnd, IDC_SETUP_CANCEL), doneText(page->hWnd, IDC_DONE_TEXT),
          doneEverything(page->hWnd, IDC_DONE_EVERYTHING), bar(bar)
    {
        // Texts are loaded here: the worker keeps to its job.
        doneTitle = LanguageString(STR_DONE_TITLE);
        everythingText = LanguageString(STR_DONE_EVERYTHING);
        restartLine = LanguageString(INUSE_STRING_FINISHLINE);
    }

    void SetProgress(int percent) override { bar->SetPos(percent); }
    void Finished(bool everything) override
    {
        title.SetText(doneTitle);
        subtitle.SetText("");
        if (everything) {
            doneEverything.SetText(everythingText);
            doneEverything.Show(SW_SHOW);
            doneText.Show(SW_HIDE);
        }
        if (RestartNeeded()) {
            CONTROL& shown = everything ? doneEverything : doneText;
            shown.SetText(shown.GetText() || "\r\n\r\n" || restartLine);
        }
        frame.Send(UM_FOCUSITEM, IDC_SETUP_CANCEL);
        back.Enable(true);
        cancel.Enable(true);
    }
    // Nothing was removed; the finish button only leaves.
    void Stopped() override
    {
        frame.Send(UM_FOCUSITEM, IDC_SETUP_CANCEL);
        cancel.Enable(true);
    }
    intptr_t FrameWindow() override { return reinterpret_cast<intptr_t>(frame.hWnd); }
    intptr_t ProgressWindow() override { return reinterpret_cast<intptr_t>(bar->hWnd); }

private:
    WINDOW frame;
    CONTROL title, subtitle, back, cancel, doneText, doneEverything;
    PROGRESSBAR* bar;
    STRING doneTitle, everythingText, restartLine;
};

unsigned long RemoveWorker(void* arg)
{
    auto* host = static_cast<REMOVEPAGEHOST*>(arg);
    RemoveProduct(*host, host->Job);
    return 0;
}

} // namespace

int RemovalPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    PROGRESSBAR bar;
    PrepareWorkerPage(frame, page, bar, IDC_REMOVE_BAR);
    frame->CloseIsCancel = true;   // a removal shown again would remove again

    REMOVEPAGEHOST host(frame, page, &bar);
    OSYS::THREADHANDLE worker = OSYS::CreateThread(RemoveWorker, &host);
    if (!VERIFY(worker))
        EnableWindow(frame->Item(IDC_SETUP_CANCEL), TRUE);   // nothing removed; the user can still leave

    int result = frame->Run();

    if (worker)
        WaitForWorker(worker);
    SetFocus(frame->hWnd);
    bar.Destroy();
    LogLine("RemovalPage result %d\n", result);
    return result;
}
