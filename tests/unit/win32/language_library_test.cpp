// The four language libraries: every string id the program uses is present
// with real wording in each language, placeholders and data strings have the
// form the program reads, and the one wizard frame template serves all four.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "osys.h"
#include "testpaths.h"

namespace {

// Every string id the program loads from a language library.
const int StringIds[] = {
    // installer
    2900, 2902, 2903, 2904, 2905, 2906, 2907, 2909, 2911, 2912, 2913, 2914, 2915, 2916, 2917, 2918, 2919, 2950, 2960,
    2980, 2984, 2987, 2988, 2992, 2993, 2994, 2998, 3000,
    // uninstaller and its feedback mail
    2901, 2932, 2933, 2934, 2935, 2936, 2937, 2938, 2939, 2985, 2986, 2989, 2995, 2997, 2999, 3001, 3004,
    // order form
    3100, 3101, 3102, 3103, 3104, 3105, 3106, 3107, 3108, 3109, 3110, 3111, 3112, 3113, 3114, 3115, 3116, 3117,
    3118, 3119, 3120, 3121, 3122, 3130, 3131, 3132, 3133, 3134, 3135, 3136, 3178, 3179, 3181, 3182, 3183, 3184,
    3185, 3186, 3190, 3191, 3192, 3193, 3194, 3195, 3196, 3197, 3198, 3199, 3287, 3288, 3289, 3290,
    // message box caption
    10001,
};

// Words the program replaces in a text; each must be there to be replaced.
const std::map<int, std::vector<std::string>> Placeholders = {
    {2900, {"Torvo"}},        {2901, {"Torvo"}},
    {2914, {"$PROG"}},        {2915, {"$PROG"}},        {2919, {"$PROG"}},
    {2988, {"$FILE", "$PROGRAM"}},
    {2960, {"$PROGRAM"}},
    {2989, {"$PROGRAM"}},     {2994, {"$PROGRAM"}},     {2998, {"$PROGRAM"}},     {2999, {"$PROGRAM"}},
    {3004, {"$PROGRAM"}},     {3181, {"$PROGRAM"}},     {3184, {"$PROGRAM"}},     {3288, {"$PROGRAM"}},
    {3186, {"$PROG"}},        {3287, {"$PROG"}},
    {3130, {"$PRODSOURCE", "$PRODDEPEND"}},             {3131, {"$PRODSOURCE", "$PRODDEPEND"}},
    {3132, {"$PRODSOURCE", "$PRODDEPEND"}},
    {3134, {"$PRODSOURCE"}},  {3135, {"$PRODSOURCE"}},  {3136, {"$PRODSOURCE"}},
    {3192, {"$OPERATION"}},   {3193, {"$OPERATION"}},
};

// "|"-separated lists and their number of fields.
const std::map<int, int> FieldCounts = {
    {2995, 7}, {3190, 3}, {3191, 3}, {3195, 6}, {3196, 5}, {3197, 1}, {3199, 2}, {2902, 1},
};

struct LANGUAGE {
    const char* file;
    const char* suffix;   // 2980
    const char* back;     // the frame's Back button
};
const LANGUAGE Languages[] = {
    {"setupenglish.dll", ".eng", "< &Back"},
    {"setupgerman.dll", ".ger", "< &Zur\xfc" "ck"},
    {"setupfrench.dll", ".fre", "< &Pr\xe9" "c\xe9" "dent"},
    {"setuphungarian.dll", ".hun", "< &Vissza"},
};

std::vector<std::string> Fields(const std::string& text)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(text.substr(start, bar - start));
    fields.push_back(text.substr(start));
    return fields;
}

size_t Occurrences(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        n++;
    return n;
}

class LanguageLibrary : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const LANGUAGE& language : Languages)
            modules[language.file] = LoadLibraryA(testpaths::Binary(std::string("setup/") + language.file).c_str());
    }
    static void TearDownTestSuite()
    {
        for (auto& entry : modules)
            if (entry.second != nullptr)
                FreeLibrary(entry.second);
        modules.clear();
    }

    // The string as the program reads it; a text longer than 255 characters
    // (which the program would cut) comes back whole so the test sees it.
    static std::string Text(const char* file, int id)
    {
        char buffer[1024];
        int n = LoadStringA(modules[file], static_cast<UINT>(id), buffer, sizeof(buffer));
        return n > 0 ? std::string(buffer, n) : std::string("<missing>");
    }

    static std::map<std::string, HMODULE> modules;
};
std::map<std::string, HMODULE> LanguageLibrary::modules;

} // namespace

TEST_F(LanguageLibrary, EveryStringInEveryLanguage)
{
    for (const LANGUAGE& language : Languages) {
        ASSERT_NE(modules[language.file], nullptr) << language.file;
        for (int id : StringIds) {
            std::string text = Text(language.file, id);
            EXPECT_NE(text, "<missing>") << language.file << " " << id;
            EXPECT_LE(text.size(), 255u) << language.file << " " << id;
            // The program reads its texts without the window library: the
            // same characters as LoadStringA gives, in every code page.
            EXPECT_EQ(text, (const char*)OSYS::GetStringFromResource(id, modules[language.file]))
                << language.file << " " << id;
            if (language.file != std::string("setupenglish.dll") && id != 3178) {
                EXPECT_NE(text, Text("setupenglish.dll", id)) << language.file << " " << id << " is the English text";
            }
        }
    }
}

