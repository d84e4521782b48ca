/* English texts of the dialog templates (code page 1252). Every language
   header defines the same macros; see dialogs/dialogs.rc. */

#define LANG_NAME           "English"
#define LANG_FILE           "setupenglish.dll"
#define LANG_ID             0x0409
#define LANG_CODEPAGE       1252
#define LANG_VERSION_BLOCK  "040904e4"
#define LANG_CHARSET        0       /* ANSI_CHARSET */

/* 10702 wizard frame */
#define D10702_CAPTION      "Setup"
#define D10702_HELP         "&Help"
#define D10702_BACK         "< &Back"
#define D10702_NEXT         "&Next >"
#define D10702_CANCEL       "Cancel"

/* 2001 installer welcome page */
#define D2001_INTRO         "Please close all other programs before you continue, so that no file in use has to be replaced."
#define D2001_CHOOSE        "How do you want to install?"
#define D2001_NEW           "&New installation"
#define D2001_NEW_INFO      "Installs the program for the first time."
#define D2001_REPAIR        "&Repair the installed version"
#define D2001_REPAIR_INFO   "This version is already installed. Its files are copied again into the present folder."
#define D2001_UPDATE        "&Update the older version"
#define D2001_UPDATE_INFO   "An older version is installed. It is replaced by this one; your settings and documents are kept."

/* 2002 installer destination page */
#define D2002_INTRO         "Setup will install the program in the folder below.\n\nTo install it in a different folder, type the folder's path or click Browse and choose it."
#define D2002_FOLDER        "Destination folder"
#define D2002_BROWSE        "B&rowse..."
#define D2002_NOTE          "An installed program is updated in its present folder, which cannot be changed here."

/* 2003 installer licence page */
#define D2003_INTRO         "Please read the following license agreement carefully."
#define D2003_ACCEPT        "I &accept the terms of the license agreement"
#define D2003_PRINT         "&Print..."

/* 2004 installer copy page */
#define D2004_INTRO         "Setup copies the program files into the destination folder. This may take a few minutes."

/* 2006 installer advertisement page */
#define D2006_TEASER1       "Thank you for choosing $PROG!"
#define D2006_TEASER2       "Have you met $PROG yet?"
#define D2006_WEB           "More on our web site:"

/* 2009 installer finish page */
#define D2009_CLOSE         "Click Finish to close Setup."

/* 2005 installer shortcut page */
#define D2005_INTRO         "Setup can create shortcuts to the program in the Start menu and on the desktop."
#define D2005_GROUP         "Program group in the Start menu:"
#define D2005_USER          "For the current &user only"
#define D2005_ALLUSERS      "For &all users of this computer"
#define D2005_NONE          "N&o program group"
#define D2005_DESKTOP       "Create an icon on the &desktop"
#define D2005_NOTE          "The shortcuts are removed again when the program is uninstalled."

/* 2090 mail send dialog */
#define D2090_CAPTION     "Send Mail"
#define D2090_TO          "&To:"
#define D2090_FROM        "&From:"
#define D2090_SUBJECT     "&Subject:"
#define D2090_TEXT        "&Text of the mail:"
#define D2090_SEND        "&Send"
#define D2090_CANCEL      "Cancel"
