// orderdocument: the order text, line for line.
#include "orderdocument.h"
#include "order.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const Indent = "  ";
// Lets Blanks add spacing while no written line is empty.
const char* const Blank = " \r\n";   // a blank line keeps one blank, so no line is empty
// OrderHeading cuts every heading to this many characters, and with it the trailing run of
// hyphens.
const int HeadingWidth = 45;
// Used when order.cfg has no UserPayBank, so the document shows the same placeholder as the form.
const char* const DefaultBank = "000 000 00 - xxxxxxxxxxx";   // order.cfg's default

// The direct-debit authorisation (payment method 4), German by design: it is
// the form a German bank accepts. It starts a page of its own.
const char* const DirectDebitForm =
    "\f \r\n \r\n \r\n"
    "     E I N Z U G S E R M A E C H T I G U N G\r\n"
    " \r\n \r\n"
    "Von:\r\n"
    "$USER\r\n"
    " \r\n \r\n \r\n"
    "An:\r\n"
    "$DISTRIBUTOR\r\n"
    " \r\n \r\n \r\n"
    "Hiermit ermaechtige ich Sie widerruflich und einmalig,\r\n"
    "den von mir fuer das Programm zu entrichtenden Betrag\r\n"
    "von $TOTAL bei Faelligkeit (d.h. ab dem Tag des \r\n"
    "Postversands der Registrierung/des Programms) zu Lasten\r\n"
    "des unten angegebenen Girokontos per Lastschrift\r\n"
    "einzuziehen. \r\n"
    " \r\n \r\n \r\n"
    "Konto: $ACCOUNT\r\n"
    "Bank:  $BANK\r\n"
    " \r\n \r\n"
    "Wenn das Konto die erforderliche Deckung nicht aufweist,\r\n"
    "besteht seitens der kontofuehrenden Bank keine\r\n"
    "Verpflichtung zur Einloesung.\r\n"
    " \r\n"
    "Teileinloesungen werden nicht vorgenommen.\r\n"
    " \r\n \r\n"
    "$DATE\r\n"
    "_________________________________________________\r\n"
    "(Ort, Unterschrift des Kontoinhabers)\r\n";

// printf into text without a length bound: configuration values of any
// length (a long currency text, a long label) must not be cut or asserted on.
void AppendFormat(STRING& text, const char* format, ...)
{
    va_list args, again;
    va_start(args, format);
    // The measuring call uses up args, so the second, writing call needs its own copy.
    va_copy(again, args);
    // A call with a null buffer returns the length the text needs. A result of 0 or less (empty
    // output or an error) appends nothing.
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        std::vector<char> buffer((size_t)n + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        // n characters are appended, leaving out the terminating null that vsnprintf wrote.
        text.Append(buffer.data(), n);
    }
    va_end(again);
}

// A negative index gives "" without calling Token.
STRING Field(const STRING& list, int n) { return n < 0 ? STRING("") : list.Token(n, "|", TOKENFLAG_EMPTY); }

// A text of the caller's that may be null reads as empty.
STRING Safe(const STRING& text) { return text.NotNull() ? text : STRING(""); }

// Price keeps the whole "unit|shipping" text; ArtNo is "*" when the distributor gives none.
struct SLOT {
    int Quantity;
    STRING Name, Price, ArtNo;
};

// The slots that are offered and ordered, in slot order.
std::vector<SLOT> OrderedSlots(STRINGARRAY& order, STRINGARRAY& distributor)
{
    std::vector<SLOT> slots;
    for (int n = 0; n < ORDER_SLOTS; ++n) {
        int quantity = SlotQuantity(order, distributor, n);
        if (quantity == 0)
            continue;
        // Only slots that SlotQuantity counts are kept, so the document lists exactly what the
        // totals summed.
        slots.push_back({quantity, SlotProduct(distributor, n), OrderLookup(distributor, SlotKey("Price", n), "*"),
                         OrderLookup(distributor, SlotKey("ArtNo", n), "*")});
    }
    return slots;
}

