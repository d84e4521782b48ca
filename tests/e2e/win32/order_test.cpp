// The order form end to end: setup.exe -order runs from a folder with
// order.cfg and distributor files and is driven page by page by the UI
// driver; then order.cfg and the trace log are read back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setupfolder.h"
#include "stringarray.h"
#include "uidriver.h"
#include "wizard.h"

namespace ui = uidriver;
using e2e::KeyValues;

namespace {

// The marker control of each page (its dialog id).
enum {
    // Each page is recognised by the dialog id of its marker control, and these values are what
    // Page, Next and Back are given to name the page expected after a step.
    WELCOME = 2041, CHOICE = 2042, INFO = 2043, PRODUCTS = 2044, TOTALS = 2045, CUSTOMER = 2046,
    PAYMENT = 2047, COMMENT = 2048, DOCUMENT = 2049, OUTPUT = 2050, FINAL = 2051
};
// CANCEL and HELP use the standard IDCANCEL (2) and IDHELP (9) values; BACK, NEXT, TITLE and
// SUBTITLE are the frame's own controls.
enum { BACK = 10780, NEXT = 10781, CANCEL = 2, TITLE = 10782, SUBTITLE = 10783, HELP = 9 };

// TearDown and the finished-run test search the trace log and order.cfg for these exact strings,
// so the typed values must not occur there by chance.
const char* const CardNumber = "4111-2222-3333-4444";
const char* const CardExpiry = "12/29";

// Two distributors: North offers slots 1 and 4, with bank details, direct
// debit and a web page; South offers slots 0 to 2 and nothing else.
const KeyValues North = {{"Distributor", "North GmbH\r\nHafenweg 1\r\nHamburg"},
                         {"Currency", "EUR"},
                         {"OrderURL", "http://north.invalid/"},
                         {"DistributorBank", "IBAN DE00 1234"},
                         {"BankEinzug", "1"},
                         {"Prod1", "Base product"},
                         {"Price1", "49.00|10"},
                         {"Prod3", "Hidden product"},
                         {"Prod4", "Extension"},
                         {"Price4", "20.00|5"},
                         {"Rule4", "I1"}};
// Price fields hold two numbers, and the totals test traces them: with slot 1 and slot 4 of North
// ordered the shipping line is 10.00, with only slot 4 it is 5.00.
const KeyValues South = {{"Distributor", "South Ltd\r\nBristol"},
                         {"Currency", "GBP"},
                         {"Prod0", "Tool"},
                         {"Price0", "10.00|2"},
                         {"Prod1", "Base product"},
                         {"Price1", "40.00|4"},
                         {"Prod2", "Manual"},
                         {"Price2", "5.00|1"}};

class OrderTest : public e2e::WizardTest {
protected:
    void SetUp() override
    {
        // Set before Start, because Start calls WaitForFrame, which finds the frame by this title.
        frameTitle = "*Tool";
        folder.WriteConfig(North, "north.cfg");
        folder.WriteConfig(South, "south.cfg");
        // Distributor lists "file;shown name" pairs separated by '|'; tests narrow or change these
        // keys through Start's argument, and WelcomeMsg has two lines so the welcome test can
        // check that the subtitle shows only the first.
        base = {{"AppName", "Tool"}, {"AppVersion", "3.0"}, {"Distributor", "north.cfg;North|south.cfg;South"},
                {"DefaultDistributor", "north.cfg"}, {"WelcomeMsg", "First line\nSecond line"}};
    }
    void TearDown() override
    {
        // started is set only after a successful launch, so a run that never started has no logs
        // to check.
        if (started) {
            EXPECT_EQ(folder.AssertLog(), "") << "failed checks in setup.exe";
            std::string log = folder.TraceLog();
            EXPECT_EQ(log.find(CardNumber), std::string::npos) << "card number in the trace log";
            EXPECT_EQ(log.find(CardExpiry), std::string::npos) << "card expiry in the trace log";
        }
    }

