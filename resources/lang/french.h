/* Textes français des modèles de dialogue (code page 1252). Every language
   header defines the same macros; see dialogs/dialogs.rc. */

#define LANG_NAME           "Français"
#define LANG_FILE           "setupfrench.dll"
#define LANG_ID             0x040C
#define LANG_CODEPAGE       1252
#define LANG_VERSION_BLOCK  "040c04e4"
#define LANG_CHARSET        0       /* ANSI_CHARSET */

/* 10702 wizard frame */
#define D10702_CAPTION      "Installation"
#define D10702_HELP         "&Aide"
#define D10702_BACK         "< &Précédent"
#define D10702_NEXT         "&Suivant >"
#define D10702_CANCEL       "Annuler"