STRING ProductBlock(const std::vector<SLOT>& slots, const STRING& currency, const ORDERDOCUMENTTEXTS& texts)
{
    STRING block("");
    for (const SLOT& slot : slots) {
        STRING amount;
        // Example: a quantity of 2 gives "2x".
        amount.Format("%dx", slot.Quantity);
        double unitPrice = std::atof(Field(slot.Price, 0));
        block += Indent;
        // The quantity takes four columns and the name at most 29 characters padded to 30. The
        // line amount is unit times quantity: 2 x "10.00" prints " 20.00".
        AppendFormat(block, "%-4s%-30.29s %6.2lf\r\n", (const char*)amount, (const char*)slot.Name,
                     unitPrice * slot.Quantity);
    }
    const STRING& labels = texts.TotalLabels;
    // Subtotal and total get the currency in front; the shipping amount is printed bare.
    STRING subtotal = currency || " " || Safe(texts.SubtotalText), total = currency || " " || Safe(texts.TotalText);
    block += Indent;
    // The dashes line up under the right-hand amount column.
    AppendFormat(block, "%-28s %12s\r\n", "", "----------");
    block += Indent;
    AppendFormat(block, "    %-20s %16s\r\n", (const char*)Field(labels, 0), (const char*)subtotal);
    block += Indent;
    AppendFormat(block, "    %-30s %6s\r\n", (const char*)Field(labels, 1), (const char*)Safe(texts.ShippingText));
    block += Indent;
    AppendFormat(block, "%-28s %12s\r\n", "", "==========");
    block += Indent;
    AppendFormat(block, "    %-20s %16s\r\n", (const char*)Field(labels, 2), (const char*)total);
    return block;
}

// "article x quantity x price, ..." for the slots with an article number.
STRING ArticleSummary(const std::vector<SLOT>& slots)
{
    STRING summary("");
    for (const SLOT& slot : slots) {
        if (slot.ArtNo == "*")
            continue;
        // Example: ArtNo "A1", quantity 2, price "10.00|5" give "A1x2x10.00, ". The separator
        // after the last item is trimmed below.
        AppendFormat(summary, "%sx%dx%s, ", (const char*)slot.ArtNo, slot.Quantity, (const char*)Field(slot.Price, 0));
    }
    summary.Trim('R', ", ");
    return summary;
}

void Line(STRING& text, const STRING& value)
{
    text += Indent;
    text += value;
    text += "\r\n";
}

void Blanks(STRING& text, int count)
{
    for (int i = 0; i < count; ++i)
        text += Blank;
}

// Each line of a multi-line value indented, with CR LF whether it was written
// with LF or CR LF.
void AddressLines(STRING& text, const STRING& address)
{
    for (int i = 0;; ++i) {
        STRING line = address.Line(i);
        if (!line.NotNull())
            break;
        text += Indent;
        text += line;
        // An empty line also gets its CR, so it still ends in CR LF.
        if (line.Length() == 0 || line[line.Length() - 1] != '\r')
            text += "\r";
        text += "\n";
    }
}

// The placeholders of a text replaced in one pass, so that a value that
// itself holds "$TOTAL" or the like stays as it was written.
STRING FillIn(const char* form, const char* const (*table)[2], int count)
{
    STRING text("");
    for (const char* p = form; *p != '\0';) {
        int i = 0;
        // At each position the first table entry whose placeholder starts there wins. A character
        // that starts no placeholder is copied as it is.
        while (i < count && std::strncmp(p, table[i][0], std::strlen(table[i][0])) != 0)
            ++i;
        if (i < count) {
            text += table[i][1];
            p += std::strlen(table[i][0]);
        } else {
            text += *p++;
        }
    }
    return text;
}

STRING DirectDebitAuthorisation(STRINGARRAY& order, const STRING& address, const STRING& currency,
                                const ORDERDOCUMENTTEXTS& texts)
{
    STRING user("");
    for (const char* key : {"UserName", "UserAddress1", "UserAddress2", "UserCity", "UserCountry"})
        user += OrderLookup(order, key, "") || "\r\n";
    // Here the currency follows the amount, unlike the product block, where it leads.
    STRING total = Safe(texts.TotalText) || " " || currency;
    STRING account = OrderLookup(order, "UserPayAccount", ""), bank = OrderLookup(order, "UserPayBank", DefaultBank);
    STRING date = Safe(texts.IsoDate);
    const char* const table[][2] = {
        {"$USER", user}, {"$DISTRIBUTOR", address}, {"$ACCOUNT", account},
        {"$BANK", bank},  {"$DATE", date},           {"$TOTAL", total},
    };
    // 6 is the number of rows in table.
    return FillIn(DirectDebitForm, table, 6);
}

