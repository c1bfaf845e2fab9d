/*
 * Opens a file through xdg-open, started directly as a child process, and returns once the child
 * exists, without waiting for it to finish.
 */
#include "platform/core/shell.h"

#include "platform/core/streams.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvex {

bool ShellExec(const std::string& fileName) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string folder = ExtractFileDir(fileName);
    // A bare file name keeps the current working folder.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::string program = "xdg-open";
    std::string argument = fileName;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

} // namespace korvex
