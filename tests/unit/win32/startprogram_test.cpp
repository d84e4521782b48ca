// Tests of starting a program, with Wine's real processes.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "startprogram.h"

namespace fs = std::filesystem;

TEST(StartProgram, RunsFromAFolderWithBlanksAndWaits)
{
    // cmd.exe copied into a folder whose name has blanks: unquoted, the path
    // would be cut at the first blank.
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof(system));
    fs::path dir = fs::temp_directory_path() / "start program test";
    fs::remove_all(dir);
    fs::create_directories(dir / "work");
    fs::copy_file(fs::path(system) / "cmd.exe", dir / "cmd.exe");
    std::string program = (dir / "cmd.exe").string();
    std::string work = (dir / "work").string();

    EXPECT_TRUE(OSYS::StartProgram(program.c_str(), "/c echo started> out.txt", work.c_str(), "title", true));
    EXPECT_TRUE(fs::exists(dir / "work" / "out.txt"));   // waited for, ran in the working directory

    EXPECT_TRUE(OSYS::StartProgram(("*" + program).c_str(), "/c echo hidden> hidden.txt", work.c_str(), "", true));
    EXPECT_TRUE(fs::exists(dir / "work" / "hidden.txt"));

    EXPECT_FALSE(OSYS::StartProgram((dir / "missing.exe").string().c_str(), nullptr, nullptr, "", true));
    fs::remove_all(dir);
}
