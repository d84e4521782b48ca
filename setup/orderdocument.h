// orderdocument: the order as plain fixed-pitch text, the form that reaches the
// distributor. The order page shows it, and it is printed, saved and mailed
// as it stands: CR LF line ends, a form feed before each new page, columns made
// with printf field widths for "Courier New".
#pragma once

#include "stringarray.h"
#include "strings.h"

// What the document needs besides the two configurations; the order page
// fills it from the language library, the totals and the clock.
struct ORDERDOCUMENTTEXTS {
    STRING SectionTitles;  // string 3196: five "|" fields
    STRING TotalLabels;    // string 3190: subtotal, shipping, total
    STRING PayMethods;     // string 3195: one field per payment method 0 to 5
    STRING PricesIn;       // string 3197
    STRING SubtotalText;   // the totals, "%6.2lf" each
    STRING ShippingText;
    STRING TotalText;
    STRING ShortDate;      // today in the user's short date format (signature line)
    STRING IsoDate;        // today as YYYY-MM-DD (direct-debit authorisation)
};

// Builds the order text from order.cfg's values (order) and the chosen
// distributor's (distributor). Reads only: missing keys read as their
// defaults and are never added to either array.
STRING BuildOrderText(STRINGARRAY& order, STRINGARRAY& distributor, const ORDERDOCUMENTTEXTS& texts);

// A section heading: cut to its first 45 characters, then CR LF.
STRING OrderHeading(const STRING& text);
