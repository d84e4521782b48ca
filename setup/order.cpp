// order: the platform-free half of the order form (see order.h).
#include "order.h"

#include <cstdlib>
#include <cstring>

#include "install.h"
#include "torvo.h"

STRINGARRAY OrderConfig;
STRINGARRAY DistributorConfig;
bool OrderPricesExpired = false;
bool OrderOutputDone = false;
STRING OrderText("");
STRING SubtotalText("  0.00");
STRING ShippingText("  0.00");
STRING TotalText("  0.00");

const char* const OrderCardKeys[2] = {"UserPayCreditcard", "UserPayExp"};

namespace {

// order.cfg as it was read, before the language's variants were applied: the
// file keeps its variants for the next run, whatever language this one has.
STRINGARRAY OrderConfigAsRead;
STRING OrderLanguageSuffix;

const char* const OrderDefaults[][2] = {
    {"IdIcon", "3"},
    {"DefaultDistributor", ""},
    {"UserName", ""},
    {"UserAddress1", ""},
    {"UserAddress2", ""},
    {"UserCity", ""},
    {"UserCountry", ""},
    {"UserPhone", ""},
    {"UserFax", ""},
    {"UserEmail", ""},
    {"UserLicense", ""},
    {"UserPayMethod", "0"},
    {"UserPayCreditcard", "0000-0000-0000-0000"},
    {"UserPayExp", "00/00"},
    {"UserPayAccount", ""},
    {"UserPayBank", "000 000 00 - xxxxxxxxxxx"},
};

// Compares the key's last n characters with the suffix, ignoring case. An empty suffix never
// matches, so a run without a language treats no key as its applied variant. With the suffix
// ".eng", "Title.eng" matches and SaveOrderConfig's base becomes "Title".
bool HasLanguageSuffix(const STRING& key, const char* suffix)
{
    int n = static_cast<int>(std::strlen(suffix));
    return n > 0 && key.Length() >= n && stricmp(key.Right(n), suffix, false) == 0;
}

// A card key, or a language variant of one ("UserPayCreditcard.eng").
bool IsCardKey(const STRING& key)
{
    for (const char* cardKey : OrderCardKeys) {
        int n = static_cast<int>(std::strlen(cardKey));
        // Requiring the end of the key or a '.' after the card key means "UserPayExp.eng" counts
        // as a card key while a longer name such as "UserPayExpiry" does not.
        if (key.Length() >= n && stricmp(key.Left(n), cardKey, false) == 0 && (key.Length() == n || key[n] == '.'))
            return true;
    }
    return false;
}

// The texts of a rule token: source is the slot that has the rule, depend
// the one it names. Cleared before every token.
struct RULETEXTS {
    STRING Source;
    STRING Depend;
};

// Asks about a rule that fired; true when the user wants to correct.
bool RuleFired(RULEHOST& host, int stringId, const RULETEXTS& texts)
{
    // The rule's own string with the correction question appended. A placeholder whose text the
    // token never set becomes empty: S, T and U set only Source, so $PRODDEPEND is removed.
    STRING message = host.Text(stringId) || host.Text(ORDER_STRING_CORRECT);
    message.Replace("$PRODDEPEND", texts.Depend.NotNull() ? texts.Depend : STRING(""));
    message.Replace("$PRODSOURCE", texts.Source.NotNull() ? texts.Source : STRING(""));
    LogLine("Order::CheckProductRules rule %d fired for %s\n", stringId,
            texts.Source.Text());
    // True here makes CheckProductRules stop at once and report the order as failing.
    return host.AskCorrection(message);
}

// A date exactly as OSYS::GetIsoDate writes it: ten characters, "-" at 4 and 7.
bool IsIsoDate(const STRING& date)
{
    // Only the shape is checked, not the digits. Today has the same form, so a plain string
    // comparison orders the two dates by day.
    return date.Length() == 10 && date[4] == '-' && date[7] == '-';
}

// A slot number of a rule token; -1 when the text is not one.
int RuleSlot(const STRING& text)
{
    // A leading digit is required, so "" or "x" give -1; atoi then reads the leading digits, and
    // "3;5" gives 3. A -1 slot reads as quantity 0 because SlotOffered rejects it.
    if (text.Length() == 0 || text[0] < '0' || text[0] > '9')
        return -1;
    return std::atoi(text);
}

// D: the slot needs exactly one copy of one of the listed slots.
bool DependsOnOne(STRINGARRAY& order, STRINGARRAY& distributor, int slot, STRING list, RULETEXTS& texts)
{
    // The whole token arrives here, letter included, so its leading D is cut first. For "D2;4" the
    // fields are then "2" and "4".
    while (list.Length() > 0 && (list[0] == 'D' || list[0] == 'd'))
        list.CutLeft(1);
    bool examined = false;
    // The rule passes on the first listed slot ordered exactly once; a quantity of 2 does not
    // count. The texts keep the last slot examined, so a message that fires names the last one in
    // the list.
    for (int i = 0;; ++i) {
        STRING field = list.Token(i, ";");
        if (!field.NotNull())
            break;
        int listed = RuleSlot(field);
        if (listed < 0)
            continue;
        examined = true;
        texts.Depend = SlotProduct(distributor, listed);
        texts.Source = SlotProduct(distributor, slot);
        if (SlotQuantity(order, distributor, listed) == 1)
            return true;
    }
    // A D token with no numeric field at all passes rather than firing.
    return !examined;
}

// What one token asks about; 0 when it does not fire.
int TokenMessage(STRINGARRAY& order, STRINGARRAY& distributor, int slot, const STRING& token, const char* today,
                 bool& noticeShown, RULETEXTS& texts)
{
    // rest is the token after its letter; other is the slot it names, or -1 (see RuleSlot).
    STRING rest = token.Mid(1);
    int other = RuleSlot(rest);
    switch (token[0]) {
    case '*':
        // "*" is the default Rule<n> that LoadDistributorConfig gives, so a slot without rules
        // never asks anything.
        return 0;
    case 'D':
    case 'd':
        return DependsOnOne(order, distributor, slot, token, texts) ? 0 : ORDER_STRING_NEEDSONE;
    case 'I':
    case 'i':
    case 'X':
    case 'x': {
        texts.Depend = SlotProduct(distributor, other);
        texts.Source = SlotProduct(distributor, slot);
        int quantity = SlotQuantity(order, distributor, other);
        if (token[0] == 'I' || token[0] == 'i')
            return quantity == 0 ? ORDER_STRING_NEEDS : 0;
        return quantity >= 1 ? ORDER_STRING_EXCLUDES : 0;
    }
    case 'S':
    case 's':
        // noticeShown belongs to the whole CheckProductRules call, so only the first S token of
        // the order, in slot order, shows the notice.
        if (noticeShown)
            return 0;
        noticeShown = true;
        texts.Source = SlotProduct(distributor, slot);
        return ORDER_STRING_NOTICE;
    case 'T':
    case 't':
        texts.Source = SlotProduct(distributor, slot);
        // T fires only when today sorts after the date; on the day itself strcmp gives 0 and the
        // offer still holds. A malformed date never fires.
        return IsIsoDate(rest) && std::strcmp(today, rest) > 0 ? ORDER_STRING_OFFERENDED : 0;
    case 'U':
    case 'u':
        texts.Source = SlotProduct(distributor, slot);
        // U fires whenever the slot is ordered at all.
        return ORDER_STRING_UNAVAILABLE;
    default:
        // A configuration error of the distributor file: reported, skipped.
        AssertHandler(0, "FALSE", __FILE__, __LINE__, token, 0);
        return 0;
    }
}

} // namespace

