// Watching the assertion handler from a test: what it appends to "assert.log"
// in the current directory while an ASSERTLOG object lives. The handler asks
// no question meanwhile.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "torvo.h"

// Sets the no-dialog flag while it lives and then puts back what was there,
// for code that trips checks on purpose. Nests.
class NOQUESTIONS {
public:
    NOQUESTIONS() : before_(SetNoAssertDialog(true)) {}
    ~NOQUESTIONS() { SetNoAssertDialog(before_); }
    NOQUESTIONS(const NOQUESTIONS&) = delete;
    NOQUESTIONS& operator=(const NOQUESTIONS&) = delete;

private:
    bool before_;
};

class ASSERTLOG {
public:
    ASSERTLOG() : start_(Read().size()) {}
    ASSERTLOG(const ASSERTLOG&) = delete;
    ASSERTLOG& operator=(const ASSERTLOG&) = delete;

    std::string Text() const { return Read().substr(start_); }
    // Number of reports of this condition text so far.
    int Count(const std::string& condition) const
    {
        std::string text = Text(), needle = "Condition: " + condition + "\r\n";
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }
    bool Raised(const std::string& condition) const { return Count(condition) > 0; }
    bool None() const { return Text().empty(); }

private:
    static std::string Read()
    {
        std::ifstream in("assert.log", std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    NOQUESTIONS quiet_;
    size_t start_;
};
