// What every fuzz target shares: the assertion handler switched to logging
// only, a bound on the "assert.log" that failed checks append to in the
// current folder, and STRINGs made from the fuzzer's bytes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "strings.h"
#include "torvo.h"

namespace fuzzsupport {

// Hostile input makes the parsers report through AssertHandler by design;
// here that must neither ask nor stop, only be written down.
inline void Init()
{
    static bool done = false;
    if (!done) {
        done = true;
        SetNoAssertDialog(true);
    }
}

// Millions of runs would grow assert.log without end: start it afresh now and
// then (scripts/fuzz points it at /dev/null anyway).
inline void BoundAssertLog()
{
    static unsigned runs = 0;
    if (++runs % 4096 != 0)
        return;
    struct stat info;
    if (stat("assert.log", &info) == 0 && S_ISREG(info.st_mode) && info.st_size > (1 << 20))
        truncate("assert.log", 0);
}

// The bytes as a STRING value (NULs included; never null).
inline STRING Bytes(const uint8_t* data, size_t size)
{
    STRING s;
    s.Make(static_cast<int>(size), reinterpret_cast<const char*>(data));
    return s;
}

inline bool SameBytes(const STRING& a, const STRING& b)
{
    if (a.NotNull() != b.NotNull() || a.Length() != b.Length())
        return false;
    for (int i = 0; i < a.Length(); i++)
        if (a[i] != b[i])
            return false;
    return true;
}

// A property that failed: libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* what)
{
    fprintf(stderr, "fuzz property failed: %s\n", what);
    abort();
}

inline void Check(bool condition, const char* what)
{
    if (!condition)
        Fail(what);
}

} // namespace fuzzsupport