STRING OrderLookup(STRINGARRAY& array, const char* key)
{
    // The test comes first because Value would add a missing key. Callers tell "missing" from
    // "empty" with NotNull.
    return array.Has(key) ? array.Value(key) : STRING();
}

STRING OrderLookup(STRINGARRAY& array, const char* key, const char* defaultValue)
{
    STRING value = OrderLookup(array, key);
    return value.NotNull() ? value : STRING(defaultValue);
}

STRING SlotKey(const char* base, int slot)
{
    STRING key;
    // No padding: slot 3 gives "Amt3". Slots 0 to 5 are single digits, so the keys stay one digit
    // long.
    key.Format("%s%d", base, slot);
    return key;
}

void ApplyOrderDefaults(STRINGARRAY& config)
{
    for (const auto& entry : OrderDefaults)
        ConfigDefault(config, entry[0], entry[1]);
    // Amt0 to Amt5 start at "0", so the quantity of a slot the customer never touched reads as 0.
    for (int slot = 0; slot < ORDER_SLOTS; ++slot)
        ConfigDefault(config, SlotKey("Amt", slot), "0");
    // Value adds AppHelp when it is missing. When there is no second "|" field, the whole value
    // becomes "*|0": "help.chm" alone turns into "*|0" and loses the file name.
    STRING& help = config.Value("AppHelp");
    if (!help.Token(1, "|").NotNull())
        help = "*|0";
}

