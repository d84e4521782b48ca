// The order document built from any order.cfg and distributor file and any
// language texts: no crash or sanitizer report, neither configuration gains a
// key (order.cfg is saved after the run), and headings stay within their width.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzzsupport.h"
#include "orderdocument.h"

using fuzzsupport::Check;

namespace {

STRING Text(FuzzedDataProvider& input, size_t max)
{
    std::string text = input.ConsumeRandomLengthString(max);
    STRING s;
    s.Make(static_cast<int>(text.size()), text.data());
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Init();
    fuzzsupport::BoundAssertLog();
    FuzzedDataProvider input(data, size);
    STRINGARRAY order = STRINGARRAY::FromText(Text(input, 3000));
    STRINGARRAY distributor = STRINGARRAY::FromText(Text(input, 2000));
    ORDERDOCUMENTTEXTS texts;
    texts.SectionTitles = Text(input, 200);
    texts.TotalLabels = Text(input, 100);
    texts.PayMethods = Text(input, 200);
    texts.PricesIn = Text(input, 40);
    texts.SubtotalText = Text(input, 20);
    texts.ShippingText = Text(input, 20);
    texts.TotalText = Text(input, 20);
    texts.ShortDate = Text(input, 20);
    texts.IsoDate = Text(input, 12);

    int orderKeys = order.Count(), distributorKeys = distributor.Count();
    STRING document = BuildOrderText(order, distributor, texts);
    Check(document.NotNull() && document.Length() > 0, "an empty order document");
    Check(order.Count() == orderKeys && distributor.Count() == distributorKeys, "the document added a key");

    STRING heading = OrderHeading(texts.SectionTitles);
    Check(heading.Length() <= 45 + 2 && heading.Right(2) == "\r\n", "heading width");
    return 0;
}
