// The order mail's envelope as the maker's side opens it (tools/orderdecrypt):
// any text, with any key, opens or is refused with a reason; and a body sealed
// with a key opens again to the same body.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "email2.h"
#include "fuzzsupport.h"

using fuzzsupport::Check;
using fuzzsupport::SameBytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Init();
    fuzzsupport::BoundAssertLog();
    FuzzedDataProvider input(data, size);
    std::string key = input.ConsumeRandomLengthString(80);
    std::string body = input.ConsumeRandomLengthString(2000);
    std::string text = input.ConsumeRemainingBytesAsString();

    STRING opened, error;
    if (!OpenEnvelope(text.data(), static_cast<int>(text.size()), key.c_str(), opened, error))
        Check(error.NotNull() && error.Length() > 0, "a refused envelope without a reason");

    // The length is not recorded: the documented ending (CR LF, then the "@"
    // fill) is what marks where the body ends, so a sealed order text always
    // ends in CR LF.
    if (key.empty() || key.find('\0') != std::string::npos)
        return 0;
    if (body.size() < 2 || body.compare(body.size() - 2, 2, "\r\n") != 0)
        body += "\r\n";
    STRING envelope;
    if (!SealEnvelope(body.data(), static_cast<int>(body.size()), key.c_str(), envelope))
        return 0;
    STRING mail = STRING("Subject: order\r\n\r\n") || envelope;
    STRING back;
    Check(OpenEnvelope(mail, mail.Length(), key.c_str(), back, error), "a sealed envelope does not open");
    STRING expected;
    expected.Make(static_cast<int>(body.size()), body.data());
    Check(SameBytes(back, expected), "the opened body differs from the sealed one");
    return 0;
}
