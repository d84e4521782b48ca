// ordermail: finds and opens the envelope of a received order.
#include "ordermail.h"

#include <algorithm>
#include <cctype>

#include "crypto.h"
#include "email2.h"
#include "strings.h"

namespace {

const char KeyRefusedText[] = "the key does not open";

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
    std::string attachment, fromAttachment, second;
    bool textOpens = Open(input, key, order, error);
    if (!AttachmentData(input, "order.skf", attachment))
        return textOpens;
    bool attachmentOpens = Open(attachment, key, fromAttachment, second);
    if (!textOpens) {
        if (!attachmentOpens) {
            error += "; attachment order.skf: " + second;
            return false;
        }
        order = fromAttachment;
        return true;
    }
    // The mail carries the order twice. A damaged copy is no doubt, but two
    // copies that open differently (or one that this key does not open) are
    // not one order.
    bool damaged = !attachmentOpens && second.find(KeyRefusedText) == std::string::npos;
    if (damaged || (attachmentOpens && fromAttachment == order))
        return true;
    order.clear();
    error = "the text and the attachment order.skf hold different orders";
    return false;
}

std::string KeyProblem(const std::string& key)
{
    if (key.empty())
        return "is empty";
    if (key.size() % CRYPTO_BLOCK != 0)
        return "has " + std::to_string(key.size()) + " bytes, not a multiple of " + std::to_string(CRYPTO_BLOCK);
    return std::string();
}
