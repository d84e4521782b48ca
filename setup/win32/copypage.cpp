// copypage: step 4 of the installer. A progress bar in place of the page's
// placeholder and a worker thread that installs the files (copyfiles.cpp).
//
// The worker touches windows only through synchronous messages, which this
// thread serves inside the frame's loop, and ends the page by posting Next.
// The frame's buttons stay disabled until the worker enables them, so the
// user cannot leave the page while it copies.
#include "installpages.h"

#include "copyfiles.h"
#include "install.h"
#include "inusehost.h"
#include "osys.h"
#include "registration.h"
#include "messagebox.h"
#include "torvo.h"
#include "wincontrols.h"
#include "workerpage.h"

#include "app.h"

namespace {

enum { IDC_COPY_STATUS = 201, IDC_COPY_BAR = 901 };

// The copy finished in this run of setup (see COPYDONE).
COPYDONE CopyStepDone;

// The worker record: the windows the worker may change, and what it copies.
// Made on the user-interface thread before the worker starts.
class COPYPAGEHOST : public COPYHOST {
public:
    COPYPAGEHOST(SETUPDIALOG* frame, DATADIALOG* page, PROGRESSBAR* bar)
        : frame(frame->hWnd), status(page->hWnd, IDC_COPY_STATUS), back(frame->hWnd, IDC_SETUP_BACK),
          next(frame->hWnd, IDC_SETUP_NEXT), cancel(frame->hWnd, IDC_SETUP_CANCEL), bar(bar),
          question(APP::ResourceModule())
    {
        Job.Config = &SetupConfig;
        Job.SourceDir = "";
        Job.DestDir = DestDir;
        Job.InstallMode = InstallMode;
        Job.PointerDir = RollbackPointerFolder();
        Job.InUse = &inUse;
        Job.Restart = &inUse;
        Job.InUseOptions = InUseOptions();
        Done = &CopyStepDone;
    }

    STRING Text(int id) override { return LanguageString(id); }
    // The replace question of the ask list: the same box the kit's own asker shows.
    bool AskYesNo(const STRING& caption, const STRING& text) override { return question.AskYesNo(caption, text); }
    bool AskRetry(const STRING& caption, const STRING& text) override
    {
        return OSYS::MessageYesNo(nullptr, caption, text);
    }

    void SetStatus(const STRING& text) override { status.SetText(text); }
    void SetProgress(int percent) override { bar->SetPos(percent); }
    void RegisterInstallation(const COPYJOB& job, const STRING& installedFiles, unsigned long installedKiB) override
    {
        WriteUninstallEntry(*job.Config, job.DestDir, installedFiles, installedKiB);
    }
    void RegisterRestartFiles(const COPYJOB& job, const STRING& waiting) override
    {
        WriteRestartFiles(*job.Config, waiting);
    }

    void Completed(bool goOn) override
    {
        next.Enable(true);
        if (!goOn) {
            status.SetText(LanguageString(COPY_STRING_COPIED));
            next.Send(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            frame.Send(UM_FOCUSITEM, IDC_SETUP_NEXT);
        }
        cancel.Enable(true);
        if (goOn)
            frame.Post(WM_COMMAND, MAKEWPARAM(IDC_SETUP_NEXT, BN_CLICKED), reinterpret_cast<LPARAM>(next.hWnd));
    }
    void Aborted() override
    {
        back.Enable(true);
        cancel.Enable(true);
    }
    // Owned by no window, like the retry question before it.
    void Tell(const STRING& caption, const STRING& text) override { OSYS::MessageInfo(nullptr, caption, text); }

    bool ReadEntry(const std::string& key, JOURNALVALUES& values) override { return entries.ReadEntry(key, values); }
    bool RemoveEntry(const std::string& key) override { return entries.RemoveEntry(key); }
    bool RestoreEntry(const std::string& key, const JOURNALVALUES& values) override
    {
        return entries.RestoreEntry(key, values);
    }

    intptr_t FrameWindow() override { return reinterpret_cast<intptr_t>(frame.hWnd); }
    intptr_t ProgressWindow() override { return reinterpret_cast<intptr_t>(bar->hWnd); }

    COPYJOB Job;
    COPYDONE* Done;

private:
    WINDOW frame;
    CONTROL status, back, next, cancel;
    PROGRESSBAR* bar;
    MESSAGEBOXQUESTION question;
    UNINSTALLENTRIES entries;
    SYSTEMFILESINUSE inUse;
};

unsigned long CopyWorker(void* arg)
{
    auto* host = static_cast<COPYPAGEHOST*>(arg);
    RunCopyStep(*host, host->Job, *host->Done);
    return 0;
}

// Whatever ended the page, the other way of pressing Next may still be queued:
// the worker posts Next (NoCopyComplete) after enabling it, so a user's click
// can end the page first, or the worker's press can come while the cancel
// question of a click on Cancel is open. Left in the queue it would end the
// next page's run before the user saw it.
void DropStaleEndOfPage(HWND frame)
{
    MSG message;
    while (PeekMessageA(&message, frame, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        LogLine("CopyPage dropped a queued command %d\n", static_cast<int>(LOWORD(message.wParam)));
    while (PeekMessageA(&message, frame, UM_ENDLOOP, UM_ENDLOOP, PM_REMOVE))
        LogLine("CopyPage dropped a queued end of page %d\n", static_cast<int>(message.wParam));
}

} // namespace

int CopyPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    PROGRESSBAR bar;
    PrepareWorkerPage(frame, page, bar, IDC_COPY_BAR);

    COPYPAGEHOST host(frame, page, &bar);
    OSYS::THREADHANDLE worker = OSYS::CreateThread(CopyWorker, &host);
    if (!VERIFY(worker))
        host.Aborted();   // nothing copied; the user can go back or leave

    int result = frame->Run();

    if (worker)
        WaitForWorker(worker);
    DropStaleEndOfPage(frame->hWnd);
    SetFocus(frame->hWnd);
    bar.Destroy();
    LogLine("CopyPage result %d\n", result);
    return result;
}

STRING RollbackPointerFolder()
{
    char path[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof path, path);
    return length > 0 && length < sizeof path ? STRING(path) : STRING("");
}

void RecoverUnfinishedCopy(bool silent)
{
    std::string pointer = RollbackPointer(RollbackPointerFolder(), SetupConfig);
    UNINSTALLENTRIES entries;
    SYSTEMFILESINUSE queue;
    std::vector<std::string> failed;
    const STRING& key = SetupConfig.Value("IniKey");
    if (pointer.empty() ||
        !JOURNAL::Recover(pointer, key.NotNull() ? static_cast<const char*>(key) : "", &entries, failed, &queue))
        return;
    MESSAGEBOXQUESTION texts(APP::ResourceModule());
    STRING text = RollbackMessage(texts, SetupConfig, failed);
    if (silent)
        LogLine("RunInstaller %s\n", static_cast<const char*>(text));
    else
        OSYS::MessageInfo(nullptr, LanguageString(COPY_STRING_CAPTION), text);
}