bool PricesExpiredOn(const STRING& expire, const char* today)
{
    if (expire.Length() == 0)
        return false;
    // A case-insensitive string comparison. A null today compares against "", and a non-empty
    // Expire never sorts before "", so it does not expire then.
    return stricmp(expire, today ? today : "", false) < 0;
}

ORDERHELP OrderHelp(const STRING& appHelp)
{
    // With the default "*|0", Context is 0, and the header treats that as no help.
    ORDERHELP help{appHelp.Token(0, "|", TOKENFLAG_EMPTY), TextNumber(appHelp.Token(1, "|"))};
    return help;
}

bool LoadOrderConfig(const char* fileName, const char* languageSuffix, const char* today)
{
    // On a failed load the copy below, the suffix and the defaults are still applied to whatever
    // OrderConfig held before.
    bool rc = OrderConfig.Load(fileName);
    AssertHandler(rc, "rc", __FILE__, __LINE__, fileName, 0);
    // The copy is taken before the language variants are applied; SaveOrderConfig needs it to
    // restore the file's own values.
    OrderConfigAsRead = OrderConfig;
    OrderLanguageSuffix = languageSuffix ? languageSuffix : "";
    ApplyLanguageKeys(OrderConfig, OrderLanguageSuffix);
    ApplyOrderDefaults(OrderConfig);
    // Going through OrderLookup keeps "Expire" from being added, and so from being written back,
    // when the file lacks it.
    OrderPricesExpired = PricesExpiredOn(OrderLookup(OrderConfig, "Expire"), today);
    LogLine("Order::LoadOrderConfig %s: %s, %d keys, prices %s\n", fileName, rc ? "read" : "not read",
            OrderConfig.Count(), OrderPricesExpired ? "expired" : "valid");
    return rc;
}

bool SaveOrderConfig(const char* fileName)
{
    // The card keys are removed only from a copy, so the run's OrderConfig still holds the card
    // data for the order document.
    STRINGARRAY saved = OrderConfig;
    // The key list is taken before the removals, so removing entries cannot disturb the loop.
    DYNARRAY present = saved.Keys();
    for (int i = 0; i < present.Count(); ++i) {
        if (IsCardKey(present.Item(i)))
            saved.Remove(present.Item(i));
    }
    // Put the vendor's language variants back, and the value a variant
    // replaced for this run, unless the run changed it.
    DYNARRAY keys = OrderConfigAsRead.Keys();
    for (int i = 0; i < keys.Count(); ++i) {
        STRING key = keys.Item(i);
        // Only keys with a '.' are language variants; plain keys are saved as the run left them.
        if (key.Pos(".") < 0)
            continue;
        if (IsCardKey(key))
            continue;
        STRING variant = OrderConfigAsRead.Value(key);
        // Each variant is written back exactly as read, which overrides any value the run gave
        // that key.
        saved.Value(key) = variant;
        if (!HasLanguageSuffix(key, OrderLanguageSuffix))
            continue;
        // Example: the file holds Title=A and Title.eng=B, and the suffix is ".eng". The run sees
        // Title=B. If Title is still B, Title=A is saved; if the customer made it C, C stays. A
        // base the file lacked is removed.
        STRING base = key.Left(key.Length() - OrderLanguageSuffix.Length());
        if (OrderLookup(saved, base) != variant)
            continue;
        STRING original = OrderLookup(OrderConfigAsRead, base);
        if (original.NotNull())
            saved.Value(base) = original;
        else
            saved.Remove(base);
    }
    bool ok = saved.Save(fileName);
    LogLine("Order::SaveOrderConfig %s: %s\n", fileName, ok ? "written" : "not written");
    return ok;
}

