// datadialogs: dialogs whose controls are bound to the caller's STRING
// variables. Every value is text; numbers are decimal ("0", "12").
//
// The caller creates the dialog, adds one data item per bound control and
// optional dependency rules (disable or hide a control while another one is
// in some state), and runs it. LoadAll copies the variables into the
// controls, SaveAll copies the controls back unless Discard was called.
// A plain DATADIALOG leaves LoadAll and SaveAll to its owner; a
// MODALDATADIALOG does both around its modal loop and discards on Cancel.
#pragma once

#include "wincontrols.h"

#ifndef ARRAYMAX
#define ARRAYMAX(a) ((int)(sizeof(a) / sizeof((a)[0])))
#endif

// Condition codes of dependency rules (the low 12 bits), by the class of the
// watched control.
enum {
    DEPEND_CHECKED = 0,     // check box or radio button: checked
    DEPEND_UNCHECKED = 1,   //   not checked
    DEPEND_NOTEMPTY = 0,    // edit: the text is not empty
    DEPEND_EMPTY = 1,       //   the text is empty
    DEPEND_EQUAL = 2,       // edit, list or combo box: the text (selected entry) equals the compare text
    DEPEND_NOTEQUAL = 3,    //   differs from it (case is ignored)
    DEPEND_EXISTS = 4,      // edit: a file or directory of that name exists
    DEPEND_NOTEXISTS = 5,
    DEPEND_ISDIR = 6,       // edit: names an existing directory
    DEPEND_NOTDIR = 7,
    DEPEND_CODEMASK = 0xFFF,
    DEPEND_HIDE = 0x10000   // hide and show instead of disable and enable
};

// A data item binds one control to one of the caller's variables (not owned).
class DATAITEM {
public:
    int Id;
    STRING* Variable;

    DATAITEM(int id, STRING* variable) : Id(id), Variable(variable) {}
    DATAITEM(const DATAITEM&) = delete;
    DATAITEM& operator=(const DATAITEM&) = delete;
    virtual void Load(HWND dialog) = 0;   // variable -> control
    virtual void Save(HWND dialog) = 0;   // control -> variable
    virtual ~DATAITEM() {}

protected:
    // The variable's text, "" for a null variable.
    const char* Text() const;
    int Number() const;   // decimal value of the text
};

// An edit control; typing is limited to maxLength characters (a longer value
// is still shown whole).
class EDITITEM : public DATAITEM {
public:
    int MaxLength;

    EDITITEM(int id, STRING* variable, int maxLength) : DATAITEM(id, variable), MaxLength(maxLength) {}
    void Load(HWND dialog) override;
    void Save(HWND dialog) override;
};

// An edit control with an up-down control made on the first Load; digits only,
// as many as the upper bound has. Bounds within -32767..32767.
class SPINITEM : public DATAITEM {
public:
    int Lower, Upper;
    CONTROL* Spin;   // owned; null until the first Load

    SPINITEM(int id, STRING* variable, int lower, int upper)
        : DATAITEM(id, variable), Lower(lower), Upper(upper), Spin(nullptr)
    {
    }
    ~SPINITEM() override;
    void Load(HWND dialog) override;
    void Save(HWND dialog) override;
};

// A radio button (or check box) standing for Value: checked when the variable
// holds Value; saving an unchecked button leaves the variable as it is.
class RADIOITEM : public DATAITEM {
public:
    int Value;

    RADIOITEM(int id, STRING* variable, int value) : DATAITEM(id, variable), Value(value) {}
    void Load(HWND dialog) override;
    void Save(HWND dialog) override;
};

// A list or combo box: loading selects the first entry that begins with the
// variable's text (ignoring case); saving takes the selected entry's text.
class LISTITEM : public DATAITEM {
public:
    LISTITEM(int id, STRING* variable) : DATAITEM(id, variable) {}
    void Load(HWND dialog) override;
    void Save(HWND dialog) override;
};

// What a PUSHITEM's button does: gets the user data, the dialog window and the
// working copy, returns the new working copy.
typedef STRING (*PUSHACTION)(int userData, HWND dialog, STRING text);

// A push button bound to an action. The action works on a copy of the
// variable, which the variable receives only when the dialog saves.
class PUSHITEM : public DATAITEM {
public:
    enum { MAGIC = 0x50555348 };   // "PUSH"

    PUSHACTION Action;
    int UserData;
    HWND Dialog;        // set by Load
    STRING Working;     // the working copy
    int Magic;

    PUSHITEM(int id, STRING* variable, PUSHACTION action, int userData)
        : DATAITEM(id, variable), Action(action), UserData(userData), Dialog(nullptr), Magic(MAGIC)
    {
    }
    void Load(HWND dialog) override;
    void Save(HWND dialog) override;
    // The button was clicked.
    void Run();
};

// One dependency rule: the dependent control is disabled (or hidden) while the
// condition holds on the source control.
struct DISABLEITEM {
    HWND DependentWindow;
    int DependentId;
    HWND SourceWindow;
    int SourceId;
    int Condition;    // DEPEND_* code, optionally | DEPEND_HIDE
    STRING Compare;   // for DEPEND_EQUAL and DEPEND_NOTEQUAL
};

class DATADIALOG : public DIALOG {
public:
    enum { MAXITEMS = 64 };

    int Max;                        // capacity of Items
    int Howmany;                    // items added
    DATAITEM** Items;               // owned, in the order added
    DISABLEITEM DisableItems[64];
    int DisableItemCount;
    int SaveFlag;                   // 1 until Discard

    // The dialog from the template (module null: the language library).
    DATADIALOG(int templateId, HWND parent, HINSTANCE module = nullptr);
    ~DATADIALOG() override;

    INT_PTR DialogHandler(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual int LoadAll();          // returns the number of items
    virtual int SaveAll();          // the number of items, 0 when discarded
    virtual void Discard();

    // Takes ownership of item; false (item deleted) when the table is full.
    bool AddItem(DATAITEM* item);
    // Rules between two controls of this dialog, or of any two dialogs.
    bool AddDependency(int dependentId, int sourceId, int condition, const char* compare = nullptr);
    bool AddDependency(HWND dependentWindow, int dependentId, HWND sourceWindow, int sourceId, int condition,
                       const char* compare);

    // Applies every rule whose source is control id (window control): what a
    // command from that control does. LoadAll's notifications call it too.
    void EvaluateRules(int id, HWND control);

protected:
    bool RuleHolds(const DISABLEITEM& rule);
    DATAITEM* FindItem(int id) const;   // the first item bound to control id
    void RunPushItem(DATAITEM* item);
};

class MODALDATADIALOG : public DATADIALOG {
public:
    MODALDATADIALOG(int templateId, HWND parent, HINSTANCE module = nullptr)
        : DATADIALOG(templateId, parent, module)
    {
    }
    ~MODALDATADIALOG() override;

    // Cancel (id 2) discards before the dialog ends.
    INT_PTR DialogHandler(UINT message, WPARAM wParam, LPARAM lParam) override;
    // LoadAll, the modal loop, SaveAll; returns the loop's result.
    int Run() override;
};
