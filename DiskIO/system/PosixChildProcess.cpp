// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX child processes: posix_spawnp with an argument vector, output through pipes; programs
// started without waiting through an intermediate child. Only
// POSIX.1-2008 calls, so that the same file builds on Linux and macOS.
#include "DiskIO/system/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string describe(const std::string& what, const std::string& program, int error) {
    return what + " " + program + ": " + std::strerror(error);
}

// A pipe whose ends close on exec, so that no other child keeps it open; the spawn dup2s the
// write end onto the child's stream. Empty until opened.
class Pipe {
  public:
    Pipe() = default;
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // 0, or the error number of the failing call.
    int open() {
        if (::pipe(ends_) != 0) {
            ends_[0] = ends_[1] = -1;
            return errno;
        }
        for (int end : ends_)
            if (::fcntl(end, F_SETFD, FD_CLOEXEC) != 0)
                return errno;
        return 0;
    }
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    void closeWriteEnd() { closeEnd(1); }
    void closeReadEnd() { closeEnd(0); }

  private:
    void closeEnd(int i) {
        if (ends_[i] >= 0)
            ::close(ends_[i]);
        ends_[i] = -1;
    }
    int ends_[2] = {-1, -1};
};

class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The caller's environment with the extra entries; an extra entry replaces one of its name.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || x.compare(0, name.size(), name) == 0;
        if (!replaced)
            entries.push_back(entry);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// Reads every stream until each is closed; the first read error, or 0.
int drain(std::vector<pollfd>& streams, std::vector<std::string*>& sinks) {
    std::size_t remaining = streams.size();
    char buffer[65536];
    while (remaining > 0) {
        if (::poll(streams.data(), streams.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                const int error = got == 0 ? 0 : errno;
                streams[i].fd = -1; // polled no more; the Pipe closes it
                --remaining;
                if (error != 0)
                    return error;
            }
        }
    }
    return 0;
}

// Two threads making pipes and spawning at once would each hand their pipes to the other's
// child for a moment (the close-on-exec flag is set after the pipe exists), and a reader then
// waits until that unrelated child ends. Pipes are made and handed over one run at a time.
std::mutex& spawnLock() {
    static std::mutex lock;
    return lock;
}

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

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
    std::vector<std::string> argumentStore{program};
    argumentStore.insert(argumentStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = pointersTo(argumentStore);
    std::vector<std::string> environmentStore;
    if (!options.extraEnvironment.empty())
        environmentStore = environmentWith(options.extraEnvironment);
    std::vector<char*> envp = pointersTo(environmentStore);

    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    Pipe output, errors;
    pid_t pid = 0;
    {
        std::lock_guard<std::mutex> hold(spawnLock());
        int error = output.open();
        if (error == 0 && options.captureErrors)
            error = errors.open();
        if (error != 0)
            throw ChildProcessError(describe("Could not start", program, error));
        posix_spawn_file_actions_adddup2(actions.get(), output.writeEnd(), STDOUT_FILENO);
        if (options.captureErrors)
            posix_spawn_file_actions_adddup2(actions.get(), errors.writeEnd(), STDERR_FILENO);
        const int spawnError =
            ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(),
                           environmentStore.empty() ? environ : envp.data());
        output.closeWriteEnd();
        errors.closeWriteEnd();
        if (spawnError != 0)
            throw ChildProcessError(describe("Could not start", program, spawnError));
    }

    ProcessResult result;
    std::vector<pollfd> streams{{output.readEnd(), POLLIN, 0}};
    std::vector<std::string*> sinks{&result.output};
    if (options.captureErrors) {
        streams.push_back({errors.readEnd(), POLLIN, 0});
        sinks.push_back(&result.errors);
    }
    const int readError = drain(streams, sinks);
    // A child still writing after a read error now gets SIGPIPE instead of blocking the wait.
    output.closeReadEnd();
    errors.closeReadEnd();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw ChildProcessError(describe("Could not wait for", program, errno));
    }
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
