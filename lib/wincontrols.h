// wincontrols: child controls. A CONTROL made by Create owns its window; one
// made by Attach (usually a temporary around a dialog item) owns nothing.
//
// Operations that change a control the way a user would (SetCheck,
// SetSelection) also send the parent the WM_COMMAND a user's action sends, so
// dependency rules and handlers see the change.
#pragma once

#include "window.h"

class CONTROL : public WINDOW {
public:
    CONTROL();
    // Attach: the child with that id, or parent itself for id -1.
    CONTROL(HWND parent, int id);
    ~CONTROL() override;

    // A new child window of className (style gets WS_CHILD); asserts when it
    // cannot be made.
    bool Create(const char* className, DWORD style, const char* text, int x, int y, int width, int height,
                HWND parent, int id, DWORD exStyle = 0);
    void Attach(HWND parent, int id);

    // Buttons.
    LRESULT SetCheck(int state);   // BST_*; notifies the parent as a click does
    int GetCheck() const;

    // Up-down controls. The range must lie within -32767..32767; the buddy
    // edit control is limited to as many characters as upper has digits.
    void SetSpinRange(int lwr, int upr);
    void SetSpinPos(int position);
    LRESULT GetSpinPos() const;    // raw: low word the position, high word non-zero for a bad buddy text
};

class CHECKBOX : public CONTROL {
public:
    CHECKBOX(HWND parent, int id) : CONTROL(parent, id) {}
};

class RADIOBUTTON : public CONTROL {
public:
    RADIOBUTTON(HWND parent, int id) : CONTROL(parent, id) {}
};

// A list box (isList non-zero) or a combo box: the flag chooses LB_ or CB_ messages.
class LISTBOX : public CONTROL {
public:
    int IsList;

    LISTBOX(HWND parent, int id, int isList);

    LRESULT ResetContent();
    LRESULT AddString(const char* text);
    LRESULT InsertString(const char* text, int index);
    // First entry that begins with text, ignoring case; -1 when none does.
    int FindString(const char* text) const;
    // Index of the n-th selected entry of a multiple-selection list box (at
    // most 256 are looked at); for any other list or combo box the current
    // selection for n = 0 and -1 otherwise.
    int GetSelection(int n) const;
    // The entry's text; index -1: the current selection (empty when none).
    STRING GetItemText(int index = -1) const;
    // Selects (on) or deselects the entry and notifies the parent with the
    // selection-change code. Single-selection lists and combo boxes select
    // nothing when on is false; index -1 there clears the selection.
    void SetSelection(int index, bool on);

private:
    bool MultiSelect() const;
};

class PROGRESSBAR : public CONTROL {
public:
    PROGRESSBAR() = default;
    // A shown "msctls_progress32" at (0, 0), 10 by 10, range 0 to 100.
    bool Create(HWND parent, int id);
    void SetRange(int maximum);
    void SetPos(int position);
};

// Registers the common controls this library creates (up-down, progress bar);
// called by their creators, so programs need not.
void InitControlClasses();
