// SPDX-License-Identifier: GPL-3.0-or-later
// The broker's system calls on Linux and macOS.
#include "broker/BrokerSystem.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace BrokerSystem {
namespace {

// Connections the system holds until the broker takes them: a flood that fills the queue makes
// a newcomer's connection wait for the system's retry of a second or more.
constexpr int LISTEN_QUEUE = 256;

volatile std::sig_atomic_t interruptSeen = 0;

void noteInterrupt(int) {
    interruptSeen = 1;
}

std::string errorName(int error) {
// A GNU extension of glibc's.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    if (const char* name = ::strerrorname_np(error))
        return name;
#endif
    return std::to_string(error);
}

SocketError socketError(const std::string& what, int error) {
    return SocketError(what + ": " + std::strerror(error), error, errorName(error),
                       error == EADDRINUSE);
}

} // namespace

Listener::Listener(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw socketError("Cannot make a socket", errno);
    // Rebinding over connections in TIME_WAIT is allowed; a live listener still gives
    // EADDRINUSE.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Answers go out at once, and the connections accepted inherit it: with Nagle's rule the
    // last piece of an answer waits for the client's delayed acknowledgement.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, LISTEN_QUEUE) != 0) {
        const int error = errno;
        ::close(fd);
        throw socketError("Cannot listen on port " + std::to_string(port), error);
    }
    socket_ = fd;
}

Listener::~Listener() {
    if (!released_)
        ::close(static_cast<int>(socket_));
}

std::optional<Accepted> acceptConnection(std::intptr_t listener) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    for (;;) {
        // accept4 is Linux's only: the flags are set after (one thread, no exec meanwhile).
        const int fd =
            ::accept(static_cast<int>(listener), reinterpret_cast<sockaddr*>(&address), &size);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            makeNonBlocking(fd);
            Accepted accepted{fd, {}};
            std::memcpy(accepted.address, &address.sin_addr, 4);
            return accepted;
        }
        // A client that gave up before it was accepted is passed over.
        if (errno != EINTR && errno != ECONNABORTED)
            return std::nullopt;
    }
}

void makeNonBlocking(std::intptr_t socket) {
    const int fd = static_cast<int>(socket);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void closeSocket(std::intptr_t socket) {
    ::close(static_cast<int>(socket));
}

void shutdownSocket(std::intptr_t socket) {
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void startNetworking() {}

void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a waiting poll returns at once
    ::sigaction(SIGINT, &action, nullptr);
}

bool interrupted() {
    return interruptSeen != 0;
}

void guardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void writeWithoutBlocking(int stream, const char* data, std::size_t size) {
    // A pipe that polls writable takes PIPE_BUF bytes without waiting.
    while (size > 0) {
        pollfd target{stream, POLLOUT, 0};
        if (::poll(&target, 1, 0) <= 0 || !(target.revents & POLLOUT))
            return;
        const std::size_t piece = size < PIPE_BUF ? size : PIPE_BUF;
        const ssize_t written = ::write(stream, data, piece);
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void cacheTimeZone() {
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

struct tm localTimeNow() {
    const std::time_t now = std::time(nullptr);
    struct tm fields {};
    ::localtime_r(&now, &fields);
    return fields;
}

void sleepOneSecond() {
    timespec second{1, 0};
    while (::nanosleep(&second, &second) != 0 && errno == EINTR && !interruptSeen) {
    }
}

} // namespace BrokerSystem
