// installpages: the welcome, licence and destination pages of the installer.
#include "installpages.h"

#include <initializer_list>

#include "app.h"
#include "elevation.h"
#include "appstate.h"
#include "install.h"
#include "installres.h"
#include "osys.h"
#include "messagebox.h"
#include "registration.h"
#include "registry.h"
#include "scope.h"
#include "torvo.h"
#include "winmisc.h"
#include "winprint.h"

bool ElevateForMachine = false;
bool ScopeOffered = false;

namespace {

HINSTANCE ProgramModule() { return static_cast<HINSTANCE>(APP::ProgramModule()); }

void ShowHeaderIcon(SETUPDIALOG* frame, const STRING& idIcon)
{
    if (idIcon.Length() == 0)
        return;
    int id = TextNumber(idIcon) & 0xFFFF;
    HICON icon = LoadIconA(ProgramModule(), MAKEINTRESOURCEA(id));
    if (icon)
        SendMessageA(frame->Item(IDC_SETUP_ICON), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

// A text resource of the program file (a built-in licence agreement).
STRING ProgramText(int id)
{
    HRSRC found = FindResourceA(ProgramModule(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    HGLOBAL loaded = found ? LoadResource(ProgramModule(), found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    STRING text("");
    if (VERIFY_INFO(data, "licence resource"))
        text.Make(static_cast<int>(SizeofResource(ProgramModule(), found)), data);
    return text;
}

STRING LicenceText()
{
    int code = TextNumber(LanguageString(2984));
    STRING text;
    if (!text.Load(LicenceFileName(code)))
        text = ProgramText(code == 49 ? IDR_LICENCE_GERMAN : IDR_LICENCE_ENGLISH);
    STRING program = ProductTitle;
    return PrepareLicenceText(text, program);
}

STRING PrintLicence(int /*unused*/, HWND dialog, STRING text)
{
    WINPRINT printer;
    if (!printer.PrintDialog(dialog, nullptr, nullptr, -1, nullptr, false))
        return text;
    // A licence in the user interface's language needs its character set
    // (Central European for Hungarian) or its accented letters print wrong.
    printer.SetFont("Courier New", 12, false, false, PrintCharSet(AppLanguage()));
    printer.SetMargins(25, 25, 15, 20);
    bool printed = printer.StartDoc("ORDER", 0);
    if (printed) {
        printer.NewPage();
        printer.Print(text);
        printed = printer.EndDoc();
    }
    LogLine("PrintLicence %s\n", printed ? "printed" : "the printer refused the job");
    return text;
}

// Next is there only for a user who accepted the agreement.
int AcceptHandler(HWND page, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    if (message == WM_COMMAND)
        EnableWindow(GetDlgItem(GetParent(page), IDC_SETUP_NEXT), IsDlgButtonChecked(page, 241) == BST_CHECKED);
    return 0;
}

void EnableItem(DATADIALOG* page, int id, bool on) { EnableWindow(GetDlgItem(page->hWnd, id), on ? TRUE : FALSE); }

enum { IDC_DEST_FOLDER = 201, IDC_DEST_PROBLEM = 202, IDC_DEST_SCOPEBOX = 230, IDC_DEST_USER = 231, IDC_DEST_MACHINE = 232 };

STRING ScopeDestination(INSTALLSCOPE scope)
{
    return PlanScope(SETUP::JOB_INSTALL, scope, true, true, ScopeFolders(), SetupConfig.Value("InstallPath")).Destination;
}

void ShowScopeChoice(HWND page)
{
    for (int id : {IDC_DEST_SCOPEBOX, IDC_DEST_USER, IDC_DEST_MACHINE})
        ShowWindow(GetDlgItem(page, id), ScopeOffered ? SW_SHOW : SW_HIDE);
    if (ScopeOffered)
        CheckRadioButton(page, IDC_DEST_USER, IDC_DEST_MACHINE, Scope == SCOPE_USER ? IDC_DEST_USER : IDC_DEST_MACHINE);
}

// The other scope's default folder replaces this one's, unless the user
// typed a folder of their own.
void SwitchScope(HWND page, INSTALLSCOPE scope)
{
    if (scope == Scope)
        return;
    char folder[MAX_PATH] = "";
    GetDlgItemTextA(page, IDC_DEST_FOLDER, folder, sizeof folder);
    bool isDefault = ScopeDestination(Scope) == STRING(folder);
    Scope = scope;
    if (isDefault)
        SetDlgItemTextA(page, IDC_DEST_FOLDER, ScopeDestination(scope));
    LogLine("DestinationPage installation for %s\n", scope == SCOPE_USER ? "the current user" : "all users");
}

// Next only for a folder setup can install into; the line under the field
// says what is wrong with any other.
void CheckDestination(HWND page)
{
    char folder[MAX_PATH] = "";
    GetDlgItemTextA(page, IDC_DEST_FOLDER, folder, sizeof folder);
    int problem = DestinationProblem(folder);
    SetDlgItemTextA(page, IDC_DEST_PROBLEM, problem ? static_cast<const char*>(LanguageString(problem)) : "");
    EnableWindow(GetDlgItem(GetParent(page), IDC_SETUP_NEXT), problem == 0);
}

int DestinationHandler(HWND page, UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_DEST_FOLDER && HIWORD(wParam) == EN_CHANGE)
        CheckDestination(page);
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
        (LOWORD(wParam) == IDC_DEST_USER || LOWORD(wParam) == IDC_DEST_MACHINE))
        SwitchScope(page, LOWORD(wParam) == IDC_DEST_USER ? SCOPE_USER : SCOPE_MACHINE);
    return 0;
}

} // namespace

INSTALLCHOICE ChooseInstallModeFromEntry()
{
    // Read without creating the key: a first installation leaves none behind
    // unless it completes.
    bool installed = UninstallEntryValue("UninstallPath").NotNull();
    INSTALLCHOICE choice = ChooseInstallMode(installed, UninstallEntryValue("DisplayVersion"),
                                             SetupConfig.Value("AppVersion"));
    if (choice.Mode.Length() > 0)
        InstallMode = choice.Mode;
    LogLine("WelcomePage installed %d, mode %s\n", installed ? 1 : 0, static_cast<const char*>(InstallMode));
    return choice;
}

int WelcomePage(SETUPDIALOG* frame, DATADIALOG* page)
{
    STRING warning = SetupConfig.Value("WelcomeWarning");
    STRING message = SetupConfig.Value("WelcomeMsg");
    ShowHeaderIcon(frame, SetupConfig.Value("IdIcon"));

    INSTALLCHOICE choice = ChooseInstallModeFromEntry();

    if (warning.Length() > 0)
        OSYS::MessageInfo(page->hWnd, SetupConfig.Value("AppName"), warning);

    message.Replace("\r", "\n");
    STRING subtitle = message.Line(0, TOKENFLAG_EMPTY);
    CONTROL title(frame->hWnd, IDC_SETUP_TITLE);
    title.SetText(title.GetText() || ProductTitle);
    SetDlgItemTextA(frame->hWnd, IDC_SETUP_SUBTITLE, subtitle.NotNull() ? static_cast<const char*>(subtitle) : "");

    for (int i = 0; i < 3; ++i)
        page->AddItem(new RADIOITEM(221 + i, &InstallMode, i));
    EnableItem(page, 222, choice.Offer222);
    EnableItem(page, 223, choice.Offer223);
    EnableWindow(frame->Item(IDC_SETUP_NEXT), TRUE);
    return frame->Run();
}

int LicencePage(SETUPDIALOG* frame, DATADIALOG* page)
{
    if (TextNumber(InstallMode) == 1)
        return PAGE_SKIP;
    STRING text = LicenceText();
    page->AddItem(new PUSHITEM(101, &text, PrintLicence, 0));
    SetDlgItemTextA(page->hWnd, 201, text);
    SendDlgItemMessageA(page->hWnd, 201, EM_SETSEL, 0, 1);
    page->Hook = AcceptHandler;

    HWND next = frame->Item(IDC_SETUP_NEXT);
    SendMessageA(next, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EnableWindow(next, FALSE);
    return frame->Run();
}

int DestinationPage(SETUPDIALOG* frame, DATADIALOG* page)
{
    STRING browse = LanguageString(2902) || "|*";
    page->AddItem(new EDITITEM(201, &DestDir, 64));
    page->AddItem(new PUSHITEM(101, &browse, BrowseForFolder, 201));
    // An existing installation keeps its folder.
    if (TextNumber(InstallMode) > 0) {
        EnableItem(page, 201, false);
        EnableItem(page, 101, false);
    }
    page->Hook = DestinationHandler;
    // The field is filled when the frame runs; Next and the line under the
    // field follow from then on (coming back after an aborted copy, Next
    // is still disabled).
    page->LoadAll();
    ShowScopeChoice(page->hWnd);
    CheckDestination(page->hWnd);
    int result = frame->Run();
    if (DestDir.Length() > 0 && DestDir[DestDir.Length() - 1] == '\\')
        DestDir.SetLength(DestDir.Length() - 1);
    ElevateForMachine = result == PAGE_NEXT &&
                        PlanScope(SETUP::JOB_INSTALL, Scope, IsElevated(), TestArg("ELEVATED"), SCOPEFOLDERS(), nullptr)
                            .Elevate;
    return ElevateForMachine ? PAGE_END : result;
}
