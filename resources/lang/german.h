/* Deutsche Texte der Dialogvorlagen (Codepage 1252). Every language
   header defines the same macros; see dialogs/dialogs.rc. */

#define LANG_NAME           "Deutsch"
#define LANG_FILE           "setupgerman.dll"
#define LANG_ID             0x0407
#define LANG_CODEPAGE       1252
#define LANG_VERSION_BLOCK  "040704e4"
#define LANG_CHARSET        0       /* ANSI_CHARSET */

/* 10702 wizard frame */
#define D10702_CAPTION      "Installation"
#define D10702_HELP         "&Hilfe"
#define D10702_BACK         "< &Zurück"
#define D10702_NEXT         "&Weiter >"
#define D10702_CANCEL       "Abbrechen"
