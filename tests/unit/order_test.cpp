// The order form without windows: order.cfg with its defaults and what is
// saved of it, the distributor choice, totals and shipping, the product
// rules, the expiry day and the comment as it is stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assertlog.h"
#include "order.h"
#include "stringtext.h"
#include "filebytes.h"

namespace fs = std::filesystem;

namespace {

// Drives the order logic through its free functions and the globals OrderConfig and
// DistributorConfig, with no windows involved. Tests that touch files use the OrderFolder fixture,
// which gives each test a fresh temporary current directory and empty globals, so loads, saves and
// assertion logs cannot leak from one test into the next. Table-driven cases build STRINGARRAYs
// with Array, pass them to the computing functions and compare the text results. Product rules are
// checked through SCRIPTEDRULES, a RULEHOST that returns message templates tagged with their
// string id and records each question, so a case states its expected outcome as the list of
// questions asked.
STRINGARRAY Array(const std::vector<std::pair<std::string, std::string>>& keys)
{
    STRINGARRAY array;
    for (const auto& kv : keys)
        array.Value(kv.first.c_str()) = kv.second.c_str();
    return array;
}

// A folder of its own, current while the test runs (the assertion log lands
// in the current directory).
class OrderFolder : public testing::Test {
protected:
    // The random number keeps runs from sharing a folder; the globals are reset here because the
    // order functions keep their state in them from one test to the next.
    void SetUp() override
    {
        std::random_device random;
        folder = fs::temp_directory_path() / ("order_test_" + std::to_string(random()));
        fs::create_directories(folder);
        previous = fs::current_path();
        fs::current_path(folder);
        OrderConfig = STRINGARRAY();
        DistributorConfig = STRINGARRAY();
    }
    void TearDown() override
    {
        // The old directory is restored first so the folder is no longer current when it is
        // removed.
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    // Binary mode writes the \r\n line ends exactly as given, with no newline translation.
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder / name, std::ios::binary) << text; }

    fs::path folder, previous;
};

// --- order.cfg -----------------------------------------------------------------

TEST_F(OrderFolder, DefaultsFillOnlyMissingKeysAndAppHelpGetsAContext)
{
    // UserCity is present but empty, so no default may replace it; Amt5, IdIcon and the payment
    // fields are absent and must take their defaults.
    Write("order.cfg", "AppName=Tool\r\nUserCity=\r\nUserPayMethod=2\r\nAmt3=7\r\nAppHelp=order.hlp\r\n");
    ASSERT_TRUE(LoadOrderConfig("order.cfg", ".eng", "2026-12-16"));
    EXPECT_EQ(Text(OrderConfig.Value("UserCity")), "");   // present and empty: stays empty
    EXPECT_EQ(Text(OrderConfig.Value("UserPayMethod")), "2");
    EXPECT_EQ(Text(OrderConfig.Value("Amt3")), "7");
    EXPECT_EQ(Text(OrderConfig.Value("Amt5")), "0");
    EXPECT_EQ(Text(OrderConfig.Value("IdIcon")), "3");
    EXPECT_EQ(Text(OrderConfig.Value("UserPayCreditcard")), "0000-0000-0000-0000");
    EXPECT_EQ(Text(OrderConfig.Value("UserPayExp")), "00/00");
    EXPECT_EQ(Text(OrderConfig.Value("UserPayBank")), "000 000 00 - xxxxxxxxxxx");
    EXPECT_EQ(Text(OrderConfig.Value("AppHelp")), "*|0");
    EXPECT_FALSE(OrderPricesExpired);
    // OrderHelp splits a help value at the bar into file and context number, so order.hlp|12 gives
    // file order.hlp and context 12.
    EXPECT_EQ(OrderHelp(OrderConfig.Value("AppHelp")).Context, 0);
    EXPECT_EQ(OrderHelp("order.hlp|12").Context, 12);
    EXPECT_EQ(Text(OrderHelp("order.hlp|12").File), "order.hlp");
}

