/* English texts of the dialog templates (code page 1252). Every language
   header defines the same macros; see dialogs/dialogs.rc. */

#define LANG_NAME           "English"
#define LANG_FILE           "setupenglish.dll"
/* The Windows language identifier for English (United States). */
#define LANG_ID             0x0409
#define LANG_CODEPAGE       1252
/* The version-resource block name: LANG_ID as four hex digits, then LANG_CODEPAGE in hex (0x04e4 =
   1252). It has to change along with both. */
#define LANG_VERSION_BLOCK  "040904e4"
/* Code page 1252 belongs to ANSI_CHARSET, the same pairing PrintCharSet uses for every language
   but Hungarian. */
#define LANG_CHARSET        0       /* ANSI_CHARSET */

/* 10702 wizard frame */
#define D10702_CAPTION      "Setup"
/* "&" puts the access key on the letter after it: H, B and N on the frame. */
#define D10702_HELP         "&Help"
#define D10702_BACK         "< &Back"
#define D10702_NEXT         "&Next >"
#define D10702_CANCEL       "Cancel"

/* 2001 installer welcome page */
#define D2001_INTRO         "Please close all other programs before you continue, so that no file in use has to be replaced."
#define D2001_CHOOSE        "How do you want to install?"
/* The three choices of page 2001 use the access keys N, R and U. */
#define D2001_NEW           "&New installation"
#define D2001_NEW_INFO      "Installs the program for the first time."
#define D2001_REPAIR        "&Repair the installed version"
#define D2001_REPAIR_INFO   "This version is already installed. Its files are copied again into the present folder."
#define D2001_UPDATE        "&Update the older version"
#define D2001_UPDATE_INFO   "An older version is installed. It is replaced by this one; your settings and documents are kept."

/* 2002 installer destination page */
#define D2002_INTRO         "Setup will install the program in the folder below.\n\nTo install it in a different folder, type the folder's path or click Browse and choose it."
#define D2002_FOLDER        "Destination folder"
/* The intro of page 2002 tells the user to click "Browse". That word must match this label without
   "&" and "...", so both change together. */
#define D2002_BROWSE        "B&rowse..."
#define D2002_NOTE          "An installed program is updated in its present folder, which cannot be changed here."
#define D2002_SCOPE         "Install for"
/* Access keys on page 2002: r for the browse button, m and a for the two scope choices. */
#define D2002_USER          "Only for &me"
#define D2002_MACHINE       "For &all users of this computer"

/* 2003 installer licence page */
#define D2003_INTRO         "Please read the following license agreement carefully."
/* Page 2003 takes the access keys a and P. */
#define D2003_ACCEPT        "I &accept the terms of the license agreement"
#define D2003_PRINT         "&Print..."

/* 2004 installer copy page */
#define D2004_INTRO         "Setup copies the program files into the destination folder. This may take a few minutes."

/* 2006 installer advertisement page */
#define D2006_TEASER1       "Thank you for choosing $PROG!"
/* The $PROG token stays as written; only the words around it are for translation. */
#define D2006_TEASER2       "Have you met $PROG yet?"
#define D2006_WEB           "More on our web site:"

/* 2009 installer finish page */
#define D2009_CLOSE         "Click Finish to close Setup."

/* 2005 installer shortcut page */
#define D2005_INTRO         "Setup can create shortcuts to the program in the Start menu and on the desktop."
#define D2005_GROUP         "Program group in the Start menu:"
/* Page 2005 uses u, a, o and d as access keys. */
#define D2005_USER          "For the current &user only"
#define D2005_ALLUSERS      "For &all users of this computer"
#define D2005_NONE          "N&o program group"
#define D2005_DESKTOP       "Create an icon on the &desktop"
#define D2005_NOTE          "The shortcuts are removed again when the program is uninstalled."

/* 2090 mail send dialog */
#define D2090_CAPTION     "Send Mail"
/* The access keys of the mail dialog are the letters after "&" in these labels. */
#define D2090_TO          "&To:"
#define D2090_FROM        "&From:"
#define D2090_SUBJECT     "&Subject:"
#define D2090_TEXT        "&Text of the mail:"
#define D2090_SEND        "&Send"
#define D2090_CANCEL      "Cancel"

