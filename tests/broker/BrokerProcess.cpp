// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/broker/BrokerProcess.h"

#include "DiskIO/protocol/BrokerProtocol.h"
#include "app/brokerclient/BrokerProxy.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts the broker as a child process for a test, waits for it, ends it and talks to its port
// over plain sockets. The constructors prepare a temporary folder and a key file, then start()
// builds environment, arguments and streams and spawns the program. pid_ is the state the later
// calls go by: it is -1 unless a child is still to be reaped. eventually() carries the timed waits
// for serving and for exit, while exchange() and ConnectionFlood open raw connections of their
// own.
extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path freshFolder() {
    std::random_device random;
    fs::path folder = fs::temp_directory_path() /
                      ("sectorgate-test-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(folder);
    return folder;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string BrokerProcess::makeKeyFile(const fs::path& folder) {
    const std::string path = (folder / "keys" / "broker.key").string();
    brokerKeyForEditor(path);
    return path;
}

BrokerProcess::BrokerProcess(std::optional<std::string> images, Streams streams)
    : folder_(freshFolder()), keyFile_(makeKeyFile(folder_)) {
    start(images, {keyFile_}, streams);
}

// folder_ is declared before keyFile_, so it is ready when makeKeyFile() uses it. With no argument
// or with two, a key file is still made, but its path is not passed to the process.
BrokerProcess::BrokerProcess(std::optional<std::string> images, std::vector<std::string> arguments)
    : folder_(freshFolder()),
      keyFile_(arguments.size() == 1 ? arguments.front() : makeKeyFile(folder_)) {
    start(images, arguments, Streams::Files);
}

void BrokerProcess::start(const std::optional<std::string>& images,
                          const std::vector<std::string>& arguments, Streams streams) {
    // The variable is dropped from the inherited environment first, so a value set for the test
    // run neither reaches a broker that should find no disk nor stands beside the one added here.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("CUEBENCH_CARD_IMAGES=", 0) != 0)
            environment.emplace_back(*entry);
    if (images)
        environment.push_back("CUEBENCH_CARD_IMAGES=" + *images);
    // The pointers are taken once the strings are complete: a later push_back could move them and
    // leave envp dangling. Both arrays end in a null pointer, as posix_spawn requires.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = SECTORGATE;
    std::vector<std::string> args = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (folder_ / "stdout").string(), err = (folder_ / "stderr").string();
    int pipeEnds[2] = {-1, -1};
    switch (streams) {
    case Streams::Files:
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT, 0600);
        break;
    case Streams::Closed:
        posix_spawn_file_actions_addclose(&actions, 0);
        posix_spawn_file_actions_addclose(&actions, 1);
        posix_spawn_file_actions_addclose(&actions, 2);
        break;
    case Streams::FullPipe:
        // A small pipe that nobody reads: it is full after a few dozen lines.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
        // The duplicates on 1 and 2 lose close-on-exec, so they are the only pipe ends the child
        // keeps. The read end stays open in this process until the destructor: without a reader,
        // writes would fail with EPIPE or SIGPIPE instead of meeting a full pipe.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
        break;
    }
    const int error =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    pipeReadEnd_ = pipeEnds[0];
    if (error != 0)
        throw std::runtime_error("Cannot start " + program);
}

BrokerProcess::~BrokerProcess() {
    // The process goes first, so that it no longer writes into the folder being removed. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    killNow();
    if (pipeReadEnd_ >= 0)
        ::close(pipeReadEnd_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

bool BrokerProcess::waitUntilServing(std::chrono::milliseconds limit) const {
    return waitForBroker(key(), limit);
}

bool waitForBroker(const std::string& key, std::chrono::milliseconds limit) {
    BrokerProxy broker(key);
    return eventually(
        [&] {
            try {
                broker.getCurrentTime();
                return true;
            } catch (const DiskIOError&) {
                return false;
            }
        },
        limit);
}

// A child ended by a signal gives 128 plus the signal number, so SIGKILL (9) gives 137. Reaping
// sets pid_ to -1: a second call returns -1, and a later kill cannot hit a reused process id.
int BrokerProcess::waitForExit(std::chrono::milliseconds limit) {
    if (pid_ < 0)
        return -1;
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended)
        return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void BrokerProcess::killNow() {
    if (pid_ < 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void BrokerProcess::interrupt() {
    if (pid_ >= 0)
        ::kill(pid_, SIGINT);
}

std::string BrokerProcess::output() const {
    return readFile(folder_ / "stdout");
}

std::string BrokerProcess::errors() const {
    return readFile(folder_ / "stderr");
}

namespace {

// The head and a body of its Content-Length have come.
bool responseIsComplete(const std::string& response) {
    const std::size_t end = response.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    // The 18 characters searched for include the line break, so strtoul starts at the digits. A
    // match after the head belongs to the body, and npos is larger than end; both give length 0.
    // With end at 100 and a length of 20, the response is complete at 124 bytes.
    const std::size_t field = response.find("\r\nContent-Length: ");
    const std::size_t length =
        field < end ? std::strtoul(response.c_str() + field + 18, nullptr, 10) : 0;
    return response.size() >= end + 4 + length;
}

} // namespace

std::string exchangeOn(int fd, const std::string& request, std::chrono::milliseconds limit) {
    // send() may take only part of the data, so `at` moves on by what was accepted. MSG_NOSIGNAL
    // turns a closed peer into an error instead of a SIGPIPE. After an error the answer is still
    // read, since the peer may have replied before it closed.
    for (std::size_t at = 0; at < request.size();) {
        const ssize_t sent = ::send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        at += static_cast<std::size_t>(sent);
    }
    std::string response;
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < end) {
        // Waiting in slices of 100 ms lets the loop look at the deadline even when nothing
        // arrives.
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        response.append(buffer, static_cast<std::size_t>(got));
        if (responseIsComplete(response))
            break;
    }
    return response;
}

std::string exchange(const std::string& request, std::chrono::milliseconds limit) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(BROKER_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        response = exchangeOn(fd, request, limit);
    ::close(fd);
    return response;
}

int statusOf(const std::string& response) {
    // In "HTTP/1.1 404 Not Found" the code takes offsets 9 to 11, hence at least 12 characters;
    // atoi stops at the space and gives 404.
    if (response.rfind("HTTP/1.", 0) != 0 || response.size() < 12)
        return 0;
    return std::atoi(response.c_str() + 9);
}

// SO_REUSEADDR lets the bind succeed while old connections of the port are in TIME_WAIT, yet on
// Linux a live listener still makes it fail, which brokerPortIsFree() relies on. The caller owns
// the returned descriptor.
int listenOnLoopback(std::uint16_t port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool brokerPortIsFree() {
    const int fd = listenOnLoopback(BROKER_PORT, 1);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The check runs before the clock is looked at, so it is made at least once even with a limit of
// zero. The limit does not cut a running check short.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (check())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void sendMadeUpMethods(int count) {
    for (int i = 0; i < count; ++i)
        exchange("M" + std::to_string(i) + " /RPC2 HTTP/1.1\r\nHost: x\r\n\r\n",
                 std::chrono::milliseconds(500));
}

ConnectionFlood::ConnectionFlood(int connections) {
    for (int i = 0; i < connections; ++i)
        threads_.emplace_back([this] {
            // Twenty requests back to back, each with a two-byte body that matches its
            // Content-Length, so the next one starts right after "ab".
            std::string burst;
            for (int n = 0; n < 20; ++n)
                burst += "POST /RPC2 HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab";
            while (!stop_) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(BROKER_PORT);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                    ++connected;
                    ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
                    char buffer[4096];
                    while (!stop_ && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
                    }
                } else {
                    // The pause keeps refused connections from turning into a busy loop.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ::close(fd);
            }
        });
}

ConnectionFlood::~ConnectionFlood() {
    // stop_ must be set before the joins, as the threads loop on it. They use this object's
    // members, so they have to end before those are destroyed.
    stop_ = true;
    for (auto& thread : threads_)
        thread.join();
}
