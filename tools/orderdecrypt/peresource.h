// peresource: one string of a Windows resource-only library's string table,
// read straight from the file (the language libraries are PE images), so the
// order processing can take the envelope key from the very library it shipped
// with, on any system.
#pragma once

#include <string>

// String id of the image's string table (the first language found), as
// single-byte text. False with a reason in error for an image that is not a
// PE file, has no such string, is damaged, or holds characters other than
// printable ASCII (the key must read the same in every code page).
bool PeStringResource(const std::string& image, int id, std::string& text, std::string& error);
