// keyfile: see keyfile.h.
#include "keyfile.h"

#include <cctype>
#include <cstring>

namespace {

// Keys are matched without regard to case; the cast to unsigned char keeps bytes above 0x7f valid
// input for tolower.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first escape that strict Unescape would assert on, or empty.
std::string BadEscape(const std::string& value)
{
    // Accepts \0, \\, \n, \r, \t, \z, and \x followed by two hex digits. For example, "a\q" gives
    // "unknown escape \q", and "\x4" gives the \x message because only one digit follows.
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\')
            continue;
        if (i + 1 >= value.size())
            return "a backslash at the end of the value";
        char e = value[++i];
        if (std::strchr("0\\nrtz", e) != nullptr)
            continue;
        if (e == 'x') {
            if (i + 2 >= value.size() || !std::isxdigit(static_cast<unsigned char>(value[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(value[i + 2])))
                return "\\x without two hex digits";
            // Steps over the two digits; the loop's own ++i then moves past the second one.
            i += 2;
            continue;
        }
        return std::string("unknown escape \\") + e + " (write a backslash as \\\\)";
    }
    return "";
}

} // namespace

int KEYFILE::LineOf(const std::string& key) const
{
    auto it = Lines.find(Lower(key));
    return it == Lines.end() ? 0 : it->second;
}

bool KEYFILE::Usable(const std::string& key) const
{
    return Broken.count(Lower(key)) == 0;
}

KEYFILE ReadKeyFile(const STRING& text, const std::string& label, bool comments, FINDINGS& findings)
{
    KEYFILE file;
    file.Label = label;
    // A null STRING reads as empty text, which gives a KEYFILE with no keys and no findings.
    const std::string all = text.NotNull() ? static_cast<const char*>(text) : "";
    int number = 0;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 1;
        // Every line is counted, blank and remark lines too, so findings carry the line number an
        // editor shows. A final line without "\n" is still read, and a trailing "\n" adds no empty
        // line.
        ++number;
        if (line.empty() || (comments && (line[0] == ';' || line[0] == '#')))
            continue;
        // Only the first "=" splits the line, so the value may hold more of them.
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            findings.Add(label, number, "line without \"=\" (the installer skips it with an assertion)");
            continue;
        }
        std::string key = line.substr(0, equals), raw = line.substr(equals + 1);
        std::string problem = BadEscape(raw);
        // A value of five or more characters that starts with "={{" is neither reported nor marked
        // broken. Its problem text is still non-empty, so it still goes through Unescape below.
        if (!problem.empty() && !(raw.size() >= 5 && raw.compare(0, 3, "={{") == 0)) {
            findings.Add(label, number, "value of " + key + ": " + problem);
            file.Broken.insert(Lower(key));
        }
        // A repeated key is reported with its first line and not stored, so Lines and Values keep
        // the first occurrence.
        if (file.Lines.count(Lower(key))) {
            findings.Add(label, number,
                         key + " appears again; the first, on line " + std::to_string(file.Lines[Lower(key)]) +
                             ", is the one used");
            continue;
        }
        file.Lines[Lower(key)] = number;
        // The installer's own parser, on this line alone, gives the value it sees.
        if (problem.empty())
            file.Values.Value(key.c_str()) = STRINGARRAY::FromText(STRING(("k=" + raw).c_str())).Value("k");
        else
            file.Values.Value(key.c_str()) = STRING(raw.c_str()).Unescape(true);
    }
    return file;
}

bool LoadKeyFile(const std::string& path, const std::string& label, bool comments, KEYFILE& file, FINDINGS& findings)
{
    STRING text;
    if (!text.Load(path.c_str(), "r")) {
        findings.Add(label, 0, "cannot be read");
        return false;
    }
    file = ReadKeyFile(text, label, comments, findings);
    return true;
}
