// setupdialog: the wizard frame (see setupdialog.h).
#include "setupdialog.h"

#include "app.h"
#include "osys.h"
#include "messagebox.h"
#include "torvo.h"

namespace {

// The header band's statics share one white brush, made on first use and
// deleted with the frame that made it.
HBRUSH headerBrush = nullptr;

int HeaderColours(HWND /*window*/, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CTLCOLORSTATIC) {
        int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id != IDC_SETUP_TITLE && id != IDC_SETUP_SUBTITLE && id != IDC_SETUP_ICON)
            return 0;
        if (!headerBrush)
            headerBrush = CreateSolidBrush(RGB(255, 255, 255));
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        // Handles are 32 bits wide on 64-bit Windows too, so the brush fits
        // the hook's int result.
        return static_cast<int>(reinterpret_cast<INT_PTR>(headerBrush));
    }
    if (message == WM_DESTROY && headerBrush) {
        DeleteObject(headerBrush);
        headerBrush = nullptr;
    }
    return 0;
}

void SetDefaultButton(HWND button, bool isDefault)
{
    // BM_SETSTYLE repaints the button when its last argument is TRUE.
    SendMessageA(button, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

bool Usable(HWND button) { return button && IsWindowEnabled(button) && IsWindowVisible(button); }

} // namespace

// --- SEPARATOR ---------------------------------------------------------------

LRESULT SEPARATOR::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!Created)
        return WINDOW::MessageHandler(message, wParam, lParam);
    if (message != WM_PAINT)
        return 0;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hWnd, &ps);
    RECT r = GetRect();
    int w = r.right - r.left;
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = SelectObject(dc, shadow);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, w, 0);
    SelectObject(dc, highlight);
    MoveToEx(dc, 0, 1, nullptr);
    LineTo(dc, w, 1);
    SelectObject(dc, old);
    DeleteObject(shadow);
    DeleteObject(highlight);
    EndPaint(hWnd, &ps);
    return 1;
}

// --- SETUPDIALOG -------------------------------------------------------------

SETUPDIALOG::SETUPDIALOG(const char* title, const char* cancelQuestion, int subtitleSize)
    : MODALDATADIALOG(10702, nullptr), TitleFont(nullptr), SubtitleFont(nullptr), pSubDlg(nullptr),
      SubtitleSize(subtitleSize), CancelQuestion(cancelQuestion), StepCallback(nullptr)
{
    for (int i = 0; i < 2; ++i) {
        Separators[i].Create(WS_CHILD, "", 0, 0, 100, 2, hWnd, 100 + i);
        Separators[i].Created = true;
    }
    SetText(title);
    Hook = HeaderColours;

    CONTROL subtitle(hWnd, IDC_SETUP_SUBTITLE);
    RECT r = subtitle.GetRect();
    subtitle.MoveTo(r.left, r.top + 1, r.right - r.left, r.bottom - r.top);
    ShowWindow(Item(IDC_SETUP_FULLPAGE), SW_HIDE);
    PlaceSeparators();
}

SETUPDIALOG::~SETUPDIALOG()
{
    VERIFY(!this->pSubDlg);
    DestroyPage();
    if (TitleFont)
        DeleteObject(TitleFont);
    if (SubtitleFont)
        DeleteObject(SubtitleFont);
    TitleFont = SubtitleFont = nullptr;
    for (SEPARATOR& separator : Separators)
        separator.Destroy();
}

void SETUPDIALOG::PlaceSeparators()
{
    RECT header = CONTROL(hWnd, IDC_SETUP_HEADER).GetRect();
    RECT area = CONTROL(hWnd, IDC_SETUP_PAGEAREA).GetRect();
    RECT back = CONTROL(hWnd, IDC_SETUP_BACK).GetRect();
    Separators[0].MoveTo(0, header.bottom - 1, header.right, 2);
    Separators[0].Show(SW_SHOW);
    Separators[1].MoveTo(0, area.bottom + (back.top - area.bottom) / 4, header.right, 2);
    Separators[1].Show(SW_SHOW);
}