int DistributorCount(const STRING& list)
{
    int count = 0;
    // The callback returns true to go on, so every element is counted.
    ForEachListElement(list, [&](const STRING&) {
        ++count;
        return true;
    });
    return count;
}

DISTRIBUTORENTRY DistributorEntry(const STRING& list, int index)
{
    DISTRIBUTORENTRY entry{STRING(""), STRING("")};
    int at = 0;
    // Returning false stops the walk at the wanted element. An index past the end leaves both
    // fields "".
    ForEachListElement(list, [&](const STRING& element) {
        if (at++ != index)
            return true;
        entry.File = element.Token(0, ";", TOKENFLAG_EMPTY);
        entry.Name = element.Token(1, ";");
        // An entry without a display name ("file.cfg") is listed under its file name.
        if (!entry.Name.NotNull())
            entry.Name = entry.File;
        return false;
    });
    return entry;
}

STRING ChosenDistributorFile(const STRING& list, const STRING& chosenName, const STRING& current)
{
    int count = DistributorCount(list);
    if (count == 0)
        return current;
    if (!chosenName.NotNull())
        return DistributorEntry(list, 0).File;
    STRING tok;
    // The loop stops at the first match, so of two entries with the same display name the first
    // wins.
    for (int i = 0; i < count && !tok.NotNull(); ++i) {
        DISTRIBUTORENTRY entry = DistributorEntry(list, i);
        if (stricmp(entry.Name, chosenName, false) == 0)
            tok = entry.File;
    }
    AssertHandler(tok.NotNull(), "tok.NotNull()", __FILE__, __LINE__, chosenName, 0);
    return tok.NotNull() ? tok : current;
}

bool LoadDistributorConfig(const char* fileName, const char* languageSuffix)
{
    bool ok = DistributorConfig.Load(fileName);
    AssertHandler(ok, "ok", __FILE__, __LINE__, fileName, 0);
    ApplyLanguageKeys(DistributorConfig, languageSuffix);
    // ArtNo "*" also keeps a slot out of the document's article summary.
    for (int slot = 0; slot < ORDER_SLOTS; ++slot) {
        ConfigDefault(DistributorConfig, SlotKey("Rule", slot), "*");
        ConfigDefault(DistributorConfig, SlotKey("ArtNo", slot), "*");
    }
    LogLine("Order::LoadDistributorConfig %s: %s\n", fileName ? fileName : "", ok ? "read" : "not read");
    return ok;
}

bool SlotOffered(STRINGARRAY& distributor, int slot)
{
    // The range check also covers the -1 that a malformed rule token gives.
    if (slot < 0 || slot >= ORDER_SLOTS)
        return false;
    // A missing Price reads as "*", so only a slot with an explicit price is offered.
    STRING price = OrderLookup(distributor, SlotKey("Price", slot), "*");
    return price != "*";
}

int SlotQuantity(STRINGARRAY& order, STRINGARRAY& distributor, int slot)
{
    if (!SlotOffered(distributor, slot))
        return 0;
    return TextNumber(OrderLookup(order, SlotKey("Amt", slot)));
}

STRING SlotProduct(STRINGARRAY& distributor, int slot)
{
    return OrderLookup(distributor, SlotKey("Prod", slot), "*");
}

STRING SlotUnitPrice(STRINGARRAY& distributor, int slot)
{
    // Price<n> is "unit|shipping"; only the text before the first "|" is returned.
    return OrderLookup(distributor, SlotKey("Price", slot), "*").Token(0, "|", TOKENFLAG_EMPTY);
}

ORDERTOTALS ComputeOrderTotals(STRINGARRAY& order, STRINGARRAY& distributor)
{
    ORDERTOTALS totals{0.0, 0.0, 0.0};
    for (int slot = 0; slot < ORDER_SLOTS; ++slot) {
        // SlotQuantity is 0 for slots that are not offered, so their Amt values never reach the
        // totals.
        int quantity = SlotQuantity(order, distributor, slot);
        if (quantity == 0)
            continue;
        STRING price = OrderLookup(distributor, SlotKey("Price", slot), "*");
        STRING unit = price.Token(0, "|", TOKENFLAG_EMPTY);
        // Example: slot 0, 2 x "10.00|5", and slot 1, 1 x "3.50|7", give a subtotal of 23.50,
        // shipping 7 (the larger charge, not the sum of the two) and a total of 30.50.
        totals.Subtotal += std::strtod(unit, nullptr) * quantity;
        double shipping = TextNumber(price.Token(1, "|"));
        if (shipping > totals.Shipping)
            totals.Shipping = shipping;
    }
    totals.Total = totals.Subtotal + totals.Shipping;
    return totals;
}

