// The order form's reading of order.cfg and a distributor file: defaults,
// the distributor list and choice, help, expiry, the totals and the product
// rules (the questions answered from the input), and the comment as stored.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <string>

#include "fuzzsupport.h"
#include "install.h"
#include "order.h"

using fuzzsupport::Check;

namespace {

// Answers the rule questions from the input; the texts carry the
// placeholders the rule messages fill in.
class SCRIPTEDHOST : public RULEHOST {
public:
    // The provider is held by reference, so it must outlive the host; both live in one run of the
    // fuzzer.
    explicit SCRIPTEDHOST(FuzzedDataProvider& input) : input(input) {}
    // Every text carries both placeholders after its id, so any rule message built from these
    // texts shows whether the rule filled them in.
    STRING Text(int id) override
    {
        STRING text;
        text.Format("%d $PRODSOURCE $PRODDEPEND ", id);
        return text;
    }
    bool AskCorrection(const STRING& message) override
    {
        // A "$PRODSOURCE" left in a message passes only when some slot's product name itself
        // contains "$PROD" and may have put it there.
        Check(message.Pos("$PRODSOURCE") < 0 || Placeholders, "a rule message keeps its placeholder");
        ++Asked;
        // Once the input is used up every question is answered false.
        return input.remaining_bytes() > 0 && input.ConsumeBool();
    }
    int Asked = 0;
    bool Placeholders = false;   // a product name may itself read "$PRODSOURCE"

private:
    FuzzedDataProvider& input;
};

// The text is made with its explicit length, so NUL bytes in it reach the key/value parser.
STRINGARRAY Table(FuzzedDataProvider& input)
{
    std::string text = input.ConsumeRandomLengthString(2048);
    STRING s;
    s.Make(static_cast<int>(text.size()), text.data());
    return STRINGARRAY::FromText(s);
}

void Comment(const STRING& comment)
{
    // The stored form must be lines of 1 to 50 characters, each ended by CR LF: "ab" must come
    // back as "ab\r\n", and a bare line feed or an empty line fails.
    STRING stored = RewrapComment(comment);
    int line = 0;
    for (int i = 0; i < stored.Length(); i++) {
        if (stored[i] == '\r') {
            Check(i + 1 < stored.Length() && stored[i + 1] == '\n' && line > 0, "comment line end");
            line = 0;
            i++;
        } else {
            Check(stored[i] != '\n' && ++line <= 50, "comment line longer than 50");
        }
    }
    // An empty comment passes here, since no line was started.
    Check(line == 0, "the stored comment ends in CR LF");
    Check(FirstLine(comment).Pos("\n") < 0 && FirstLine(comment).Pos("\r") < 0, "first line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Init();
    fuzzsupport::BoundAssertLog();
    FuzzedDataProvider input(data, size);
    STRINGARRAY order = Table(input);
    STRINGARRAY distributor = Table(input);
    // Built from c_str, these two texts stop at the first NUL the input holds.
    STRING chosen(input.ConsumeRandomLengthString(40).c_str());
    STRING comment(input.ConsumeRandomLengthString(400).c_str());

    ApplyOrderDefaults(order);
    for (int slot = 0; slot < ORDER_SLOTS; ++slot)
        ConfigDefault(distributor, SlotKey("Rule", slot), "*");
    ORDERHELP help = OrderHelp(order.Value("AppHelp"));
    Check(help.File.NotNull(), "help file");
    // The result is not checked; only reading any "Expire" value without a crash is required.
    PricesExpiredOn(OrderLookup(order, "Expire"), "2026-12-16");

    STRING list = OrderLookup(order, "Distributor", "");
    int count = DistributorCount(list);
    // The loop runs one index past the last entry, so an index out of range must still give
    // non-null fields.
    for (int i = 0; i <= count; i++) {
        DISTRIBUTORENTRY entry = DistributorEntry(list, i);
        Check(entry.File.NotNull() && entry.Name.NotNull(), "distributor entry");
    }
    // A null STRING stands for no choice at all, next to any chosen name.
    STRING file = ChosenDistributorFile(list, input.ConsumeBool() ? chosen : STRING(), STRING("current.cfg"));
    Check(file.NotNull(), "chosen distributor file");

    ORDERTOTALS totals = ComputeOrderTotals(order, distributor);
    // NaN or infinite parts are skipped, since then the sum cannot compare equal.
    if (std::isfinite(totals.Subtotal) && std::isfinite(totals.Shipping))
        Check(totals.Total == totals.Subtotal + totals.Shipping, "total");
    AmountText(totals.Total);
    // Slots -1 and ORDER_SLOTS lie one past each end, so both bounds of the slot functions are
    // exercised.
    for (int slot = -1; slot <= ORDER_SLOTS; ++slot) {
        SlotUnitPrice(distributor, slot);
        Check(SlotQuantity(order, distributor, slot) == 0 || SlotOffered(distributor, slot),
              "a quantity counts for a slot not offered");
    }

    SCRIPTEDHOST host(input);
    // A product name containing "$PROD" allows a placeholder to stay in a message.
    for (int slot = 0; slot < ORDER_SLOTS; ++slot)
        host.Placeholders = host.Placeholders || SlotProduct(distributor, slot).Pos("$PROD") >= 0;
    CheckProductRules(order, distributor, "2026-12-16", host);
    Comment(comment);
    return 0;
}
