/* A párbeszédpanel-sablonok magyar szövegei (1250-es kódlap). Every language
   header defines the same macros; see dialogs/dialogs.rc. */

#define LANG_NAME           "Magyar"
#define LANG_FILE           "setuphungarian.dll"
#define LANG_ID             0x040E
#define LANG_CODEPAGE       1250
#define LANG_VERSION_BLOCK  "040e04e2"
#define LANG_CHARSET        238     /* EASTEUROPE_CHARSET */

/* 10702 wizard frame */
#define D10702_CAPTION      "Telepítõ"
#define D10702_HELP         "&Súgó"
#define D10702_BACK         "< &Vissza"
#define D10702_NEXT         "&Tovább >"
#define D10702_CANCEL       "Mégse"
