// findings: see findings.h.
#include "findings.h"

#include <algorithm>
#include <cctype>

std::string FormatFinding(const FINDING& finding)
{
    std::string place = finding.File;
    if (finding.Line > 0)
        place += ":" + std::to_string(finding.Line);
    return place + ": " + finding.Text;
}

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

size_t EditDistance(const std::string& a, const std::string& b)
{
    // A single row of the edit-distance table; diagonal keeps the previous row's value at j-1
    // before it is overwritten. "kitten" to "sitting" gives 3.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates)
{
    std::string best;
    size_t bestDistance = SIZE_MAX;
    const std::string lowerWord = Lower(word);
    for (const std::string& candidate : candidates) {
        size_t d = EditDistance(lowerWord, Lower(candidate));
        // Strict < keeps the first of equally near candidates; with no candidates, best stays
        // empty.
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}
