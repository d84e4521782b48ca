// order: the order form's configuration, its state and every decision of its
// pages that needs no window. order.cfg (the product line, the customer's
// entries, the distributors) and the chosen distributor's file are key/value
// files; the pages bind their controls to keys of OrderConfig, so what the
// customer types lands there and is saved at the end of the run.
//
// Product slots 0 to 5: slot n is Amt<n> in OrderConfig and Prod<n>,
// Price<n>, ArtNo<n> and Rule<n> in DistributorConfig. A slot whose price is
// "*" (or missing) is not offered: its row is hidden and its quantity counts
// nowhere, neither in the totals nor in the product rules.
//
// Everything here is process-wide and belongs to the user-interface thread;
// the order form has no worker threads of its own.
#pragma once

#include "stringarray.h"
#include "strings.h"

// --- configuration and state ---------------------------------------------------

extern STRINGARRAY OrderConfig;         // order.cfg with its defaults and the customer's entries
extern STRINGARRAY DistributorConfig;   // the chosen distributor's file; read only

extern bool OrderPricesExpired;   // Expire lies before today; fixed at the start of the run
extern bool OrderOutputDone;      // printed, saved or mailed (a failed mail clears it again)
extern STRING OrderText;          // the order document, built by the document page
extern STRING SubtotalText;       // the amounts as "%6.2lf": six characters, two decimals
extern STRING ShippingText;
extern STRING TotalText;

enum { ORDER_SLOTS = 6 };

// Keys that hold card data: shown on the payment page, never written to disk.
extern const char* const OrderCardKeys[2];

// Language strings of the order form.
enum {
    ORDER_STRING_TITLE = 3100,          // window title, followed by AppName
    ORDER_STRING_EXCLUDES = 3130,       // rule X
    ORDER_STRING_NEEDS = 3131,          // rule I
    ORDER_STRING_NEEDSONE = 3132,       // rule D
    ORDER_STRING_CORRECT = 3133,        // appended to every rule message: correct the order?
    ORDER_STRING_OFFERENDED = 3134,     // rule T
    ORDER_STRING_UNAVAILABLE = 3135,    // rule U
    ORDER_STRING_NOTICE = 3136,         // rule S
    ORDER_STRING_THANKS = 3181,         // closing message after an output
    ORDER_STRING_TRANSFER = 3183,       // payment by transfer: the account follows
    ORDER_STRING_NOTOUTPUT = 3184,      // closing message without an output
    ORDER_STRING_EXPIRED = 3185,        // prices out of date ...
    ORDER_STRING_EXPIREDWEB = 3186,     // ... the web page opens now ("$PROG")
    ORDER_STRING_PAYMETHODS = 3195,     // six "|" fields
    ORDER_STRING_PRICESIN = 3197,       // "Prices in", before the currency
    ORDER_STRING_CANCEL = 3198,         // the frame's cancel question
    ORDER_STRING_WELCOME1 = 3287,       // welcome page text, "$PROG"
    ORDER_STRING_WELCOME2 = 3288,       //   and "$PROGRAM"
    ORDER_STRING_PRIVACY1 = 3289,       // appended to the welcome page's notice
    ORDER_STRING_PRIVACY2 = 3290
};

// The value of key, or null when the array has no such key. Unlike
// STRINGARRAY::Value it never adds the key (a lookup must not end up in
// order.cfg).
STRING OrderLookup(STRINGARRAY& array, const char* key);
// The value of key, or defaultValue when the key is missing (a present
// empty value stays empty).
STRING OrderLookup(STRINGARRAY& array, const char* key, const char* defaultValue);
// "Amt3" and the like: base followed by the slot's digit.
STRING SlotKey(const char* base, int slot);

// Gives every missing OrderConfig key its default; a key present with an
// empty value keeps it. AppHelp without a context becomes "*|0".
void ApplyOrderDefaults(STRINGARRAY& config);

// The start of the run: loads fileName into OrderConfig (a failure asserts
// "rc" and leaves the array as it was), applies the language's key variants
// (suffix: string 2980) and the defaults, and sets OrderPricesExpired against
// today ("YYYY-MM-DD"). False when the file could not be read.
bool LoadOrderConfig(const char* fileName, const char* languageSuffix, const char* today);

