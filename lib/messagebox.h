// messagebox: the library's message boxes. Win32 only
// (lib/win32/messagebox.cpp).
#pragma once

namespace OSYS {

// owner is an HWND or null; a null caption is string 10001 of the language
// library. Unattended answer of MessageYesNo: No.
void MessageInfo(void* owner, const char* caption, const char* text);
void MessageError(void* owner, const char* caption, const char* text);
bool MessageYesNo(void* owner, const char* caption, const char* text);

} // namespace OSYS
