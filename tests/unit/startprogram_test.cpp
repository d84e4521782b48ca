// Tests of the command line a program is started with.
#include <gtest/gtest.h>

#include <string>

#include "startprogram.h"
#include "stringtext.h"

TEST(StartProgram, CommandLineQuotesThePath)
{
    struct {
        const char *path, *arguments, *line;
    } cases[] = {
        {"*C:\\x\\tool.exe", "-y", "\"C:\\x\\tool.exe\" -y"},
        {"\"C:\\x y\\tool.exe\"", "-y", "\"C:\\x y\\tool.exe\" -y"},
        {"C:\\Program Files\\p\\setup.exe", nullptr, "\"C:\\Program Files\\p\\setup.exe\""},
        {"C:\\p\\setup.exe", "", "\"C:\\p\\setup.exe\""},
        {"C:\\Temp\\setup.exe", "-remove \"My Product\" -final", "\"C:\\Temp\\setup.exe\" -remove \"My Product\" -final"},
    };
    // In every case the path comes out in double quotes, with a leading "*" or existing quotes
    // taken off first. Arguments follow after one space, and null or empty arguments add neither
    // text nor a trailing space.
    for (const auto& c : cases)
        EXPECT_EQ(c.line, Text(OSYS::ProgramCommandLine(c.path, c.arguments))) << c.path;
}