STRING AmountText(double amount)
{
    STRING text;
    // Right-aligned in six columns: 23.5 gives " 23.50". An amount of 1000 or more is wider;
    // printf widens rather than cutting it.
    text.Format("%6.2lf", amount);
    return text;
}

void UpdateOrderTotals()
{
    // Reads the process-wide arrays as they are now, so the texts reflect only quantities already
    // stored in OrderConfig.
    ORDERTOTALS totals = ComputeOrderTotals(OrderConfig, DistributorConfig);
    SubtotalText = AmountText(totals.Subtotal);
    ShippingText = AmountText(totals.Shipping);
    TotalText = AmountText(totals.Total);
    LogLine("Order::UpdateOrderTotals %s + %s = %s\n", static_cast<const char*>(SubtotalText),
            static_cast<const char*>(ShippingText), static_cast<const char*>(TotalText));
}

bool CheckProductRules(STRINGARRAY& order, STRINGARRAY& distributor, const char* today, RULEHOST& host)
{
    bool noticeShown = false;
    for (int slot = 0; slot < ORDER_SLOTS; ++slot) {
        // A slot that is not ordered has its rules skipped entirely, whatever they say.
        if (SlotQuantity(order, distributor, slot) == 0)
            continue;
        STRING rules = OrderLookup(distributor, SlotKey("Rule", slot), "*");
        bool correct = false;
        // Every token gets fresh texts; returning !correct ends the slot's token list once the
        // user has chosen to correct.
        ForEachListElement(rules, [&](const STRING& token) {
            RULETEXTS texts;
            int message = TokenMessage(order, distributor, slot, token, today ? today : "", noticeShown, texts);
            // A token that does not fire (0) never reaches the host, and correct stays false.
            correct = message != 0 && RuleFired(host, message, texts);
            return !correct;
        });
        if (correct)
            return false;
    }
    return true;
}

STRING FirstLine(const STRING& text)
{
    STRING line(text.NotNull() ? text : STRING(""));
    for (int i = 0; i < line.Length(); ++i) {
        // The first CR or LF ends the line, so a CR LF text and an LF text give the same line.
        if (line[i] == '\r' || line[i] == '\n') {
            line.SetLength(i);
            break;
        }
    }
    return line;
}

STRING RewrapComment(const STRING& comment)
{
    STRING text(comment.NotNull() ? comment : STRING(""));
    // With CRs removed, CR LF and LF input both split on "\n".
    text.Replace("\r", "");
    STRING wrapped("");
    for (int i = 0;; ++i) {
        STRING line = text.Token(i, "\n");
        if (!line.NotNull())
            break;
        // Example: a 120-character line becomes lines of 50, 50 and 20 characters. An empty line
        // has length 0 and is not written.
        while (line.Length() > 50) {
            wrapped += line.Left(50);
            wrapped += "\r\n";
            line.CutLeft(50);
        }
        if (line.Length() > 0) {
            wrapped += line;
            wrapped += "\r\n";
        }
    }
    return wrapped;
}

STRING PricingAddress(const char* makerAddress, int language)
{
    STRING server(makerAddress ? makerAddress : "");
    int scheme = server.Pos("://");
    // The search for the path starts after "://", so the host's own slashes are not taken for it.
    // Without a scheme it starts at 0, and "host/dir" keeps only "host".
    int pathStart = server.Pos("/", scheme < 0 ? 0 : scheme + 3);
    if (pathStart >= 0)
        server.SetLength(pathStart);
    STRING address = server || "/common/order.html#pricing";
    if (language == 7)
        address.Replace(".html", ".htm");
    return address;
}

int DirectDebitShowCommand(STRINGARRAY& distributor)
{
    // Any non-zero number gives 1.
    return TextNumber(OrderLookup(distributor, "BankEinzug", "")) != 0 ? 1 : 0;
}