TEST_F(OrderFolder, MissingOrderCfgAssertsAndTheRunGoesOnWithDefaults)
{
    // ASSERTLOG collects the assertions raised while it lives; the failed load raises one on rc,
    // logged from order.cpp, yet the defaults are still filled in.
    ASSERTLOG asserts;
    EXPECT_FALSE(LoadOrderConfig("order.cfg", ".eng", "2026-12-16"));
    EXPECT_TRUE(asserts.Raised("rc"));
    EXPECT_NE(asserts.Text().find("order.cpp"), std::string::npos);
    EXPECT_EQ(Text(OrderConfig.Value("UserPayMethod")), "0");
}

TEST(OrderExpiry, PricesAreValidOnTheDayItself)
{
    struct {
        const char* expire;
        bool expired;
    } cases[] = {
        {"2026-12-16", false}, {"2026-12-15", true}, {"2026-12-17", false},
        {"2025-12-31", true},  {"", false},         {nullptr, false},
    };
    // Only a day strictly before today counts as expired: against 2026-12-16, 2026-12-15 is
    // expired while the same day or a later one is not, and an empty or null expiry never expires.
    for (const auto& c : cases)
        EXPECT_EQ(PricesExpiredOn(STRING(c.expire), "2026-12-16"), c.expired) << (c.expire ? c.expire : "<null>");
}

TEST_F(OrderFolder, ExpireBeforeTodaySetsTheFlagAtLoad)
{
    Write("order.cfg", "Expire=2026-12-15\r\n");
    LoadOrderConfig("order.cfg", ".eng", "2026-12-16");
    EXPECT_TRUE(OrderPricesExpired);
    // Loading again with today equal to the expiry day clears the flag, so each load sets it
    // afresh rather than keeping the earlier value.
    LoadOrderConfig("order.cfg", ".eng", "2026-12-15");
    EXPECT_FALSE(OrderPricesExpired);
}

// What the customer entered comes back next time; card data never reaches
// the file, and the vendor's texts in other languages stay in it.
TEST_F(OrderFolder, SavedConfigKeepsEntriesAndVariantsButNoCardData)
{
    Write("order.cfg",
          "AppName=Tool\r\nWelcomeMsg=Welcome\r\nWelcomeMsg.ger=Willkommen\r\nWelcomeMsg.fre=Bienvenue\r\n"
          "UserPayCreditcard=4111-1111-1111-1111\r\nUserPayExp.ger=12/29\r\n");
    // With the .ger suffix, WelcomeMsg.ger overrides WelcomeMsg in memory, but the saved file must
    // still hold the base text and every variant as they were read.
    LoadOrderConfig("order.cfg", ".ger", "2026-12-16");
    EXPECT_EQ(Text(OrderConfig.Value("WelcomeMsg")), "Willkommen");
    OrderConfig.Value("UserName") = "Erika Mustermann";
    OrderConfig.Value("UserPayAccount") = "1234567";
    OrderConfig.Value("UserPayCreditcard") = "5555-4444-3333-2222";
    OrderConfig.Value("UserPayExp") = "11/28";
    ASSERT_TRUE(SaveOrderConfig("order.cfg"));

    std::string saved = ReadAll(folder / "order.cfg");
    // Card number and expiry are left out under both their base and language keys, and neither the
    // values read from the file nor the ones entered since may appear anywhere in it.
    for (const char* secret : {"UserPayCreditcard", "UserPayExp", "5555", "4111", "11/28", "12/29"})
        EXPECT_EQ(saved.find(secret), std::string::npos) << secret;
    STRINGARRAY again;
    ASSERT_TRUE(again.Load((folder / "order.cfg").string().c_str()));
    EXPECT_EQ(Text(again.Value("UserName")), "Erika Mustermann");
    EXPECT_EQ(Text(again.Value("UserPayAccount")), "1234567");
    EXPECT_EQ(Text(again.Value("WelcomeMsg")), "Welcome");
    EXPECT_EQ(Text(again.Value("WelcomeMsg.ger")), "Willkommen");
    EXPECT_EQ(Text(again.Value("WelcomeMsg.fre")), "Bienvenue");
}

// --- distributors ----------------------------------------------------------------