// The end of the run: writes OrderConfig to fileName without the card keys.
// The vendor's language variants go back as they were in the file (the
// language applied at the start only changed the run's copy), unless the run
// changed the value. Never over a file that LoadOrderConfig could not read;
// written through a temporary file and a rename (OSYS::SaveFileReplacing).
// False when nothing was written.
bool SaveOrderConfig(const char* fileName);

// Prices are out of date when Expire sorts before today (ignoring case); on
// the day itself they are still valid. A missing or empty Expire never expires.
bool PricesExpiredOn(const STRING& expire, const char* today);

// The help file and context of AppHelp ("file|context"); Context 0: no help.
struct ORDERHELP {
    STRING File;
    int Context;
};
ORDERHELP OrderHelp(const STRING& appHelp);

// --- distributors --------------------------------------------------------------

// One entry of OrderConfig's Distributor list ("file;display name|...").
struct DISTRIBUTORENTRY {
    STRING File;
    STRING Name;   // the file name when the entry has no display name
};
// The entries in list order; empty entries are left out.
int DistributorCount(const STRING& list);
DISTRIBUTORENTRY DistributorEntry(const STRING& list, int index);   // empty fields past the end

// The file the run goes on with once the distributor step is left: the entry
// whose display name is chosenName (ignoring case; none such asserts
// "tok.NotNull()" and keeps current), or the first entry when nothing was
// chosen (null chosenName). current when the list is empty.
STRING ChosenDistributorFile(const STRING& list, const STRING& chosenName, const STRING& current);

// Loads the distributor's file into DistributorConfig (a failure asserts "ok"
// with the file name and keeps the previous contents), applies the language's
// key variants and defaults Rule<n> and ArtNo<n> to "*". False on failure.
bool LoadDistributorConfig(const char* fileName, const char* languageSuffix);

// --- products, totals and rules ------------------------------------------------

// True when the distributor offers the slot (its price is not "*").
bool SlotOffered(STRINGARRAY& distributor, int slot);
// The quantity that counts for the slot: the number in Amt<n>, 0 for a slot
// that is not offered or out of range.
int SlotQuantity(STRINGARRAY& order, STRINGARRAY& distributor, int slot);
// The product name (Prod<n>, "*" when missing) and the unit price text (the
// first field of Price<n>).
STRING SlotProduct(STRINGARRAY& distributor, int slot);
STRING SlotUnitPrice(STRINGARRAY& distributor, int slot);

struct ORDERTOTALS {
    double Subtotal;
    double Shipping;   // once per order: the highest charge of the ordered products
    double Total;
};
ORDERTOTALS ComputeOrderTotals(STRINGARRAY& order, STRINGARRAY& distributor);
// ComputeOrderTotals on the process-wide arrays, into SubtotalText,
// ShippingText and TotalText.
void UpdateOrderTotals();
// "%6.2lf" of amount.
STRING AmountText(double amount);

// Where the rule check shows its questions: the products page asks with a
// message box owned by the wizard frame, tests answer from a script.
class RULEHOST {
public:
    virtual ~RULEHOST() {}
    virtual STRING Text(int stringId) = 0;
    // A rule fired: true when the user wants to correct the order (Yes).
    // Unattended answer: No, the order goes on.
    virtual bool AskCorrection(const STRING& message) = 0;
};

// The product rules of every ordered slot, in slot order. True when the order
// passes (every message answered No, or none fired); false when the user
// chose to correct it. today: "YYYY-MM-DD".
bool CheckProductRules(STRINGARRAY& order, STRINGARRAY& distributor, const char* today, RULEHOST& host);

// --- page texts ----------------------------------------------------------------

// The first line of text, up to the first CR or LF; "" for a null text.
STRING FirstLine(const STRING& text);
// The comment as it is stored: CRs removed, lines cut into pieces of at most
// 50 characters, empty lines dropped, every line ending in CR LF.
STRING RewrapComment(const STRING& comment);
// The web page with the current prices on the maker's server (the scheme and
// host of makerAddress); ".htm" instead of ".html" for German (language 7).
STRING PricingAddress(const char* makerAddress, int language);
// The show command of the direct-debit controls: the number in BankEinzug
// (0 hides them, 1 shows them).
int DirectDebitShowCommand(STRINGARRAY& distributor);
