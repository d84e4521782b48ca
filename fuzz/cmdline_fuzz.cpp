// The command line: split into words as the entry routine does, put into the
// argument table, and read through every lookup the program uses. Logging
// options are left out on purpose: "/LOGIT:<file>" writes the file it names.
#include <cstring>
#include <vector>

#include "app.h"
#include "fuzzsupport.h"
#include "silent.h"

using fuzzsupport::Check;

namespace {

const char* const Names[] = {"ORDER", "REMOVE", "FINAL", "AUTODIR", "LANG", "SETUPHOOK", "SILENT", "DIR", "O", ""};

bool Inside(const char* p, const std::vector<char>& line)
{
    return p >= line.data() && p < line.data() + line.size();
}

void Lookups(const std::vector<const char*>& words)
{
    for (const char* name : Names) {
        TestArg(name);
        for (int n = 0; n < 3; n++) {
            bool present = TestArgValue(name, n);
            STRING value = GetArgValue(name, n);
            Check(present || !value.NotNull(), "a value without its argument");
            if (!value.NotNull())
                continue;
            // The value is the end of one word or the whole of another.
            bool found = false;
            for (const char* word : words) {
                size_t length = std::strlen(word);
                found = found || (length >= static_cast<size_t>(value.Length()) &&
                                  std::strcmp(word + length - value.Length(), value) == 0);
            }
            Check(found, "GetArgValue made up a value");
        }
    }
    // The unattended run's destination: no trailing backslash but a root's.
    SilentRun();
    STRING dir = DirArgument();
    if (dir.NotNull()) {
        Check(dir.Length() <= 3 || dir[dir.Length() - 1] != '\\', "/DIR keeps a trailing backslash");
        IsFullPath(dir);
        ChooseDestination(STRING(), dir, STRING("C:\\Program Files\\Tool"));
    }
    int language = APP::ChooseLanguage(9);
    Check(std::strlen(APP::LanguageFileName(language)) > 0, "language file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Init();
    if (size == 0)
        return 0;
    // The first byte picks the size of the word table: small ones test a full table.
    int maxWords = data[0] < 32 ? data[0] % 8 : static_cast<int>(APP::MAXARGS);
    std::vector<char> line(data + 1, data + size);
    line.push_back('\0');
    std::vector<char*> words(static_cast<size_t>(maxWords) + 1, nullptr);
    const char* rest = nullptr;
    int count = APP::SplitWords(line.data(), words.data(), maxWords, &rest);
    Check(count >= 0 && count <= maxWords, "word count");
    Check(rest == nullptr || (Inside(rest, line) && *rest != '\0'), "the rest of the line");
    Check(rest == nullptr || count == maxWords, "a rest left while the table had room");

    APP::ClearArguments();
    std::vector<const char*> stored;
    for (int i = 0; i < count; i++) {
        Check(Inside(words[i], line), "a word outside the line");
        if (APP::AddArgument(words[i]))
            stored.push_back(words[i]);
    }
    Check(APP::ArgumentCount() == static_cast<int>(stored.size()), "argument count");
    Lookups(stored);
    APP::ClearArguments();
    return 0;
}
