/* A párbeszédpanel-sablonok magyar szövegei (1250-es kódlap). Every language
   header defines the same macros; see dialogs/dialogs.rc. */

#define LANG_NAME           "Magyar"
/* The file name for the Hungarian texts, different from those of the other languages. */
#define LANG_FILE           "setuphungarian.dll"
/* 0x040E is (1 << 10) | 0x0E: Hungarian in the low ten bits, sublanguage 1 above them. */
#define LANG_ID             0x040E
/* Unlike the French and German headers this one is in code page 1250, the Central European one;
   its accented letters come out right only when the bytes are read in 1250. */
#define LANG_CODEPAGE       1250
/* 040e from LANG_ID, then 1250 in hex, 0x04e2; this string follows both values. */
#define LANG_VERSION_BLOCK  "040e04e2"
/* 238 is the character set that goes with code page 1250, as 0 goes with 1252; the two change
   together. */
#define LANG_CHARSET        238     /* EASTEUROPE_CHARSET */

/* 10702 wizard frame */
#define D10702_CAPTION      "Telepítõ"
/* Access keys S, V and T for Help, Back and Next; the & is not shown. */
#define D10702_HELP         "&Súgó"
#define D10702_BACK         "< &Vissza"
#define D10702_NEXT         "&Tovább >"
#define D10702_CANCEL       "Mégse"

/* 2001 installer welcome page */
#define D2001_INTRO         "Folytatás elõtt zárjon be minden más programot, hogy ne kelljen használatban lévõ fájlt lecserélni."
#define D2001_CHOOSE        "Hogyan szeretné telepíteni a programot?"
/* The access key is j, after the Ú, and j, f and the key of the repair choice differ from one
   another. */
#define D2001_NEW           "Ú&j telepítés"
#define D2001_NEW_INFO      "Elõször telepíti a programot."
#define D2001_REPAIR        "A telepített verzió &javítása"
#define D2001_REPAIR_INFO   "Ez a verzió már telepítve van. A fájljai újra a jelenlegi mappába másolódnak."
#define D2001_UPDATE        "A régebbi verzió &frissítése"
#define D2001_UPDATE_INFO   "Egy régebbi verzió van telepítve. Ez a verzió váltja fel; a beállításai és dokumentumai megmaradnak."

/* 2002 installer destination page */
#define D2002_INTRO         "A program az alábbi mappába települ.\n\nHa másik mappába szeretné telepíteni, írja be annak elérési útját, vagy kattintson a Tallózás gombra, és válassza ki."
#define D2002_FOLDER        "Célmappa"
#define D2002_BROWSE        "&Tallózás..."
#define D2002_NOTE          "A már telepített program a jelenlegi mappájában frissül; ez a mappa itt nem módosítható."
/* A heading for the two choices below, whose access keys n and f keep clear of the T of Tallózás. */
#define D2002_SCOPE         "Telepítés"
#define D2002_USER          "Csak &nekem"
#define D2002_MACHINE       "A számítógép összes &felhasználójának"

/* 2003 installer licence page */
#define D2003_INTRO         "Kérjük, figyelmesen olvassa el az alábbi licencszerzõdést."
#define D2003_ACCEPT        "&Elfogadom a licencszerzõdés feltételeit"
#define D2003_PRINT         "&Nyomtatás..."

/* 2004 installer copy page */
#define D2004_INTRO         "A telepítõ a program fájljait a célmappába másolja. Ez néhány percig is eltarthat."

/* 2006 installer advertisement page */
#define D2006_TEASER1       "Köszönjük, hogy a(z) $PROG programot választotta!"
/* a(z) covers both forms of the Hungarian article, a before a consonant and az before a vowel,
   since the product name put in for $PROG is not known in the text; $PROG itself stays
   untranslated. */
#define D2006_TEASER2       "Ismeri már a(z) $PROG programot?"
#define D2006_WEB           "További információ a honlapunkon:"

/* 2009 installer finish page */
#define D2009_CLOSE         "A telepítõ bezárásához kattintson a Befejezés gombra."

/* 2005 installer shortcut page */
#define D2005_INTRO         "A telepítõ parancsikonokat hozhat létre a programhoz a Start menüben és az asztalon."
#define D2005_GROUP         "Programcsoport a Start menüben:"
#define D2005_USER          "Csak az aktuális &felhasználónak"
#define D2005_ALLUSERS      "A számítógép &minden felhasználójának"
#define D2005_NONE          "&Nincs programcsoport"
#define D2005_DESKTOP       "Ikon létrehozása az &asztalon"
#define D2005_NOTE          "A parancsikonok a program eltávolításakor törlõdnek."

/* 2090 mail send dialog */
#define D2090_CAPTION     "Levél küldése"
/* Page 2090 takes C, F, T, s and K as access keys. */
#define D2090_TO          "&Címzett:"
#define D2090_FROM        "&Feladó:"
#define D2090_SUBJECT     "&Tárgy:"
#define D2090_TEXT        "A levél &szövege:"
#define D2090_SEND        "&Küldés"
#define D2090_CANCEL      "Mégse"