TEST(OrderDistributors, EntriesAndTheFileChosenByName)
{
    // Entries are split at bars and each entry at a semicolon into file and name; the empty entry
    // of the double bar is skipped, so the count is 3, and an entry with no name uses its file as
    // its name.
    STRING list("north.cfg;North Books|south.cfg;South Soft||bare.cfg");
    ASSERT_EQ(DistributorCount(list), 3);
    EXPECT_EQ(Text(DistributorEntry(list, 1).File), "south.cfg");
    EXPECT_EQ(Text(DistributorEntry(list, 1).Name), "South Soft");
    EXPECT_EQ(Text(DistributorEntry(list, 2).Name), "bare.cfg");

    // Names match without regard to case; with no name chosen the first entry's file is used, and
    // with an empty list the fallback x.cfg.
    EXPECT_EQ(Text(ChosenDistributorFile(list, "south soft", "x.cfg")), "south.cfg");
    EXPECT_EQ(Text(ChosenDistributorFile(list, STRING(), "x.cfg")), "north.cfg");   // nothing chosen: the first
    EXPECT_EQ(Text(ChosenDistributorFile(STRING(), STRING(), "x.cfg")), "x.cfg");
    {
        ASSERTLOG asserts;
        // A name that matches no entry raises the tok.NotNull() assertion and falls back to the
        // given file.
        EXPECT_EQ(Text(ChosenDistributorFile(list, "Nobody", "x.cfg")), "x.cfg");
        EXPECT_TRUE(asserts.Raised("tok.NotNull()"));
    }
}

TEST_F(OrderFolder, DistributorFileGetsRuleAndArticleDefaultsAndAFailedLoadKeepsTheOld)
{
    Write("north.cfg", "Currency=EUR\r\nCurrency.ger=Euro\r\nRule2=I1\r\nArtNo2=A-2\r\n");
    // The .ger suffix makes Currency.ger win, and Rule and ArtNo keys missing from the file
    // default to *.
    ASSERT_TRUE(LoadDistributorConfig("north.cfg", ".ger"));
    EXPECT_EQ(Text(DistributorConfig.Value("Currency")), "Euro");
    EXPECT_EQ(Text(DistributorConfig.Value("Rule2")), "I1");
    EXPECT_EQ(Text(DistributorConfig.Value("Rule0")), "*");
    EXPECT_EQ(Text(DistributorConfig.Value("ArtNo5")), "*");
    ASSERTLOG asserts;
    // A missing file asserts on ok, with the file name in the log, and leaves the values loaded
    // before in place, as Rule2 shows.
    EXPECT_FALSE(LoadDistributorConfig("missing.cfg", ".ger"));
    EXPECT_TRUE(asserts.Raised("ok"));
    EXPECT_NE(asserts.Text().find("missing.cfg"), std::string::npos);
    EXPECT_EQ(Text(DistributorConfig.Value("Rule2")), "I1");
}

// --- totals ----------------------------------------------------------------------

