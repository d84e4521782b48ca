// ordermail: finds and opens the envelope of a received order.
#include "ordermail.h"

#include <algorithm>
#include <cctype>

#include "email2.h"
#include "strings.h"

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return text;
}

bool Open(const std::string& text, const std::string& key, std::string& order, std::string& error)
{
    STRING body, reason;
    if (!OpenEnvelope(text.data(), (int)text.size(), key.c_str(), body, reason)) {
        error = reason.NotNull() ? reason.Buffer : "unknown";
        return false;
    }
    order.assign(body.Buffer, (size_t)body.Length());
    return true;
}

} // namespace

bool AttachmentData(const std::string& mail, const std::string& name, std::string& data)
{
    std::string lower = Lower(mail);
    size_t named = lower.find("filename=\"" + Lower(name) + "\"");
    if (named == std::string::npos)
        return false;
    // The part's data starts after its headers' blank line and runs to the
    // next boundary line.
    size_t start = lower.find("\n\r\n", named), skip = 3;
    size_t bare = lower.find("\n\n", named);
    if (bare < start)
        start = bare, skip = 2;
    if (start == std::string::npos)
        return false;
    start += skip;
    size_t end = mail.find("\n--", start - 1);
    std::string encoded = mail.substr(start, end == std::string::npos ? std::string::npos : end - start);
    STRING decoded = STRING(encoded.c_str()).FromBase64();
    data.assign(decoded.Buffer ? decoded.Buffer : "", (size_t)decoded.Length());
    return true;
}

bool OrderFromMail(const std::string& input, const std::string& key, std::string& order, std::string& error)
{
    if (Open(input, key, order, error))
        return true;
    std::string attachment, second;
    if (!AttachmentData(input, "order.skf", attachment))
        return false;
    if (!Open(attachment, key, order, second)) {
        error += "; attachment order.skf: " + second;
        return false;
    }
    return true;
}
