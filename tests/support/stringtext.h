// What a STRING or a DYNARRAY holds, as std::string for assertions: the bytes
// (NULs included), and "<null string>" for a null string, so that a failed
// comparison shows null and empty apart.
#pragma once

#include <string>
#include <vector>

#include "dynarray.h"
#include "strings.h"

inline std::string Text(const STRING& s)
{
    return s.NotNull() ? std::string(s.Buffer, static_cast<size_t>(s.StrLen)) : std::string("<null string>");
}

inline std::vector<std::string> Items(DYNARRAY& a)
{
    std::vector<std::string> out;
    for (int i = 0; i < a.Count(); ++i)
        out.push_back(Text(a.Item(i)));
    return out;
}