TEST(OrderTotals, ShippingOnceAtTheHighestRateOfTheOrderedProducts)
{
    // Each Price<n> holds a price, optionally followed by a bar and a shipping rate; the subtotal
    // sums price times amount, and shipping is the highest rate among the ordered products,
    // charged once. Two products: 49.00*2 + 20.00*3 = 158.00, shipping max(10, 5) = 10.00, total
    // 168.00.
    struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> prices;   // Price<n> of the distributor
        std::vector<std::pair<std::string, std::string>> amounts;  // Amt<n> of the order
        const char *subtotal, *shipping, *total;
    } cases[] = {
        {"two products", {{"Price2", "49.00|10"}, {"Price4", "20.00|5"}}, {{"Amt2", "2"}, {"Amt4", "3"}},
         "158.00", " 10.00", "168.00"},
        {"nothing ordered", {{"Price2", "49.00|10"}}, {{"Amt2", "0"}}, "  0.00", "  0.00", "  0.00"},
        {"hidden slot never counts", {{"Prod1", "Hidden"}, {"Price1", "*"}, {"Price3", "5|2"}},
         {{"Amt1", "4"}, {"Amt3", "1"}}, "  5.00", "  2.00", "  7.00"},
        {"missing price is not offered", {}, {{"Amt0", "3"}}, "  0.00", "  0.00", "  0.00"},
        {"no shipping field", {{"Price0", "9.99"}}, {{"Amt0", "3"}}, " 29.97", "  0.00", " 29.97"},
        {"price that is no number", {{"Price0", "free|4"}}, {{"Amt0", "2"}}, "  0.00", "  4.00", "  4.00"},
        {"unordered slot ships nothing", {{"Price0", "10|30"}, {"Price5", "1.5|3"}}, {{"Amt5", "999"}},
         "1498.50", "  3.00", "1501.50"},
    };
    // A * price hides the slot, so its amount of 4 is ignored and 5 + 2 = 7.00 remains; a price
    // that is no number counts as 0 while its rate of 4 still applies; slot 0's rate of 30 is
    // ignored because nothing of it is ordered, so 999 * 1.5 = 1498.50 plus 3.00. AmountText
    // right-aligns to six characters, as in "  0.00".
    for (const auto& c : cases) {
        STRINGARRAY distributor = Array(c.prices);
        STRINGARRAY order = Array(c.amounts);
        ORDERTOTALS totals = ComputeOrderTotals(order, distributor);
        EXPECT_EQ(Text(AmountText(totals.Subtotal)), c.subtotal) << c.name;
        EXPECT_EQ(Text(AmountText(totals.Shipping)), c.shipping) << c.name;
        EXPECT_EQ(Text(AmountText(totals.Total)), c.total) << c.name;
    }
}

TEST(OrderTotals, UpdateWritesTheThreeTextsAndAddsNoKeys)
{
    // This test runs without the fixture, so it sets both globals itself.
    OrderConfig = Array({{"Amt2", "2"}, {"Amt4", "3"}});
    DistributorConfig = Array({{"Price2", "49.00|10"}, {"Price4", "20.00|5"}});
    UpdateOrderTotals();
    EXPECT_EQ(Text(SubtotalText), "158.00");
    EXPECT_EQ(Text(ShippingText), " 10.00");
    EXPECT_EQ(Text(TotalText), "168.00");
    EXPECT_EQ(OrderConfig.Count(), 2);   // reading Amt0 and the rest added nothing
}

// --- product rules ----------------------------------------------------------------

// Answers the rule questions from a script and records what was asked.
class SCRIPTEDRULES : public RULEHOST {
public:
    explicit SCRIPTEDRULES(std::vector<bool> answers = {}) : Answers(std::move(answers)) {}
    // Every text except ORDER_STRING_CORRECT is the id followed by the two placeholders, so each
    // recorded question shows which message was chosen and what the names became; the trailing ?
    // in the expected questions is the ORDER_STRING_CORRECT text appended.
    STRING Text(int id) override
    {
        if (id == ORDER_STRING_CORRECT)
            return "?";
        STRING text;
        text.Format("%d:$PRODSOURCE/$PRODDEPEND", id);
        return text;
    }
    bool AskCorrection(const STRING& message) override
    {
        Asked.push_back(std::string(message));
        // Answers are used in the order the questions come: the nth question gets the nth answer,
        // and any question past the end of the list gets No.
        return Asked.size() <= Answers.size() && Answers[Asked.size() - 1];
    }
    std::vector<bool> Answers;   // missing answers: No
    std::vector<std::string> Asked;
};

// Six products, each priced; the quantities and rules come from the case.
struct RULECASE {
    const char* name;
    const char* amounts;   // Amt0..Amt5, one digit each
    std::vector<std::pair<int, std::string>> rules;
    std::vector<std::string> asked;
};