INT_PTR SETUPDIALOG::DialogHandler(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_FOCUSITEM) {
        SetFocus(Item(static_cast<int>(wParam)));
        return 1;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == 0) {
        int id = LOWORD(wParam);
        HWND control = reinterpret_cast<HWND>(lParam);
        // Enter on a page's push button reaches the frame (the dialog manager
        // reports it to the top dialog); the button belongs to the page.
        if (control && pSubDlg && ::GetParent(control) == pSubDlg->hWnd)
            return SendMessageA(pSubDlg->hWnd, message, wParam, lParam);
        if (id == IDOK) {
            // Enter while no push button is the default acts as Next.
            id = IDC_SETUP_NEXT;
            control = Item(IDC_SETUP_NEXT);
            wParam = MAKEWPARAM(id, 0);
            lParam = reinterpret_cast<LPARAM>(control);
        }
        // The keyboard (Enter, Escape) can press a button the user cannot
        // click: a disabled Next before the licence is accepted, a disabled
        // Cancel while files are copied. Such a press does nothing.
        if ((id == IDC_SETUP_NEXT || id == IDC_SETUP_BACK || id == IDC_SETUP_CANCEL) && control == Item(id) &&
            !Usable(control))
            return 1;
    }
    if (message == WM_CLOSE && !Usable(Item(IDC_SETUP_CANCEL)))
        return 1;
    if (message == WM_CLOSE && CloseIsCancel) {
        HWND cancel = Item(IDC_SETUP_CANCEL);
        return DialogHandler(WM_COMMAND, MAKEWPARAM(IDC_SETUP_CANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    }
    return MODALDATADIALOG::DialogHandler(message, wParam, lParam);
}

DATADIALOG* SETUPDIALOG::CreatePage(int templateId, HINSTANCE module, const char* title, const char* subtitle)
{
    SetDlgItemTextA(hWnd, IDC_SETUP_TITLE, title);
    SetDlgItemTextA(hWnd, IDC_SETUP_SUBTITLE, subtitle);
    if (!TitleFont) {
        TitleFont = CreatePointFont("Arial", 9, true, false);
        SendMessageA(Item(IDC_SETUP_TITLE), WM_SETFONT, reinterpret_cast<WPARAM>(TitleFont), TRUE);
        if (SubtitleSize != -1) {
            SubtitleFont = CreatePointFont("Arial", SubtitleSize, true, false);
            SendMessageA(Item(IDC_SETUP_SUBTITLE), WM_SETFONT, reinterpret_cast<WPARAM>(SubtitleFont), TRUE);
        }
    }

    CONTROL area(hWnd, IDC_SETUP_PAGEAREA);
    area.Show(SW_SHOW);
    RECT r = area.GetRect();
    area.Show(SW_HIDE);

    pSubDlg = new DATADIALOG(templateId, hWnd, module);
    if (!pSubDlg->hWnd) {
        delete pSubDlg;
        pSubDlg = nullptr;
    }
    char number[16];
    wsprintfA(number, "%d", templateId);
    if (!VERIFY_INFO(this->pSubDlg, number))
        return nullptr;

    HWND page = pSubDlg->hWnd;
    SetWindowLongPtrA(page, GWL_STYLE, GetWindowLongPtrA(page, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_BORDER));
    pSubDlg->MoveToRect(r);
    SetWindowLongPtrA(page, GWL_EXSTYLE, GetWindowLongPtrA(page, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    pSubDlg->Show(SW_SHOW);
    return pSubDlg;
}

void SETUPDIALOG::DestroyPage()
{
    CloseIsCancel = false;
    delete pSubDlg;
    pSubDlg = nullptr;
}

void SETUPDIALOG::FocusFirstPageControl()
{
    for (HWND child = GetWindow(pSubDlg->hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowEnabled(child))
            continue;
        LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
        bool checked = SendMessageA(child, BM_GETCHECK, 0, 0) != 0;
        if (checked || ((style & WS_TABSTOP) && (style & 0xF) != BS_AUTORADIOBUTTON)) {
            SetFocus(child);
            return;
        }
    }
}

int SETUPDIALOG::Run()
{
    if (!VERIFY(this->pSubDlg))
        return 0;
    pSubDlg->LoadAll();
    // Only the first page brings the wizard to the front; later pages must
    // not take the foreground from a window the user has turned to.
    bool firstShow = !IsVisible();
    Show(SW_SHOWNORMAL);
    if (firstShow)
        SetForegroundWindow(hWnd);
    FocusFirstPageControl();

    int result = MessageLoop("SETUPDIALOG::Run");
    // A second press that came before the loop took the first one's end (a
    // double click on Next) has asked for the end again. Left queued, it
    // would end the next page before the user saw it: on the page before the
    // last, the wizard ran past its last page and reported a cancel.
    MSG stale;
    while (PeekMessageA(&stale, hWnd, UM_ENDLOOP, UM_ENDLOOP, PM_REMOVE))
        LogLine("SETUPDIALOG::Run dropped a second end of the page (%d)\n", static_cast<int>(stale.wParam));
    if (pSubDlg)
        pSubDlg->SaveAll();
    return result;
}

void SETUPDIALOG::SetButtons(bool first, bool last)
{
    HWND back = Item(IDC_SETUP_BACK), next = Item(IDC_SETUP_NEXT), cancel = Item(IDC_SETUP_CANCEL);
    if (last) {
        ShowWindow(next, SW_HIDE);
        ShowWindow(back, SW_HIDE);
        SetWindowTextA(cancel, LanguageString(3000));
        SetDefaultButton(cancel, true);
        // The dialog manager's default id decides what Enter presses.
        Send(DM_SETDEFID, IDC_SETUP_CANCEL);
        SetFocus(cancel);
        return;
    }
    SetDefaultButton(back, false);
    ShowWindow(back, first ? SW_HIDE : SW_SHOW);
    SetDefaultButton(next, true);
    Send(DM_SETDEFID, IDC_SETUP_NEXT);
    ShowWindow(next, SW_SHOW);
    SetFocus(next);
}

bool SETUPDIALOG::KeepGoing()
{
    return OSYS::MessageYesNo(hWnd, GetText(), CancelQuestion);
}

int SETUPDIALOG::RunSteps(const SETUPSTEP* steps, int lastStep)
{
    int step = 0;
    int previous = PAGE_NEXT;
    for (;;) {
        if (!VERIFY(steps[step].idstep!=0))
            return 0;
        const SETUPSTEP& row = steps[step];
        bool last = row.idstep == lastStep;
        LogLine("SETUPDIALOG::RunSteps step %d, page %d\n", row.idstep, row.dialog);

        int result = PAGE_SKIP;
        if (CreatePage(row.dialog, row.module, LanguageString(row.title), LanguageString(row.subtitle))) {
            SetButtons(step == 0, last);
            HWND page = pSubDlg->hWnd;
            intptr_t proc = reinterpret_cast<intptr_t>(row.page);
            if (StepCallback)
                StepCallback(NEWSETUPHOOK_BEFOREPAGE, row.idstep, reinterpret_cast<intptr_t>(hWnd),
                             reinterpret_cast<intptr_t>(page), proc, row.user);
            result = row.page(this, pSubDlg);
            if (StepCallback)
                StepCallback(NEWSETUPHOOK_AFTERPAGE, row.idstep, reinterpret_cast<intptr_t>(hWnd),
                             reinterpret_cast<intptr_t>(page), proc, result);
            DestroyPage();
        }
        LogLine("SETUPDIALOG::RunSteps step %d result %d\n", row.idstep, result);

        // A page that skips itself goes the way the user was going.
        if (result == PAGE_SKIP)
            result = previous == PAGE_BACK ? PAGE_BACK : PAGE_NEXT;
        if (result == PAGE_END)
            return 0;
        if (result == PAGE_BACK) {
            if (step == 0)
                VERIFY(FALSE);
            else
                --step;
        } else if (result == PAGE_NEXT) {
            ++step;
        } else if (result == PAGE_CANCEL) {
            if (last)
                return 1;
            if (!KeepGoing())
                return 0;
        }
        previous = result;
    }
}