void PaymentSection(STRING& text, STRINGARRAY& order, STRINGARRAY& distributor, const STRING& address,
                    const STRING& currency, const ORDERDOCUMENTTEXTS& texts)
{
    // A value that is not a number reads as 0 and takes the card branch.
    int method = std::atoi(OrderLookup(order, "UserPayMethod", "0"));
    text += Indent;
    // The label is the method's "|" field of the texts' PayMethods list.
    text += Field(texts.PayMethods, method);
    switch (method) {
    case 0:
    case 1:
        // The card data, which SaveOrderConfig never writes to disk, does appear in the printed
        // order.
        text += ": " || OrderLookup(order, "UserPayCreditcard", "0000-0000-0000-0000") || "   " ||
                OrderLookup(order, "UserPayExp", "00/00") || "\r\n";
        break;
    case 2:
        text += "\r\n";
        // Payment by transfer prints the distributor's bank details on a line of their own.
        Line(text, OrderLookup(distributor, "DistributorBank", ""));
        break;
    case 3:
        text += "\r\n";
        break;
    case 4:
        text += "\r\n";
        text += Indent;
        text += OrderLookup(order, "UserPayAccount", "") || " - " || OrderLookup(order, "UserPayBank", DefaultBank);
        text += DirectDebitAuthorisation(order, address, currency, texts);
        // Returning here skips the order's signature lines; the authorisation form has its own
        // signature line.
        return;
    default:
        break;   // the next blank line ends the line
    }
    // The signature line of the order.
    Blanks(text, 4);
    Line(text, STRING("----------------------------------------"));
    Line(text, Safe(texts.ShortDate) || " (Unterschrift/Signature)");
}

} // namespace

STRING OrderHeading(const STRING& text)
{
    // A null text gives just CR LF; a longer one is cut to HeadingWidth characters.
    STRING heading = text.NotNull() ? text.Left(HeadingWidth) : STRING("");
    heading += "\r\n";
    return heading;
}

STRING BuildOrderText(STRINGARRAY& order, STRINGARRAY& distributor, const ORDERDOCUMENTTEXTS& texts)
{
    STRING appName = OrderLookup(order, "AppName", ""), appVersion = OrderLookup(order, "AppVersion", "");
    STRING address = OrderLookup(distributor, "Distributor", "");
    STRING currency = OrderLookup(distributor, "Currency", "");
    STRING hyphens24("------------------------");
    const STRING& titles = texts.SectionTitles;
    std::vector<SLOT> slots = OrderedSlots(order, distributor);

    STRING text("");
    text += OrderHeading("--- " || Field(titles, 0) || " " || hyphens24 || "--------------");
    text += Indent;
    // The indent on a line of its own, before the distributor's address.
    text += "\r\n";
    AddressLines(text, address);

    Blanks(text, 3);
    text += OrderHeading("--- " || Field(titles, 1) || " " || hyphens24 || "--------------");
    Blanks(text, 1);
    for (const char* key : {"UserName", "UserAddress1", "UserAddress2", "UserCity", "UserCountry"})
        Line(text, OrderLookup(order, key, ""));
    Blanks(text, 1);
    for (const char* key : {"UserPhone", "UserFax", "UserEmail"})
        Line(text, OrderLookup(order, key, ""));

    Blanks(text, 3);
    // This heading names the product and its version between the title and the hyphens.
    text += OrderHeading("--- " || Field(titles, 2) || " [" || appName || " " || appVersion || "] " || hyphens24);
    Blanks(text, 1);
    text += ProductBlock(slots, currency, texts);
    Line(text, STRING(""));
    Line(text, "     (" || Safe(texts.PricesIn) || " " || currency || ")");
    Line(text, STRING(""));
    STRING summary = ArticleSummary(slots);
    if (summary.Length() > 0)
        Line(text, "=> " || summary);
    STRING reference = OrderLookup(order, "UserLicense", "");
    // The licence field is printed as a reference only when the customer filled it in.
    if (reference.Length() > 0)
        Line(text, "=> Ref: " || reference);

    Blanks(text, 3);
    text += OrderHeading("--- " || Field(titles, 3) || " " || hyphens24 || "---------------");
    Blanks(text, 1);
    PaymentSection(text, order, distributor, address, currency, texts);

    STRING comment = OrderLookup(order, "UserComment", "");
    // A comment of a single character is left out. A real one starts on a new page, marked by a
    // form feed.
    if (comment.Length() > 1) {
        text += "\f";
        Blanks(text, 2);
        text += "\r\n";
        text += OrderHeading("--- " || Field(titles, 4) || " " || appName || " " || appVersion || "  " || hyphens24);
        Blanks(text, 1);
        // The comment goes in as stored, whose lines RewrapComment already ended in CR LF.
        text += comment || "\r\n";
        text += "\r\n";
        text += OrderLookup(order, "UserName", "") || "\r\n";
        text += OrderLookup(order, "UserEmail", "") || "\r\n";
    }
    return text;
}