// Names every slot P<n> and prices it 10|1 so that each slot is offered; amounts must hold one
// digit per slot up to ORDER_SLOTS, and rules are set only for the slots the case lists.
std::vector<std::string> RunRules(const RULECASE& c, const char* today = "2026-12-16")
{
    STRINGARRAY order, distributor;
    for (int slot = 0; slot < ORDER_SLOTS; ++slot) {
        order.Value(SlotKey("Amt", slot)) = std::string(1, c.amounts[slot]).c_str();
        distributor.Value(SlotKey("Prod", slot)) = ("P" + std::to_string(slot)).c_str();
        distributor.Value(SlotKey("Price", slot)) = "10|1";
    }
    for (const auto& rule : c.rules)
        distributor.Value(SlotKey("Rule", rule.first)) = rule.second.c_str();
    SCRIPTEDRULES host;
    // With no answers scripted every question gets No, so the check must run to its end and return
    // true.
    EXPECT_TRUE(CheckProductRules(order, distributor, today, host)) << c.name;
    return host.Asked;
}

TEST(OrderRules, EachKindFiresWhenItShould)
{
    RULECASE cases[] = {
        {"no rule", "111111", {{0, "*"}}, {}},
        {"D: needs exactly one, the last listed is named", "210000", {{1, "D0;2"}}, {"3132:P1/P2?"}},
        {"D: one listed slot with exactly one copy", "010100", {{1, "D0;3"}}, {}},
        {"D: two copies are not one", "120000", {{0, "D1"}}, {"3132:P0/P1?"}},
        {"D: leading Ds stripped", "110000", {{1, "DD0"}}, {}},
        {"D: empty list", "010000", {{1, "D"}}, {}},
        {"I: fires when the other is not ordered", "100000", {{0, "I3"}}, {"3131:P0/P3?"}},
        {"I: quiet when it is", "100100", {{0, "I3"}}, {}},
        {"X: fires when the other is ordered", "100200", {{0, "X3"}}, {"3130:P0/P3?"}},
        {"X: quiet when it is not", "100000", {{0, "X3"}}, {}},
        {"S: once per check", "110000", {{0, "S"}, {1, "S|S"}}, {"3136:P0/?"}},
        {"U: always", "001000", {{2, "U"}}, {"3135:P2/?"}},
        {"unordered slots are not checked", "000000", {{0, "U"}, {1, "I2"}}, {}},
        {"tokens in order, every answer No", "100000", {{0, "U|I4|X5|*"}}, {"3135:P0/?", "3131:P0/P4?"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunRules(c), c.asked) << c.name;
}

TEST(OrderRules, OfferEndsTheDayAfterItsDateAndAMalformedDateNeverFires)
{
    // A T date is the last valid day: on 2003-12-31 nothing is asked, and on the next day the
    // offer has ended; a date of nine characters or one with slashes never fires.
    RULECASE until{"T", "100000", {{0, "T2003-12-31"}}, {}};
    EXPECT_TRUE(RunRules(until, "2003-12-31").empty());
    EXPECT_EQ(RunRules(until, "2004-01-01"), std::vector<std::string>{"3134:P0/?"});
    RULECASE nine{"T nine characters", "100000", {{0, "T2003-1-31"}}, {}};
    EXPECT_TRUE(RunRules(nine, "2026-12-16").empty());
    RULECASE slashes{"T wrong separators", "100000", {{0, "T2003/12/31"}}, {}};
    EXPECT_TRUE(RunRules(slashes, "2026-12-16").empty());
}

TEST(OrderRules, YesStopsTheCheckForACorrection)
{
    STRINGARRAY order = Array({{"Amt0", "1"}, {"Amt1", "1"}});
    STRINGARRAY distributor = Array({{"Price0", "1"}, {"Price1", "1"}, {"Rule0", "U|U"}, {"Rule1", "U"},
                                     {"Prod0", "Base"}, {"Prod1", "Addon"}});
    // A first answer of Yes makes the check return false at once, so only the first U of Base is
    // asked; with every answer No, each of the three U tokens is asked.
    SCRIPTEDRULES yes({true});
    EXPECT_FALSE(CheckProductRules(order, distributor, "2026-12-16", yes));
    EXPECT_EQ(yes.Asked, std::vector<std::string>{"3135:Base/?"});
    SCRIPTEDRULES no;
    EXPECT_TRUE(CheckProductRules(order, distributor, "2026-12-16", no));
    EXPECT_EQ(no.Asked.size(), 3u);
}

TEST(OrderRules, HiddenSlotsCountNowhere)
{
    // Slot 3 is ordered from an earlier distributor, but this one does not
    // offer it: I3 fires, X3 does not, its own U is never asked.
    STRINGARRAY order = Array({{"Amt0", "1"}, {"Amt3", "1"}});
    // With no Prod keys given, both names in the question come out as *.
    STRINGARRAY distributor = Array({{"Price0", "1"}, {"Price3", "*"}, {"Rule0", "I3|X3"}, {"Rule3", "U"}});
    SCRIPTEDRULES host;
    EXPECT_TRUE(CheckProductRules(order, distributor, "2026-12-16", host));
    EXPECT_EQ(host.Asked, std::vector<std::string>{"3131:*/*?"});
}

TEST(OrderRules, UnknownLetterAssertsAndIsSkipped)
{
    ASSERTLOG asserts;
    // Q is no known rule letter: it raises one FALSE assertion from order.cpp, and the rest of the
    // rule still runs, so U is asked.
    RULECASE c{"unknown", "100000", {{0, "Q1|U"}}, {}};
    EXPECT_EQ(RunRules(c), std::vector<std::string>{"3135:P0/?"});
    EXPECT_EQ(asserts.Count("FALSE"), 1);
    EXPECT_NE(asserts.Text().find("order.cpp"), std::string::npos);
}

// --- page texts --------------------------------------------------------------------

TEST(OrderTexts, CommentIsStoredInLinesOfAtMostFifty)
{
    // The letters cycle through the alphabet so that each cut point can be seen in the output.
    std::string long120(120, 'a');
    for (int i = 0; i < 120; ++i)
        long120[i] = static_cast<char>('a' + i % 26);
    struct {
        std::string in, out;
    } cases[] = {
        {long120 + "\r\n\r\nend", long120.substr(0, 50) + "\r\n" + long120.substr(50, 50) + "\r\n" +
                                      long120.substr(100) + "\r\nend\r\n"},
        {std::string(50, 'x'), std::string(50, 'x') + "\r\n"},
        {std::string(51, 'x'), std::string(50, 'x') + "\r\nx\r\n"},
        {"one\ntwo\r\n", "one\r\ntwo\r\n"},
        {"\r\n\r\n", ""},
        {"", ""},
    };
    // Lines longer than 50 are cut into pieces of 50, so 120 characters become 50, 50 and 20, and
    // 51 give a second line of one; blank lines are dropped, a bare LF becomes CRLF and every kept
    // line ends in CRLF.
    for (const auto& c : cases)
        EXPECT_EQ(Text(RewrapComment(c.in.c_str())), c.out) << c.in;
    EXPECT_EQ(Text(RewrapComment(STRING())), "");
}

TEST(OrderTexts, FirstLinePricingAddressAndDirectDebit)
{
    // FirstLine stops at the first CR or LF, and an empty string gives an empty line.
    EXPECT_EQ(Text(FirstLine("Order now\r\nsecond")), "Order now");
    EXPECT_EQ(Text(FirstLine("a\nb")), "a");
    EXPECT_EQ(Text(FirstLine(STRING())), "");

    // The address is cut back to the site root before the common path is added, as the about/ case
    // shows; with 9 the page ends in .html, with 7 in .htm.
    EXPECT_EQ(Text(PricingAddress("http://www.torvo.example/", 9)), "http://www.torvo.example/common/order.html#pricing");
    EXPECT_EQ(Text(PricingAddress("http://www.torvo.example/about/", 7)),
              "http://www.torvo.example/common/order.htm#pricing");

    STRINGARRAY none, on = Array({{"BankEinzug", "1"}}), off = Array({{"BankEinzug", "0"}});
    // DirectDebitShowCommand yields 1 only when BankEinzug is 1, and asking for the key adds
    // nothing to the array.
    EXPECT_EQ(DirectDebitShowCommand(none), 0);
    EXPECT_EQ(DirectDebitShowCommand(on), 1);
    EXPECT_EQ(DirectDebitShowCommand(off), 0);
    EXPECT_FALSE(none.Has("BankEinzug"));
}

} // namespace
