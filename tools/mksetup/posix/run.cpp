// run: starts a program natively and waits for it.
#include "sign.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

extern char** environ;

int RunProgram(const std::vector<std::string>& words, std::string& error)
{
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // No input: a program that would ask for a password (a key whose
    // password file is wrong) fails at once instead of waiting on a terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start " + words[0] + ": " + std::strerror(rc);
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        error = "lost " + words[0];
        return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    error = words[0] + " ended by a signal";
    return -1;
}
