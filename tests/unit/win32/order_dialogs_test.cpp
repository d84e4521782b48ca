// The order form's page templates 2041 to 2051: each language library has
// every one of them with every control its page binds or changes, and the
// texts are that language's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "testpaths.h"

namespace {

// The controls each page works with (its marker, the dialog id, included).
const std::map<int, std::vector<int>> PageControls = {
    {2041, {2041, 280, 202}},
    {2042, {2042, 401}},
    {2043, {2043, 200, 101}},
    {2044, {2044, 289, 200, 201, 202, 203, 204, 205, 280, 281, 282, 283, 284, 285, 290, 291, 292, 293, 294, 295}},
    {2045, {2045, 280, 281, 282, 201}},
    {2046, {2046, 201, 202, 203, 204, 205, 206, 207, 208}},
    {2047, {2047, 220, 221, 222, 223, 224, 225, 201, 202, 203, 204, 280, 283, 284}},
    {2048, {2048, 200}},
    {2049, {2049, 200}},
    {2050, {2050, 106, 107, 108, 201}},
    {2051, {2051, 2070}},
};

const char* const Libraries[] = {"setupenglish.dll", "setupgerman.dll", "setupfrench.dll", "setuphungarian.dll"};

INT_PTR CALLBACK NoDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The texts of every control of the page, by id; empty when it could not be made.
std::map<int, std::string> PageTexts(HMODULE module, int id)
{
    std::map<int, std::string> texts;
    // A page is a child window: it needs a parent.
    HWND parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    HWND page = CreateDialogParamA(module, MAKEINTRESOURCEA(id), parent, NoDialogProc, 0);
    if (page == nullptr) {
        DestroyWindow(parent);
        return texts;
    }
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char text[512] = "";
        GetWindowTextA(child, text, sizeof text);
        texts[GetDlgCtrlID(child)] += text;
    }
    DestroyWindow(page);
    DestroyWindow(parent);
    return texts;
}

} // namespace

TEST(OrderDialogs, EveryPageWithItsControlsInEveryLanguage)
{
    std::map<int, std::map<int, std::string>> english;
    for (const char* library : Libraries) {
        HMODULE module = LoadLibraryA(testpaths::Binary(std::string("setup/") + library).c_str());
        ASSERT_TRUE(module) << library;
        for (const auto& page : PageControls) {
            std::map<int, std::string> texts = PageTexts(module, page.first);
            ASSERT_FALSE(texts.empty()) << library << " has no page " << page.first;
            for (int control : page.second)
                EXPECT_TRUE(texts.count(control)) << library << " page " << page.first << " control " << control;
            if (library == Libraries[0]) {
                english[page.first] = texts;
            } else if (!english[page.first][-1].empty()) {   // the labels are translated
                EXPECT_NE(texts[-1], english[page.first][-1]) << library << " page " << page.first;
            }
        }
        FreeLibrary(module);
    }
}
