// email2: the encrypted envelope of the order mail. The body travels as
// Blowfish-CBC ciphertext (CRYPTO) in lowercase hex lines between two marker
// lines; only the maker's order processing, which holds the same key, reads it:
//
//   "\r\n"
//   "TORVO ENCRYPTED EMAIL -- BEGIN\r\n"
//   30 bytes of ciphertext (60 hex digits) per line, each line ended by "\r\n"
//   "TORVO ENCRYPTED EMAIL -- END\r\n"
//
// The plaintext is the body filled up with "@" to the next multiple of 8 bytes
// (a whole 8 when it already is one); its length is not recorded.
// EMAIL::EncryptBody (email.h) wraps a mail's body in it.
#pragma once

#include "strings.h"

#define ENVELOPE_BEGIN "TORVO ENCRYPTED EMAIL -- BEGIN"
#define ENVELOPE_END "TORVO ENCRYPTED EMAIL -- END"
#define ENVELOPE_FILL '@'

// The envelope text of length bytes of body under key. False, envelope left
// as it was, when the key makes no cipher or the ciphertext does not decrypt
// back to the body.
bool SealEnvelope(const char* body, int length, const char* key, STRING& envelope);

// The receiving side: finds the first envelope in text (a whole mail, or just
// the armour), decrypts it with key and strips the "@" fill from the end.
// The length is not recorded, so the whole ending is what tells a right key:
// an order text ends in "\r\n", then come one to eight "@" (an empty body is
// eight "@" alone). A body that ends otherwise is not opened.
// False with a reason in error when there is no envelope, it is damaged, or
// the key does not open it.
bool OpenEnvelope(const char* text, int length, const char* key, STRING& body, STRING& error);

// The length of the body in length bytes of decrypted plaintext, or -1 when
// they do not end as an envelope's plaintext does (see OpenEnvelope).
int EnvelopeBodyLength(const char* plain, int length);
