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
