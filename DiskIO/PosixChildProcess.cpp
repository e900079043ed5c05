// POSIX child processes: posix_spawnp with an argument vector, standard output through a pipe;
// programs started without waiting are handed to init through an intermediate child.
#include "ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string describe(const std::string& what, const std::string& program, int error) {
    return what + " " + program + ": " + std::strerror(error);
}

class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

std::vector<char*> argumentVector(const std::string& program,
                                  const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int waitFor(pid_t pid, const std::string& program) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw ChildProcessError(describe("Could not wait for", program, errno));
    }
    return status;
}

} // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw ChildProcessError(describe("Could not start", program, errno));
    const int readEnd = pipeEnds[0];
    const int writeEnd = pipeEnds[1];

    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), writeEnd, STDOUT_FILENO);

    std::vector<char*> argv = argumentVector(program, arguments);
    pid_t pid = 0;
    const int spawnError =
        ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    ::close(writeEnd);
    if (spawnError != 0) {
        ::close(readEnd);
        throw ChildProcessError(describe("Could not start", program, spawnError));
    }

    ProcessResult result;
    int readError = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got > 0) {
            result.output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            readError = errno;
            break;
        }
    }
    ::close(readEnd); // a child still writing now gets SIGPIPE instead of blocking the wait

    const int status = waitFor(pid, program);
    if (readError != 0)
        throw ChildProcessError(describe("Could not read the output of", program, readError));
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitStatus = 128 + WTERMSIG(status);
    else
        result.exitStatus = -1;
    return result;
}

void startProgram(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<char*> argv = argumentVector(path, arguments);
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group: a Ctrl+C meant for the editor's terminal does not reach it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);

    // The intermediate child spawns the program and ends at once, so the program is adopted by
    // init and reaped there; the intermediate's exit status carries the spawn's error number.
    // Everything it needs was prepared before the fork.
    const pid_t intermediate = ::fork();
    if (intermediate == 0) {
        pid_t program = 0;
        const int error =
            ::posix_spawn(&program, path.c_str(), actions.get(), &attributes, argv.data(), environ);
        ::_exit(error == 0 ? 0 : (error & 0xff ? error & 0xff : 1));
    }
    const int forkError = errno;
    posix_spawnattr_destroy(&attributes);
    if (intermediate < 0)
        throw ChildProcessError(describe("Could not start", path, forkError));
    const int status = waitFor(intermediate, path);
    if (!WIFEXITED(status))
        throw ChildProcessError("Could not start " + path);
    if (WEXITSTATUS(status) != 0)
        throw ChildProcessError(describe("Could not start", path, WEXITSTATUS(status)));
}
