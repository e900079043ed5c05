// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/RunTool.h"

#include "tests/DiskIO/CardImage.h"
#include "tests/support/TestFolder.h"
#include "tools/CommandsEntry.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

// Starts the built tool as a child process for the tests. Each way of starting it takes its
// environment from one builder, which sends histories and caches to a folder of this test process
// and sets a UTF-8 locale unless the test names its own. Two functions hand the run to runProgram;
// RunningTool forks and executes the program itself, gathers its standard error through a pipe
// while the test acts, and reaps it once. The refusal check compares hashes and folder entries
// from before a run with those after it.
extern char** environ;

namespace fs = std::filesystem;

std::string cardToolPath() {
    return CUEBENCH_CARD;
}

fs::path copyCardTool(const fs::path& folder) {
    const fs::path program = folder / "cuebench-card";
    fs::copy_file(cardToolPath(), program);
    fs::copy_file(fs::path(cardToolPath()).parent_path() / COMMANDS_LIBRARY,
                  folder / COMMANDS_LIBRARY);
    return program;
}

namespace {

// The histories the writing commands keep go into a folder of this test run, removed at its
// end, unless a test names its own: never into the home folder of whoever runs the tests.
struct RunHistories {
    // The process id in the name keeps test programs that run side by side apart.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("cuebench-histories-" + std::to_string(::getpid()));
    ~RunHistories() {
        // The error goes into a variable because a destructor must not throw.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

} // namespace

namespace {

// The extra entries a run of the tool gets: the test's own, and the run's histories folder
// unless the test names one.
std::vector<std::string> toolEnvironment(const std::vector<std::string>& extraEnvironment) {
    // Static, so made at the first call and destroyed at the program's end: an undo in one run
    // finds the steps that an earlier run recorded.
    static const RunHistories histories;
    std::vector<std::string> environment = extraEnvironment;
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& e) { return e.rfind("XDG_DATA_HOME=", 0) == 0; }))
        environment.push_back("XDG_DATA_HOME=" + histories.folder.string());
    // The loop journals too (beside the overviews' cache).
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& e) { return e.rfind("XDG_CACHE_HOME=", 0) == 0; }))
        environment.push_back("XDG_CACHE_HOME=" + (histories.folder / "cache").string());
    // The tool's texts as a UTF-8 terminal shows them, whatever locale the suite runs in (a
    // fresh machine may set none, where the tool writes ASCII).
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& e) { return e.rfind("LC_ALL=", 0) == 0; }))
        environment.push_back("LC_ALL=C.UTF-8");
    return environment;
}

} // namespace

ProcessResult runCardTool(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment) {
    return runProgram(CUEBENCH_CARD, arguments,
                      ProcessOptions{true, toolEnvironment(extraEnvironment)});
}

ProcessResult runToolScript(const std::string& script,
                            const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment = toolEnvironment(extraEnvironment);
    environment.push_back(std::string("T=") + CUEBENCH_CARD);
    return runProgram("bash", {"-c", script}, ProcessOptions{true, environment});
}

