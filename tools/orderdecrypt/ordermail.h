// ordermail: the order text out of what the order processing receives: a
// whole order mail as the mail server stored it, the "order.skf" attachment
// saved from it, or just the armoured text.
#pragma once

#include <string>

// The order text in input, opened with key. The armour in the mail's text is
// tried first; when that is missing or damaged, the base64 attachment
// "order.skf" is decoded and tried. When both open they must hold the same
// order, and an attachment that the key of the text does not open is another
// order too. False with a reason in error.
bool OrderFromMail(const std::string& input, const std::string& key, std::string& order, std::string& error);

// The decoded data of the base64 MIME part whose file name is name; false when
// the input has no such part.
bool AttachmentData(const std::string& mail, const std::string& name, std::string& data);

// Why key cannot be an envelope's key (it is empty, or its length is not a
// multiple of 8 bytes, which the cipher would only report as a failed check);
// empty when it can.
std::string KeyProblem(const std::string& key);
