// findings: what a check of a setup folder or a description found, each with
// the file and the line it is about.
#pragma once

#include <string>
#include <vector>

struct FINDING {
    std::string File;
    int Line = 0;   // 0: the file as a whole
    std::string Text;
};

class FINDINGS {
public:
    void Add(const std::string& file, int line, const std::string& text) { list.push_back({file, line, text}); }
    bool Empty() const { return list.empty(); }
    size_t Count() const { return list.size(); }
    const std::vector<FINDING>& List() const { return list; }
    void Append(const FINDINGS& other) { list.insert(list.end(), other.list.begin(), other.list.end()); }

private:
    std::vector<FINDING> list;
};

// "file:line: text", or "file: text" for the file as a whole.
std::string FormatFinding(const FINDING& finding);

// The candidate closest to word by edit distance, ignoring case; empty when
// there are no candidates.
std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates);