RunningTool::RunningTool(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extraEnvironment) {
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> argv{cardToolPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> extra = toolEnvironment(extraEnvironment);
    std::vector<std::string> envv;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // The name keeps its "=", so that TMP= does not match TMPDIR=. An entry without "=" gives
        // an empty name, which matches every extra entry, and is dropped.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(extra.begin(), extra.end(),
                         [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
            envv.push_back(entry);
    }
    envv.insert(envv.end(), extra.begin(), extra.end());
    // The pointers borrow the strings' own storage, so argv and envv must stay unchanged until
    // execve; the null pointer ends the list as execve requires.
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> list;
        for (std::string& s : strings)
            list.push_back(s.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> args = pointers(argv);
    std::vector<char*> env = pointers(envv);
    // The child writes to ends[1] and the parent reads ends[0]. Without a pipe both members stay
    // -1, and the other methods return at once.
    int ends[2];
    if (::pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe for cuebench-card's standard error";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // In the child, standard input is empty and standard output is discarded; a failed execve
        // shows as exit status 127.
        const int nowhere = ::open("/dev/null", O_RDWR);
        ::dup2(nowhere, STDIN_FILENO);
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    // The parent's copy of the write end had to be closed first: while it is open, reading never
    // reaches the end of the stream.
    errorsEnd_ = ends[0];
    if (pid_ < 0)
        ADD_FAILURE() << "cuebench-card could not be started";
}

RunningTool::~RunningTool() {
    // A set status means the process was reaped and its number may belong to another one. The pid
    // must be positive too, since kill with -1 would signal every process it may reach.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (errorsEnd_ >= 0)
        ::close(errorsEnd_);
}

// Does one poll and at most one read. True means that more may still come, not that text came: a
// timeout or an interrupted poll also gives true.
bool RunningTool::readErrors(std::chrono::milliseconds limit) {
    if (errorsEnd_ < 0)
        return false;
    pollfd stream{errorsEnd_, POLLIN, 0};
    const int ready = ::poll(&stream, 1, static_cast<int>(limit.count()));
    if (ready <= 0)
        return ready == 0 || errno == EINTR;
    char buffer[4096];
    const ssize_t got = ::read(errorsEnd_, buffer, sizeof buffer);
    if (got > 0) {
        errors_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    ::close(errorsEnd_);
    // Marks the stream as ended, so that later calls return at once and the destructor does not
    // close the descriptor twice.
    errorsEnd_ = -1;
    return false;
}

bool RunningTool::waitForErrors(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Searches all the text so far, so a text that came earlier or was split between two reads is
    // found.
    while (errors_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readErrors(left))
            return errors_.find(text) != std::string::npos;
    }
    return true;
}

void RunningTool::signal(int number) {
    if (pid_ > 0 && !status_)
        ::kill(pid_, number);
}

std::optional<int> RunningTool::waitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Its standard error ends when it does (or a child of its own keeps it open).
    while (errorsEnd_ >= 0 && std::chrono::steady_clock::now() < end)
        readErrors(std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now()));
    // Asks at least once even when the limit is spent, then about every 10 ms. A tool ended by
    // SIGTERM (15) gives 143.
    while (!status_ && pid_ > 0) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else if (std::chrono::steady_clock::now() >= end)
            break;
        else
            ::usleep(10000);
    }
    return status_;
}

void ToolTest::SetUp() {
    dir = testFolder("cuebench-tool");
    fs::create_directories(dir);
}

void ToolTest::TearDown() {
    fs::remove_all(dir);
}

namespace {

// Every entry below the folders, links not followed.
std::set<std::string> entriesOf(const std::set<fs::path>& folders) {
    std::set<std::string> entries;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            entries.insert(it->path().string());
    }
    return entries;
}

} // namespace

ProcessResult ToolTest::expectRefused(const Refusal& refusal) {
    // The files named (the card, a backup, an earlier output) and the folders they lie in; the
    // shared temporary folder itself is left to the fresh one below.
    std::map<std::string, std::string> hashes;
    std::set<fs::path> folders{dir};
    for (const std::string& arg : refusal.args) {
        std::error_code ec;
        // Option words and paths that do not exist yet are not hashed; a new file in a watched
        // folder shows up in the entries instead.
        if (arg.empty() || !fs::is_regular_file(arg, ec))
            continue;
        hashes[arg] = CardImage::contentHashOf(arg);
        // canonical follows links, so the folder watched is the one the file really lies in.
        const fs::path folder = fs::absolute(fs::canonical(arg).parent_path());
        if (folder != fs::temp_directory_path())
            folders.insert(folder);
    }
    const std::set<std::string> before = entriesOf(folders);
    static int runs = 0;
    // Beside dir and not in it, so that it is not taken for a leftover; the counter gives each run
    // its own.
    const fs::path tmp = dir.string() + ".tmp-" + std::to_string(++runs);
    fs::create_directories(tmp);
    std::vector<std::string> environment = refusal.environment;
    environment.push_back("TMPDIR=" + tmp.string());

    const ProcessResult r = runCardTool(refusal.args, environment);
    EXPECT_EQ(r.exitStatus, refusal.status) << r.errors;
    EXPECT_NE(r.errors.find(refusal.message), std::string::npos) << r.errors;
    // One newline in all, and that one at the end, makes exactly one line.
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_TRUE(r.errors.ends_with('\n')) << r.errors;
    // A file that has vanished gives an empty string here, which differs from its old hash.
    for (const auto& [path, hash] : hashes)
        EXPECT_EQ(fs::exists(path) ? CardImage::contentHashOf(path) : "", hash)
            << path << " changed";
    EXPECT_EQ(entriesOf(folders), before) << "a file was left or removed";
    EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary file was left";
    fs::remove_all(tmp);
    return r;
}
