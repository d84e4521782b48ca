// The order text, byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "orderdocument.h"

namespace {

using VALUES = std::map<std::string, std::string>;

// The map iterates keys in sorted order, so the array is filled alphabetically.
STRINGARRAY Array(const VALUES& values)
{
    STRINGARRAY array;
    for (auto& v : values)
        array.Value(v.first.c_str()) = v.second.c_str();
    return array;
}

// Amt0 to Amt3 are the quantities of products 0 to 3. UserPayMethod "0" picks the first name in
// PayMethods.
VALUES SampleOrder()
{
    return {{"AppName", "Foo"},
            {"AppVersion", "5.0"},
            {"UserName", "Anna Kovacs"},
            {"UserAddress1", "Main Street 1"},
            {"UserAddress2", ""},
            {"UserCity", "1000 Budapest"},
            {"UserCountry", "Hungary"},
            {"UserPhone", "+36 1 234"},
            {"UserFax", ""},
            {"UserEmail", "anna@example.com"},
            {"UserLicense", "A-100"},
            {"UserPayMethod", "0"},
            {"UserPayCreditcard", "4111-1111-1111-1111"},
            {"UserPayExp", "12/29"},
            {"UserPayAccount", "123456"},
            {"UserPayBank", "100 200 30 - Budapest Bank"},
            {"UserComment", "Please ship fast.\r\n"},
            {"Amt0", "3"},
            {"Amt1", "0"},
            {"Amt2", "1"},
            {"Amt3", "2"}};
}

// Product 3 has price "*", and despite quantity 2 it prints no line, so "*" excludes a product.
// ArtNo "*" keeps product 2 out of the article summary. Only the part of a price before "|"
// appears in the amounts.
VALUES SampleDistributor()
{
    return {{"Distributor", "Torvo GmbH\nPostfach 1\n12345 Berlin"},
            {"Currency", "EUR"},
            {"DistributorBank", "Bank 12 34 56"},
            {"Prod0", "Foo Standard"},
            {"Price0", "19.90|5"},
            {"ArtNo0", "F-1"},
            {"Prod1", "Foo Pro"},
            {"Price1", "49.00|10"},
            {"Prod2", "Foo Manual"},
            {"Price2", "9.50"},
            {"ArtNo2", "*"},
            {"Prod3", "Not offered"},
            {"Price3", "*"}};
}

// The totals are given as finished strings and printed as they stand. For example, " 69.20" is
// 59.70 + 9.50, and " 74.20" adds the 5.00 shipping.
ORDERDOCUMENTTEXTS SampleTexts()
{
    ORDERDOCUMENTTEXTS texts;
    texts.SectionTitles = "Distributor|Customer|Products|Payment|Comment";
    texts.TotalLabels = "Subtotal|Shipping|Total";
    texts.PayMethods = "VISA card|MasterCard|Bank transfer (prepayment)|Cash on delivery|Direct debit|Cheque";
    texts.PricesIn = "Prices in";
    // The builder doesn't compute these; changing quantities in other tests leaves these totals
    // unchanged.
    texts.SubtotalText = " 69.20";
    texts.ShippingText = "  5.00";
    texts.TotalText = " 74.20";
    texts.ShortDate = "12/16/2026";
    texts.IsoDate = "2026-12-16";
    return texts;
}

std::string Build(const VALUES& order, const VALUES& distributor, const ORDERDOCUMENTTEXTS& texts = SampleTexts())
{
    STRINGARRAY o = Array(order), d = Array(distributor);
    STRING text = BuildOrderText(o, d, texts);
    return std::string(text.Buffer, (size_t)text.Length());
}

// values is taken by copy, so the samples stay intact. A change both overrides existing keys and
// adds new ones.
VALUES With(VALUES values, const VALUES& changes)
{
    for (auto& c : changes)
        values[c.first] = c.second;
    return values;
}

// The text from the first line that starts with start up to (not including)
// the first later line that starts with end (or to the end of the text).
std::string Section(const std::string& text, const std::string& start, const std::string& end = "")
{
    size_t from = text.find(start);
    // A readable marker makes the failing EXPECT_EQ show which start was missing.
    if (from == std::string::npos)
        return "<no " + start + ">";
    // The end is searched only after the start text. So " \r\n" can't match inside a start of "
    // \r\n".
    size_t to = end.empty() ? std::string::npos : text.find(end, from + start.size());
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Four blank lines, the rule, then ShortDate with the label. This closes the payment section for
// every method but direct debit.
const char* const Signature = " \r\n \r\n \r\n \r\n"
                              "  ----------------------------------------\r\n"
                              "  12/16/2026 (Unterschrift/Signature)\r\n";

} // namespace

TEST(OrderDocument, WholeOrderByteForByte)
{
    // Each heading is padded with hyphens to 45 characters. Distributor lines get two leading
    // blanks and CR LF. Amounts are right-aligned in a 44-character line. The comment page starts
    // after a form feed.
    const std::string expected =
        "--- Distributor -----------------------------\r\n"
        "  \r\n"
        "  Torvo GmbH\r\n"
        "  Postfach 1\r\n"
        "  12345 Berlin\r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        "--- Customer --------------------------------\r\n"
        " \r\n"
        "  Anna Kovacs\r\n"
        "  Main Street 1\r\n"
        "  \r\n"
        "  1000 Budapest\r\n"
        "  Hungary\r\n"
        " \r\n"
        "  +36 1 234\r\n"
        "  \r\n"
        "  anna@example.com\r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        "--- Products [Foo 5.0] ----------------------\r\n"
        " \r\n"
        "  3x  Foo Standard                    59.70\r\n"
        "  1x  Foo Manual                       9.50\r\n"
        "                                 ----------\r\n"
        "      Subtotal                   EUR  69.20\r\n"
        "      Shipping                         5.00\r\n"
        "                                 ==========\r\n"
        "      Total                      EUR  74.20\r\n"
        "  \r\n"
        "       (Prices in EUR)\r\n"
        "  \r\n"
        "  => F-1x3x19.90\r\n"
        "  => Ref: A-100\r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        "--- Payment ---------------------------------\r\n"
        " \r\n"
        "  VISA card: 4111-1111-1111-1111   12/29\r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        "  ----------------------------------------\r\n"
        "  12/16/2026 (Unterschrift/Signature)\r\n"
        "\f \r\n"
        " \r\n"
        "\r\n"
        "--- Comment Foo 5.0  ------------------------\r\n"
        " \r\n"
        "Please ship fast.\r\n"
        "\r\n"
        "\r\n"
        "Anna Kovacs\r\n"
        "anna@example.com\r\n";
    EXPECT_EQ(expected, Build(SampleOrder(), SampleDistributor()));
}

TEST(OrderDocument, ProductLinesCutAndWiden)
{
    struct {
        const char* name;
        const char* price;
        const char* quantity;
        const char* line;
    } cases[] = {
        {"Foo Standard", "19.90", "3", "  3x  Foo Standard                    59.70\r\n"},
        {"A product name of exactly forty chars!!!", "1234.5", "1",
         "  1x  A product name of exactly for  1234.50\r\n"},   // 29 characters and a blank; seven digits
        {"Box", "0.333", "999", "  999xBox                            332.67\r\n"},
        {"Free", "gratis", "2", "  2x  Free                             0.00\r\n"},   // not a number: 0
    };
    for (auto& c : cases) {
        std::string text = Build(With(SampleOrder(), {{"Amt0", c.quantity}, {"Amt2", "0"}}),
                                 With(SampleDistributor(), {{"Prod0", c.name}, {"Price0", c.price}}));
        // The section runs from the quantity to the first CR LF, which is why "\r\n" is appended
        // for the comparison.
        EXPECT_EQ(c.line, Section(text, "  " + std::string(c.quantity) + "x", "\r\n") + "\r\n") << c.name;
    }
}

TEST(OrderDocument, ArticleSummaryAndReference)
{
    struct {
        VALUES order, distributor;
        // Each ordered product with an article number other than "*" adds "number x quantity x
        // price". The Ref line appears only for a non-empty UserLicense.
        const char* lines;   // between "(Prices in EUR)" and the payment section
    } cases[] = {
        {{}, {}, "  \r\n  => F-1x3x19.90\r\n  => Ref: A-100\r\n"},
        {{{"Amt1", "2"}, {"UserLicense", ""}}, {{"ArtNo1", "P-2"}, {"ArtNo2", "M-3"}},
         "  \r\n  => F-1x3x19.90, P-2x2x49.00, M-3x1x9.50\r\n"},   // prices as written
        {{{"UserLicense", ""}}, {{"ArtNo0", "*"}}, "  \r\n"},
        {{{"Amt0", "0"}}, {{"ArtNo2", "M-3"}, {"Price2", "9.50 ,|2"}}, "  \r\n  => M-3x1x9.50\r\n  => Ref: A-100\r\n"},
    };
    for (auto& c : cases) {
        std::string text = Build(With(SampleOrder(), c.order), With(SampleDistributor(), c.distributor));
        std::string after = Section(text, "       (Prices in EUR)\r\n", "--- Payment");
        // Three blank " \r\n" lines always separate the summary from the payment heading.
        EXPECT_EQ("       (Prices in EUR)\r\n" + std::string(c.lines) + " \r\n \r\n \r\n", after);
    }
}

TEST(OrderDocument, AddressWithLfOrCrLf)
{
    for (const char* address : {"Torvo GmbH\nPostfach 1\n12345 Berlin", "Torvo GmbH\r\nPostfach 1\r\n12345 Berlin"}) {
        std::string text = Build(SampleOrder(), With(SampleDistributor(), {{"Distributor", address}}));
        // LF-only and CR LF addresses must produce the same CR LF lines, each with two leading
        // blanks.
        EXPECT_EQ("  \r\n  Torvo GmbH\r\n  Postfach 1\r\n  12345 Berlin\r\n", Section(text, "  \r\n", " \r\n"));
    }
}

TEST(OrderDocument, PaymentSectionOfEachMethod)
{
    const std::string authorisationStart = "  123456 - 100 200 30 - Budapest Bank\f";
    struct {
        const char* method;
        std::string section;   // from the method's line up to the comment page
    } cases[] = {
        {"0", "  VISA card: 4111-1111-1111-1111   12/29\r\n" + std::string(Signature)},
        {"1", "  MasterCard: 4111-1111-1111-1111   12/29\r\n" + std::string(Signature)},
        {"2", "  Bank transfer (prepayment)\r\n  Bank 12 34 56\r\n" + std::string(Signature)},
        {"3", "  Cash on delivery\r\n" + std::string(Signature)},
        {"5", "  Cheque" + std::string(Signature)},   // the first blank line ends the name's line
        {"7", "  " + std::string(Signature)},
    };
    for (auto& c : cases) {
        std::string text = Build(With(SampleOrder(), {{"UserPayMethod", c.method}}), SampleDistributor());
        // substr(50) skips the 45-character heading, its CR LF and one " \r\n" line: 45 + 2 + 3 =
        // 50.
        EXPECT_EQ(c.section, Section(text, "--- Payment", "\f").substr(50)) << "method " << c.method;
        EXPECT_EQ(std::string::npos, text.find("EINZUGS")) << c.method;
    }
    std::string debit = Build(With(SampleOrder(), {{"UserPayMethod", "4"}}), SampleDistributor());
    // For direct debit, account and bank share one line, and a form feed follows at once, starting
    // the authorisation page.
    EXPECT_EQ("  Direct debit\r\n" + authorisationStart, Section(debit, "  Direct debit", " \r\n \r\n"));
    EXPECT_EQ(std::string::npos, debit.find("Unterschrift/Signature"));   // the form has its own signature
    EXPECT_EQ(std::string::npos, debit.find("4111"));                     // no card data with direct debit
}

TEST(OrderDocument, DirectDebitAuthorisationWhole)
{
    const std::string form =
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
    // The length check makes an accidental edit of the form literal fail here, before any fill-in.
    ASSERT_EQ(728u, form.size());
    // Only the first occurrence is replaced, matching a fill that places each value once.
    auto fill = [](std::string text, const std::string& word, const std::string& value) {
        size_t at = text.find(word);
        return at == std::string::npos ? text : text.replace(at, word.size(), value);
    };
    std::string expected = form;
    // The user block is name, both address lines (the second empty), city and country, each ended
    // by CR LF. The name carries "$TOTAL" on purpose.
    expected = fill(expected, "$USER", "$TOTAL Kovacs\r\nMain Street 1\r\n\r\n1000 Budapest\r\nHungary\r\n");
    // The distributor is inserted with its LF line ends as stored, unlike the CR LF lines of the
    // distributor section.
    expected = fill(expected, "$DISTRIBUTOR", "Torvo GmbH\nPostfach 1\n12345 Berlin");
    // Matching "$TOTAL bei" leaves the "$TOTAL" inside the name untouched. The amount is TotalText
    // followed by the currency.
    expected = fill(expected, "$TOTAL bei", " 74.20 EUR bei");
    expected = fill(expected, "$ACCOUNT", "123456");
    expected = fill(expected, "$BANK", "100 200 30 - Budapest Bank");
    // The form uses IsoDate, while the signature line uses ShortDate.
    expected = fill(expected, "$DATE", "2026-12-16");

    // A name that holds a placeholder keeps it: the form is filled in one pass.
    std::string text = Build(With(SampleOrder(), {{"UserPayMethod", "4"}, {"UserName", "$TOTAL Kovacs"}}),
                             SampleDistributor());
    // The first form feed is the form's own, since the bank line ends right before it. The section
    // stops where the comment page begins.
    EXPECT_EQ(expected, Section(text, "\f", "\f \r\n \r\n\r\n--- Comment"));
}

TEST(OrderDocument, CommentPageFromTwoCharacters)
{
    struct {
        const char* comment;
        bool page;
    } cases[] = {{"", false}, {"x", false}, {"ok", true}, {"line one\r\nline two\r\n", true}};
    for (auto& c : cases) {
        std::string text = Build(With(SampleOrder(), {{"UserComment", c.comment}}), SampleDistributor());
        // A comment page, and with it any form feed, appears only for a comment of two or more
        // characters.
        EXPECT_EQ(c.page, text.find('\f') != std::string::npos) << c.comment;
        if (c.page)
            EXPECT_EQ("\f \r\n \r\n\r\n--- Comment Foo 5.0  ------------------------\r\n \r\n" + std::string(c.comment) +
                          "\r\n\r\nAnna Kovacs\r\nanna@example.com\r\n",
                      Section(text, "\f"));
        else
            EXPECT_EQ("  12/16/2026 (Unterschrift/Signature)\r\n", Section(text, "  12/16/2026"));
    }
}

TEST(OrderDocument, HeadingsCutAt45)
{
    ORDERDOCUMENTTEXTS texts = SampleTexts();
    std::string forty(40, 'T');
    texts.SectionTitles = (forty + "|Customer|" + forty + "x|Payment|Comment").c_str();
    std::string text = Build(SampleOrder(), SampleDistributor(), texts);
    // "--- " + 40 characters + " " is already 45, so no hyphens are added; with CR LF the line is
    // 47 bytes.
    EXPECT_EQ("--- " + forty + " \r\n", text.substr(0, 47));   // 45 characters: no hyphen left
    // With a 41-character title, "--- " + title reaches 45, and the " [Foo 5.0]" part is dropped.
    EXPECT_NE(std::string::npos, text.find("\r\n--- " + forty + "x\r\n"));   // "[Foo 5.0]" is cut off
    // OrderHeading only cuts and ends the line. A short heading gets no hyphens, so the padding
    // must already be in its input.
    EXPECT_EQ("--- x\r\n", std::string(OrderHeading("--- x").Buffer));
}

TEST(OrderDocument, ReadsTheConfigurationsWithoutChangingThem)
{
    STRINGARRAY order = Array({{"AppName", "Foo"}}), distributor = Array({});
    STRING text = BuildOrderText(order, distributor, ORDERDOCUMENTTEXTS());
    // Reading absent keys must not add them to either array, or the counts would grow.
    EXPECT_EQ(1, order.Count());
    EXPECT_EQ(0, distributor.Count());
    std::string s(text.Buffer, (size_t)text.Length());
    // No placeholder text from a missing value may reach the order text.
    EXPECT_EQ(std::string::npos, s.find("<NULL>"));
    // The defaults of order.cfg: method 0 with the card placeholders.
    EXPECT_NE(std::string::npos, s.find(": 0000-0000-0000-0000   00/00\r\n"));
}