    // Writes order.cfg (the base keys, changed and extended by more), starts
    // the order form and waits for its frame.
    void Start(const KeyValues& more = {}, const std::string& words = "/LANG:ENGL")
    {
        // order.cfg is rewritten on every call, so a second Start in one test begins from the base
        // keys again, not from what the previous run saved.
        folder.WriteConfig(e2e::Merged(base, more), "order.cfg");
        // /LOG:1 turns on the trace log that TearDown reads; the default /LANG:ENGL is needed
        // because the tests compare English texts.
        ASSERT_TRUE(folder.Start("-order /LOG:1 " + words)) << ui::LastError();
        started = true;
        WaitForFrame();
    }

    void CancelAndClose(const std::string& question = "The order is not complete yet.")
    {
        // Cancel asks a question; "no" lets the program close, and the exit code must then be 0.
        // The question is matched by substring, so a caller whose prompt differs passes another
        // part of it, such as "?".
        Press(CANCEL);
        EXPECT_NE(Answer("no").find(question), std::string::npos);
        EXPECT_EQ(folder.WaitForExit(), 0);
    }
    STRINGARRAY SavedConfig()
    {
        STRINGARRAY config;
        EXPECT_TRUE(config.Load(folder.Path("order.cfg").c_str()));
        return config;
    }
    // An absent key becomes "<missing>", so a failure message tells a missing key from an empty
    // value.
    static std::string Value(STRINGARRAY& config, const char* key)
    {
        return config.Has(key) ? std::string(config.Value(key)) : std::string("<missing>");
    }