/* 2041 to 2051 order form pages */
#define D2041_NOTE          "About your data:"
/* Names the wizard's "&Next >" button by its text without "&" and ">"; a new D10702_NEXT wording
   needs this one too. */
#define D2041_NEXT          "Click Next to begin."
#define D2042_INTRO         "Choose the distributor who is to handle your order. Prices, payment and delivery depend on the distributor."
#define D2042_NOTE          "Your choice is kept for your next order."
#define D2043_INTRO         "Your order will be sent to:"
/* The label of the button on page 2043 whose access key is w. */
#define D2043_WEB           "Distributor's &web site..."
#define D2044_PRODUCT       "Product"
#define D2044_PRICE         "Unit price"
#define D2044_QUANTITY      "Quantity"
#define D2045_INTRO         "Your order comes to:"
#define D2045_SUBTOTAL      "Products"
#define D2045_SHIPPING      "Shipping and handling"
#define D2045_TOTAL         "Total"
#define D2045_REFERENCE     "&Reference (for example the license number of an earlier purchase, or your customer number):"
#define D2046_NAME          "&Name:"
#define D2046_ADDRESS       "&Address:"
/* Address labels of page 2046 use the access keys N, A, P, O, H, F and E, each once. */
#define D2046_CITY          "&Postcode, city:"
#define D2046_COUNTRY       "C&ountry:"
#define D2046_PHONE         "P&hone:"
#define D2046_FAX           "&Fax:"
#define D2046_EMAIL         "&E-mail:"
#define D2047_METHOD        "Payment method:"
#define D2047_VISA          "VISA card"
#define D2047_MASTER        "MasterCard"
#define D2047_TRANSFER      "Bank transfer (prepayment)"
#define D2047_CASH          "Cash on delivery"
#define D2047_DEBIT         "Direct debit"
#define D2047_CHEQUE        "Cheque"
#define D2047_CARD          "&Card number:"
/* The label itself shows the MM/YY form expected in the field. */
#define D2047_EXPIRY        "E&xpiry (MM/YY):"
/* Card fields use C and x; account fields use A and B. */
#define D2047_ACCOUNT       "&Account number:"
#define D2047_BANK          "&Bank code and bank name:"
#define D2047_DISTRIBUTORBANK "For a bank transfer, the distributor's account:"
#define D2050_INTRO         "Your order is ready. Choose how it is to reach the distributor; you can use more than one way."
/* The three ways of page 2050 use S, a and P as access keys. */
#define D2050_MAIL          "&Send by e-mail"
#define D2050_MAIL_INFO     "Sends the order, encrypted, to the distributor's order mailbox."
#define D2050_SAVE          "S&ave..."
#define D2050_SAVE_INFO     "Saves the order as a text file, for example to send it later."
#define D2050_PRINT         "&Print..."
#define D2050_PRINT_INFO    "Prints the order, to send it by post or fax."
/* The $PROG token again stays untranslated. */
#define D2050_EXPIRED       "Please note: the prices in this order form for $PROG are out of date. The distributor will charge the current prices."
#define D2051_TEXT          "Thank you for your order."
#define D2051_CLOSE         "Click Finish to close the order form."

/* 2013 uninstaller comment page */
#define D2013_INTRO         "If you like, tell us why you are removing the program. Your comment is not sent unless you click Send."
/* The intro of page 2013 says "click Send", which must stay the text of this button. */
#define D2013_SEND          "&Send..."
#define D2013_NOTE          "You see the mail and can still change or cancel it before it is sent."

/* 2014 uninstaller choice page */
#define D2014_CHOOSE        "What do you want to remove?"
/* Page 2014's two choices take the access keys O and E. */
#define D2014_FILES         "&Only the installed files"
#define D2014_FILES_INFO    "Removes the program files, shortcuts and registry entries. Your documents and settings are kept."
#define D2014_EVERYTHING    "&Everything"
#define D2014_EVERYTHING_INFO "Also deletes the whole installation folder with everything in it, your data folder and the program's settings."

/* 2015 uninstaller removal page */
#define D2015_INTRO         "The program's files, its shortcuts and its entries in the registry are removed from your computer."
/* Names the button "Finish", as D2009_CLOSE and D2051_CLOSE do, so the three wordings go together. */
#define D2015_DONE          "When everything has been removed, click Finish to close the uninstaller."
