// messagebox: see messagebox.h.
#include "messagebox.h"

#include <windows.h>

#include "app.h"

namespace {

STRING Caption(const char* caption)
{
    // A null caption takes string 10001 from the resource module, so the box shows the language
    // library's text.
    return caption ? STRING(caption) : LanguageString(10001);
}

} // namespace

void OSYS::MessageInfo(void* owner, const char* caption, const char* text)
{
    MessageBoxA(static_cast<HWND>(owner), text, Caption(caption), MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void OSYS::MessageError(void* owner, const char* caption, const char* text)
{
    MessageBoxA(static_cast<HWND>(owner), text, Caption(caption), MB_ICONERROR | MB_SETFOREGROUND);
}

bool OSYS::MessageYesNo(void* owner, const char* caption, const char* text)
{
    // Only the Yes button gives true; closing the box any other way gives false.
    return MessageBoxA(static_cast<HWND>(owner), text, Caption(caption), MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND) ==
           IDYES;
}