    KeyValues base;
};

TEST_F(OrderTest, WelcomeShowsTheProductLineAndTheFirstLineOfTheMessage)
{
    Start();
    ASSERT_TRUE(Page(WELCOME));
    EXPECT_EQ(ui::Text(frame), "Order Form: Tool");
    EXPECT_EQ(TextOf(TITLE), "Order Tool");
    EXPECT_EQ(TextOf(SUBTITLE), "First line");
    EXPECT_NE(TextOf(280).find("order Tool directly"), std::string::npos) << TextOf(280);
    EXPECT_NE(TextOf(202).find("Card numbers are never stored"), std::string::npos) << TextOf(202);
    // STM_GETICON returns a nonzero handle only when the static control has an icon set.
    EXPECT_NE(SendMessageA(Item(10793), STM_GETICON, 0, 0), 0);
    EXPECT_FALSE(ui::IsVisible(Item(HELP)));   // no help file
    CancelAndClose();
}

TEST_F(OrderTest, HelpButtonOnlyWithAHelpFileAndAContext)
{
    // The help file's .cnt is copied next to setup.exe first; AppHelp is "file|context", and the
    // two runs show that context 10 brings the button and context 0 hides it.
    CopyFileA(testpaths::Source("tests/fixtures/help/order.cnt").c_str(), folder.Path("order.cnt").c_str(), FALSE);
    Start({{"AppHelp", "order.hlp|10"}});
    ASSERT_TRUE(Page(WELCOME));
    EXPECT_TRUE(ui::IsVisible(Item(HELP)));
    CancelAndClose();
    Start({{"AppHelp", "order.hlp|0"}});
    ASSERT_TRUE(Page(WELCOME));
    EXPECT_FALSE(ui::IsVisible(Item(HELP)));
    CancelAndClose();
}

TEST_F(OrderTest, OneDistributorSkipsTheChoiceInBothDirections)
{
    // Only South is listed and DefaultDistributor is empty, so the choice page must be skipped
    // going forward from WELCOME and backward from INFO.
    Start({{"Distributor", "south.cfg;South"}, {"DefaultDistributor", ""}});
    ASSERT_TRUE(Page(WELCOME));
    ASSERT_TRUE(Next(INFO));
    EXPECT_EQ(TextOf(200), "South Ltd\r\nBristol");
    // No OrderURL: no web button, the address reaches down to its bottom edge.
    EXPECT_FALSE(ui::IsVisible(Item(101)));
    // The hidden web button's rectangle is still read; the address box must end at the same bottom
    // edge.
    RECT address, button;
    GetWindowRect(Item(200), &address);
    GetWindowRect(Item(101), &button);
    EXPECT_EQ(address.bottom, button.bottom);
    ASSERT_TRUE(Back(WELCOME));
    ASSERT_TRUE(Next(INFO));
    CancelAndClose();
    // Even a cancelled run writes the distributor it used as DefaultDistributor.
    STRINGARRAY saved = SavedConfig();
    EXPECT_EQ(Value(saved, "DefaultDistributor"), "south.cfg");
}

TEST_F(OrderTest, HiddenRowsTotalsAndTheRuleQuestion)
{
    Start();
    ASSERT_TRUE(Page(WELCOME));
    // DefaultDistributor names north.cfg, so North is preselected in the list.
    HWND choice = Next(CHOICE);
    ASSERT_TRUE(choice);
    EXPECT_EQ(ui::Items(Item(401)), (std::vector<std::string>{"North", "South"}));
    EXPECT_EQ(ui::SelectedText(Item(401)), "North");
    ASSERT_TRUE(Next(INFO));
    EXPECT_TRUE(ui::IsVisible(Item(101)));
    ASSERT_TRUE(Next(PRODUCTS));

    EXPECT_EQ(TextOf(SUBTITLE), "Enter the quantity of each product you want to order. (Prices in EUR)");
    EXPECT_EQ(TextOf(289), "Unit price (EUR)");
    // Rows 0 to 5 use label 280+slot, quantity 200+slot and price 290+slot. Only slots 1 and 4
    // have both Prod and Price in North; slot 3 has a name but no Price3 and stays hidden like the
    // unnamed slots.
    for (int slot = 0; slot < 6; ++slot) {
        bool offered = slot == 1 || slot == 4;
        EXPECT_EQ(ui::IsVisible(Item(280 + slot)), offered) << slot;
        EXPECT_EQ(ui::IsVisible(Item(200 + slot)), offered) << slot;
        EXPECT_EQ(ui::IsVisible(Item(290 + slot)), offered) << slot;
    }
    EXPECT_EQ(TextOf(281), "Base product");
    EXPECT_EQ(TextOf(294), "20.00");
    // Digits only, at most three.
    Type(204, "3x1234");
    // From "3x1234" the letter is dropped and only the first three digits remain: "312". Typing
    // "3" afterwards leaves a quantity of 3.
    EXPECT_EQ(TextOf(204), "312");
    Type(204, "3");

    // The extension needs the base product: Yes shows the page again ...
    HWND products = FindWindowExA(frame, nullptr, "#32770", nullptr);
    // Rule4 "I1" ties slot 4 to slot 1: three extensions with no base product raise the question,
    // and "yes" keeps the same page and its quantity. The handle taken just before is passed to
    // Page to find that page again.
    Press(NEXT);
    EXPECT_NE(Answer("yes").find("Extension can only be ordered together with Base product."), std::string::npos);
    ASSERT_TRUE(Page(PRODUCTS, products));
    EXPECT_EQ(TextOf(204), "3");
    // ... No goes on, and the totals follow the order.
    Type(201, "2");
    // With two base products the rule holds, so Next goes to the totals without a question.
    ASSERT_TRUE(Next(TOTALS));
    // 3 × 20.00 + 2 × 49.00 = 158.00, shipping 10.00, total 168.00; amounts are padded to six
    // characters, hence " 10.00".
    EXPECT_EQ(TextOf(280), "158.00 EUR");
    EXPECT_EQ(TextOf(281), " 10.00 EUR");
    EXPECT_EQ(TextOf(282), "168.00 EUR");
    ASSERT_TRUE(Back(PRODUCTS));
    Type(201, "0");
    Press(NEXT);
    // With slot 1 back at 0 the rule question comes again; "no" goes on to the totals: 3 × 20.00 +
    // 5.00 shipping = 65.00.
    EXPECT_NE(Answer("no").find("Do you want to correct your order?"), std::string::npos);
    ASSERT_TRUE(Page(TOTALS));
    EXPECT_EQ(TextOf(282), " 65.00 EUR");
    CancelAndClose();
}

TEST_F(OrderTest, PaymentChoicesFollowTheDistributor)
{
    // The saved method 2 preselects button 222 where the distributor offers it.
    Start({{"UserPayMethod", "2"}});
    ASSERT_TRUE(Page(WELCOME));
    ASSERT_TRUE(Next(CHOICE));
    for (const char* name : {"North", "South"}) {
        ASSERT_TRUE(ui::Select(Item(401), name)) << ui::LastError();
        ASSERT_TRUE(Next(INFO));
        ASSERT_TRUE(Next(PRODUCTS));
        ASSERT_TRUE(Next(TOTALS));
        ASSERT_TRUE(Next(CUSTOMER));
        ASSERT_TRUE(Next(PAYMENT));
        bool north = std::string(name) == "North";
        EXPECT_EQ(TextOf(220), "VISA card");
        // One run visits both distributors: for each one it selects it on the choice page, walks
        // to the payment page, checks it and walks back to CHOICE.
        EXPECT_EQ(ui::IsEnabled(Item(222)), north) << name;
        for (int id : {224, 283, 203, 284, 204})
            EXPECT_EQ(ui::IsVisible(Item(id)), north) << name << " " << id;
        EXPECT_EQ(TextOf(280), north ? "IBAN DE00 1234" : "");
        // A transfer is offered only by North; South falls back to a card.
        EXPECT_EQ(ui::CheckState(Item(north ? 222 : 220)), BST_CHECKED) << name;
        if (north) {
            // Leaving the page either way with a transfer shows the account.
            Press(NEXT);
            // The message joins the text and the account with a single "\r".
            EXPECT_EQ(Answer("ok"), "Please transfer the amount to the following account:\rIBAN DE00 1234");
            ASSERT_TRUE(Page(COMMENT));
            ASSERT_TRUE(Back(PAYMENT));
            // Leaving backward with a transfer checked shows the account as well before CUSTOMER
            // appears.
            Press(BACK);
            EXPECT_NE(Answer("ok").find("IBAN DE00 1234"), std::string::npos);
            ASSERT_TRUE(Page(CUSTOMER));
        } else {
            ASSERT_TRUE(Back(CUSTOMER));
        }
        for (int marker : {TOTALS, PRODUCTS, INFO, CHOICE})
            ASSERT_TRUE(Back(marker));
    }
    CancelAndClose();
}

TEST_F(OrderTest, ExpiredPricesOpenThePricingPageWithTheGermanAddress)
{
    // Wine hands web addresses to the WineBrowser "Browsers" programs; the
    // recorder writes down the address it was given.
    std::string record = folder.Path("browser-url.txt");
    char unixRecord[MAX_PATH * 2] = "", unixScript[MAX_PATH * 2] = "";
    // wine_get_unix_file_name exists only in Wine's kernel32, so the test stops when not run under
    // Wine. The name it returns is freed with HeapFree on the process heap.
    typedef char* (*UNIXNAME)(const WCHAR*);
    auto toUnix = reinterpret_cast<UNIXNAME>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    ASSERT_TRUE(toUnix);
    auto unixPath = [&](const std::string& path, char* out) {
        std::wstring wide(path.begin(), path.end());
        char* name = toUnix(wide.c_str());
        ASSERT_TRUE(name);
        lstrcpynA(out, name, MAX_PATH * 2);
        HeapFree(GetProcessHeap(), 0, name);
    };
    unixPath(record, unixRecord);
    unixPath(testpaths::Source("tests/fixtures/shell/record-url"), unixScript);
    // The Browsers value becomes the recorder script followed by the record file, so the script
    // learns where to write the address.
    std::string browser = std::string(unixScript) + " " + unixRecord;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    char saved[1024] = "";
    DWORD savedSize = sizeof saved;
    // The earlier Browsers value is kept, and it is put back (or the value deleted) before the
    // assert on arrival, so a failed wait still restores the setting.
    bool hadValue = RegQueryValueExA(key, "Browsers", nullptr, nullptr, (BYTE*)saved, &savedSize) == ERROR_SUCCESS;
    RegSetValueExA(key, "Browsers", 0, REG_SZ, (const BYTE*)browser.c_str(), (DWORD)browser.size() + 1);

    // An Expire date in the past, with German texts, makes leaving the info page show a notice and
    // open the pricing page in the browser.
    Start({{"Expire", "2001-01-01"}, {"Distributor", "south.cfg;South"}}, "/LANG:GER");
    ASSERT_TRUE(Page(WELCOME));
    ASSERT_TRUE(Next(INFO));
    Press(NEXT);
    HWND box = ui::WaitForMessageBox(folder.Window("Tool"), 10000);
    EXPECT_TRUE(box) << ui::LastError();
    if (box) {
        EXPECT_NE(ui::MessageBoxText(box).find("Tool"), std::string::npos);
        ui::AnswerMessageBox(box, "ok");
    }
    // The recorder runs outside the program, so the test polls up to 20 seconds until the record
    // file has content.
    bool arrived = ui::WaitFor([&] { return !e2e::ReadFile(record).empty(); }, "the recorded address", 20000);
    if (hadValue)
        RegSetValueExA(key, "Browsers", 0, REG_SZ, (const BYTE*)saved, savedSize);
    else
        RegDeleteValueA(key, "Browsers");
    RegCloseKey(key);
    ASSERT_TRUE(arrived) << ui::LastError();
    std::string address = e2e::ReadFile(record);
    // The German address must point at the pricing anchor of order.htm, never at an .html page.
    EXPECT_NE(address.find("/common/order.htm#pricing"), std::string::npos) << address;
    EXPECT_EQ(address.find(".html"), std::string::npos) << address;
    // After the notice and the browser start, the products page still comes up.
    ASSERT_TRUE(Page(PRODUCTS));
    // The German cancel question is matched only by its question mark.
    CancelAndClose("?");
}

// A whole run to the end, then a cancelled one: order.cfg keeps what the
// customer entered, never the card, and the comment as it is stored.
TEST_F(OrderTest, OrderCfgAfterAFinishedAndAfterACancelledRun)
{
    // Amt1 preloads a quantity of 1 for slot 1; the products page shows it and order.cfg must keep
    // it.
    Start({{"Distributor", "north.cfg;North"}, {"Amt1", "1"}});
    ASSERT_TRUE(Page(WELCOME));
    ASSERT_TRUE(Next(INFO));
    ASSERT_TRUE(Next(PRODUCTS));
    ASSERT_TRUE(Next(TOTALS));
    Type(201, "Licence 42");
    ASSERT_TRUE(Next(CUSTOMER));
    Type(201, "Erika Mustermann");
    Type(208, "erika@example.invalid");
    ASSERT_TRUE(Next(PAYMENT));
    // Button 220+n stands for payment method n, so checking 224 must be saved as UserPayMethod 4.
    ASSERT_TRUE(ui::SetCheck(Item(224), true));
    Type(201, CardNumber);
    Type(202, CardExpiry);
    Type(203, "1234567");
    ASSERT_TRUE(Next(COMMENT));
    // Enter starts a new line here instead of pressing Next.
    EXPECT_TRUE(GetWindowLongA(Item(200), GWL_STYLE) & ES_WANTRETURN);
    // The stored comment traced below: 120 characters wrap into 50 + 50 + 20, the empty line
    // disappears and a final "\r\n" is added.
    ASSERT_TRUE(ui::SetText(Item(200), std::string(120, 'c') + "\r\n\r\nend"));
    ASSERT_TRUE(Next(DOCUMENT));
    ASSERT_TRUE(Next(OUTPUT));
    ASSERT_TRUE(Next(FINAL));
    EXPECT_EQ(TextOf(SUBTITLE), "");   // nothing was printed, saved or mailed
    // On the final page the Cancel button finishes the order; nothing was output, so the closing
    // message says so.
    Press(CANCEL);                      // Finish
    EXPECT_NE(Answer("ok").find("Your order of Tool has not been printed, saved or sent."), std::string::npos);
    EXPECT_EQ(folder.WaitForExit(), 0);

    STRINGARRAY saved = SavedConfig();
    EXPECT_EQ(Value(saved, "UserName"), "Erika Mustermann");
    EXPECT_EQ(Value(saved, "UserLicense"), "Licence 42");
    EXPECT_EQ(Value(saved, "UserPayMethod"), "4");
    EXPECT_EQ(Value(saved, "UserPayAccount"), "1234567");
    EXPECT_EQ(Value(saved, "Amt1"), "1");
    EXPECT_EQ(Value(saved, "UserComment"),
              std::string(50, 'c') + "\r\n" + std::string(50, 'c') + "\r\n" + std::string(20, 'c') + "\r\nend\r\n");
    EXPECT_FALSE(saved.Has("UserPayCreditcard"));
    EXPECT_FALSE(saved.Has("UserPayExp"));
    std::string file = e2e::ReadFile(folder.Path("order.cfg"));
    EXPECT_EQ(file.find(CardNumber), std::string::npos);
    EXPECT_EQ(file.find(CardExpiry), std::string::npos);
    std::string log = folder.TraceLog();
    // The trace log must record the wizard's result as 1 for a finished run.
    EXPECT_NE(log.find("Order::RunOrder wizard result 1"), std::string::npos);
    EXPECT_EQ(log.find(CardNumber), std::string::npos);
    EXPECT_EQ(log.find(CardExpiry), std::string::npos);

    // Again: the entries are back; the card field shows its layout only.
    ASSERT_TRUE(folder.Start("-order /LANG:ENGL")) << ui::LastError();
    // The second run starts without Start, so order.cfg from the first run is kept rather than
    // rewritten, and the frame is looked up here instead of through WaitForFrame.
    frame = ui::WaitForWindow(folder.Window("*Tool"), 15000);
    ASSERT_TRUE(frame) << ui::LastError();
    ASSERT_TRUE(Page(WELCOME));
    ASSERT_TRUE(Next(INFO));
    ASSERT_TRUE(Next(PRODUCTS));
    EXPECT_EQ(TextOf(201), "1");
    ASSERT_TRUE(Next(TOTALS));
    ASSERT_TRUE(Next(CUSTOMER));
    EXPECT_EQ(TextOf(201), "Erika Mustermann");
    Type(201, "Erika Muster");
    ASSERT_TRUE(Next(PAYMENT));
    // The card field shows only its layout and no saved number, because no card data was stored.
    EXPECT_EQ(TextOf(201), "0000-0000-0000-0000");
    Type(201, CardNumber);
    CancelAndClose();
    // The cancelled run still saves the changed name, and again no card key and no card number.
    saved = SavedConfig();
    EXPECT_EQ(Value(saved, "UserName"), "Erika Muster");
    EXPECT_FALSE(saved.Has("UserPayCreditcard"));
    EXPECT_EQ(e2e::ReadFile(folder.Path("order.cfg")).find(CardNumber), std::string::npos);
}

} // namespace