TEST_F(LanguageLibrary, PlaceholdersAndFormats)
{
    for (const LANGUAGE& language : Languages) {
        for (const auto& entry : Placeholders)
            for (const std::string& word : entry.second)
                EXPECT_NE(Text(language.file, entry.first).find(word), std::string::npos)
                    << language.file << " " << entry.first << " lacks " << word;
        // The choice page joins 2985 and 2986 and fills in the product once or more.
        EXPECT_NE((Text(language.file, 2985) + Text(language.file, 2986)).find("$PROGRAM"), std::string::npos)
            << language.file;
        // printf formats: exactly one %s and no other conversion.
        for (int id : {2950, 2992}) {
            std::string text = Text(language.file, id);
            EXPECT_EQ(Occurrences(text, "%s"), 1u) << language.file << " " << id;
            EXPECT_EQ(Occurrences(text, "%"), 1u) << language.file << " " << id;
        }
        // The uninstall shortcut's name goes into a ";"-separated list and a file name.
        EXPECT_EQ(Text(language.file, 2998).find_first_of(";|\\/:*?\"<>"), std::string::npos) << language.file;
        // The rule messages are followed directly by the correction question.
        EXPECT_EQ(Text(language.file, 3133).substr(0, 2), "\n\n") << language.file;
    }
}

TEST_F(LanguageLibrary, DataStrings)
{
    std::string key = Text("setupenglish.dll", 3178);
    EXPECT_GE(key.size(), 8u);
    EXPECT_EQ(key.size() % 8, 0u);
    for (const LANGUAGE& language : Languages) {
        EXPECT_EQ(Text(language.file, 2980), language.suffix);
        std::string licence = Text(language.file, 2984);
        std::string wanted = language.file == std::string("setupgerman.dll")   ? "49"
                             : language.file == std::string("setupfrench.dll") ? "12"
                                                                               : "";
        if (wanted.empty())
            wanted = licence != "49" && licence != "12" && atoi(licence.c_str()) > 0 ? licence : "another number";
        EXPECT_EQ(licence, wanted) << language.file;
        EXPECT_EQ(Text(language.file, 3178), key) << language.file << ": the receiving side has one key";

        for (const auto& entry : FieldCounts) {
            std::vector<std::string> fields = Fields(Text(language.file, entry.first));
            EXPECT_EQ(fields.size(), static_cast<size_t>(entry.second)) << language.file << " " << entry.first;
            for (const std::string& field : fields)
                EXPECT_FALSE(field.empty()) << language.file << " " << entry.first;
        }
        EXPECT_NE(Fields(Text(language.file, 2995))[5].find("$error"), std::string::npos) << language.file;
        // Section titles make headings cut at 45 characters.
        for (const std::string& title : Fields(Text(language.file, 3196)))
            EXPECT_LE(title.size(), 40u) << language.file << " " << title;
    }
}

TEST_F(LanguageLibrary, CodePagesReachUnicode)
{
    // Each library's texts were compiled from its own code page: characters
    // that exist only in code page 1250 must arrive as themselves.
    const struct {
        const char* file;
        int id;
        wchar_t character;
    } cases[] = {
        {"setuphungarian.dll", 10001, L'\x0151'},   // o double acute in "Telepito"
        {"setuphungarian.dll", 2994, L'\x0151'},
        {"setuphungarian.dll", 2995, L'\x00fc'},
        {"setupgerman.dll", 3104, L'\x00fc'},
        {"setupfrench.dll", 2903, L'\x00e9'},
    };
    for (const auto& c : cases) {
        wchar_t buffer[512];
        int n = LoadStringW(modules[c.file], static_cast<UINT>(c.id), buffer, 512);
        EXPECT_NE(std::wstring(buffer, n).find(c.character), std::wstring::npos) << c.file << " " << c.id;
    }
}

namespace {

INT_PTR CALLBACK NoDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

struct CONTROLINFO {
    RECT rect;
    std::string text;
};

std::map<int, CONTROLINFO> FrameControls(HMODULE module)
{
    std::map<int, CONTROLINFO> controls;
    HWND frame = CreateDialogParamA(module, MAKEINTRESOURCEA(10702), nullptr, NoDialogProc, 0);
    if (frame == nullptr)
        return controls;
    for (int id : {10792, 10782, 10783, 10793, 10791, 901, 9, 10780, 10781, IDCANCEL}) {
        HWND control = GetDlgItem(frame, id);
        if (control == nullptr)
            continue;
        CONTROLINFO info;
        GetWindowRect(control, &info.rect);
        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&info.rect), 2);
        char text[256] = "";
        GetWindowTextA(control, text, sizeof(text));
        info.text = text;
        controls[id] = info;
    }
    DestroyWindow(frame);
    return controls;
}

} // namespace

TEST_F(LanguageLibrary, OneFrameTemplateForAllLanguages)
{
    std::map<int, CONTROLINFO> english = FrameControls(modules["setupenglish.dll"]);
    ASSERT_EQ(english.size(), 10u);
    for (const LANGUAGE& language : Languages) {
        std::map<int, CONTROLINFO> controls = FrameControls(modules[language.file]);
        ASSERT_EQ(controls.size(), english.size()) << language.file;
        for (const auto& entry : english) {
            const RECT& a = entry.second.rect;
            const RECT& b = controls[entry.first].rect;
            EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
                << language.file << " control " << entry.first;
        }
        EXPECT_EQ(controls[10780].text, language.back);
        if (language.file == std::string("setupenglish.dll"))
            continue;
        for (int id : {9, 10781, IDCANCEL})
            EXPECT_NE(controls[id].text, english[id].text) << language.file << " control " << id;
    }
}