/* 2041-2051 a megrendelõlap oldalai */
#define D2041_NOTE          "Az adatairól:"
/* Tovább here names the Next button captioned in D10702_NEXT, so the two are reworded together. */
#define D2041_NEXT          "A kezdéshez kattintson a Tovább gombra."
#define D2042_INTRO         "Válassza ki a forgalmazót, aki a megrendelését intézi. Az árak, a fizetés és a szállítás a forgalmazótól függ."
#define D2042_NOTE          "A választás a következõ rendeléshez megmarad."
#define D2043_INTRO         "A megrendelés címzettje:"
#define D2043_WEB           "A forgalmazó &weboldala..."
#define D2044_PRODUCT       "Termék"
#define D2044_PRICE         "Egységár"
#define D2044_QUANTITY      "Mennyiség"
#define D2045_INTRO         "A megrendelés összege:"
#define D2045_SUBTOTAL      "Termékek"
#define D2045_SHIPPING      "Szállítás és csomagolás"
#define D2045_TOTAL         "Összesen"
/* The example in parentheses belongs to the label; the access key is H. */
#define D2045_REFERENCE     "&Hivatkozás (például egy korábbi vásárlás licencszáma vagy az ügyfélszáma):"
#define D2046_NAME          "&Név:"
#define D2046_ADDRESS       "&Cím:"
/* Irányítószám is the postal code; it shares one field with the town. */
#define D2046_CITY          "&Irányítószám, város:"
#define D2046_COUNTRY       "&Ország:"
#define D2046_PHONE         "&Telefon:"
#define D2046_FAX           "&Fax:"
#define D2046_EMAIL         "&E-mail:"
#define D2047_METHOD        "Fizetési mód:"
#define D2047_VISA          "VISA kártya"
#define D2047_MASTER        "MasterCard"
/* The words in parentheses tell that a transfer means paying in advance, before delivery. */
#define D2047_TRANSFER      "Átutalás (elõre fizetés)"
#define D2047_CASH          "Utánvét"
#define D2047_DEBIT         "Csoportos beszedés"
#define D2047_CHEQUE        "Csekk"
#define D2047_CARD          "&Kártyaszám:"
/* HH/ÉÉ: hónap and év, month and year, two digits each. */
#define D2047_EXPIRY        "&Lejárat (HH/ÉÉ):"
#define D2047_ACCOUNT       "&Számlaszám:"
#define D2047_BANK          "&Bankkód és bank neve:"
#define D2047_DISTRIBUTORBANK "Átutaláshoz a forgalmazó számlája:"
#define D2050_INTRO         "A megrendelés elkészült. Válassza ki, hogyan jusson el a forgalmazóhoz; több módot is használhat."
#define D2050_MAIL          "Küldés &e-mailben"
#define D2050_MAIL_INFO     "A megrendelést titkosítva elküldi a forgalmazó rendelési postafiókjába."
#define D2050_SAVE          "&Mentés..."
#define D2050_SAVE_INFO     "Szövegfájlba menti a megrendelést, például késõbbi küldéshez."
#define D2050_PRINT         "&Nyomtatás..."
#define D2050_PRINT_INFO    "Kinyomtatja a megrendelést postai vagy faxos küldéshez."
/* a(z) again stands before $PROG for the same reason as on the advertisement page. */
#define D2050_EXPIRED       "Figyelem: a megrendelõlapon a(z) $PROG árai elavultak. A forgalmazó az aktuális árakat számítja fel."
#define D2051_TEXT          "Köszönjük a megrendelést."
#define D2051_CLOSE         "A megrendelõlap bezárásához kattintson a Befejezés gombra."

/* 2013 uninstaller comment page */
#define D2013_INTRO         "Ha szeretné, írja meg nekünk, miért távolítja el a programot. A megjegyzés csak akkor megy el, ha a Küldés gombra kattint."
#define D2013_SEND          "&Küldés..."
#define D2013_NOTE          "Az üzenetet elküldés elõtt látja, és még módosíthatja vagy elvetheti."

/* 2014 uninstaller choice page */
#define D2014_CHOOSE        "Mit szeretne eltávolítani?"
/* Page 2014 uses C and M as access keys for its two choices. */
#define D2014_FILES         "&Csak a telepített fájlokat"
#define D2014_FILES_INFO    "Eltávolítja a programfájlokat, a parancsikonokat és a beállításjegyzék bejegyzéseit. Dokumentumai és beállításai megmaradnak."
#define D2014_EVERYTHING    "&Mindent"
#define D2014_EVERYTHING_INFO "Törli a teljes telepítési mappát a tartalmával együtt, az adatmappáját és a program beállításait is."

/* 2015 uninstaller removal page */
#define D2015_INTRO         "A program fájljai, parancsikonjai és beállításjegyzék-bejegyzései törlõdnek a számítógéprõl."
/* Befejezés names the button that closes the wizard, as in the finishing texts of the installer
   and the order form. */
#define D2015_DONE          "Ha minden eltávolítása befejezõdött, az eltávolító bezárásához kattintson a Befejezés gombra."
