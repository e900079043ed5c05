// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/broker/FakeBroker.h"

#include "broker/BrokerAuth.h"
#include "tests/broker/BrokerProcess.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One request: the head up to its blank line and a body of its Content-Length.
std::string readRequest(int fd) {
    std::string request;
    char buffer[65536];
    // While bodyStart is npos the head is still incomplete. A request without a Content-Length
    // keeps length 0 and is complete at its blank line.
    std::size_t bodyStart = std::string::npos, length = 0;
    for (;;) {
        // Checked before waiting, so a complete request returns at once and does not sit out the
        // poll timeout.
        if (bodyStart != std::string::npos && request.size() >= bodyStart + length)
            return request;
        pollfd ready{fd, POLLIN, 0};
        // The two seconds apply to each wait, not to the whole request. On a timeout or a closed
        // connection whatever arrived is returned, and that may be empty.
        if (::poll(&ready, 1, 2000) <= 0)
            return request;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return request;
        request.append(buffer, static_cast<std::size_t>(got));
        if (bodyStart == std::string::npos) {
            // The whole text is searched again after each read, because the blank line can be
            // split between two of them.
            const std::size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            bodyStart = end + 4;
            // Starts behind the request line and steps from one CRLF to the next. The last
            // header's CRLF is the one at `end`, so the next position is end + 2 and the loop
            // stops.
            for (std::size_t line = request.find("\r\n") + 2; line < end;
                 line = request.find("\r\n", line) + 2)
                if (::strncasecmp(request.c_str() + line, "content-length:", 15) == 0)
                    length = std::strtoul(request.c_str() + line + 15, nullptr, 10);
        }
    }
}

// Repeats after partial writes until everything is out; false means that some of the data may
// already have been written.
bool writeAll(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, at, size);
        if (done <= 0)
            return false;
        at += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// Returns true only when all `size` bytes arrived. An end of file part way through gives false, as
// an error does.
bool readAll(int fd, void* data, std::size_t size) {
    char* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t done = ::read(fd, at, size);
        if (done <= 0)
            return false;
        at += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// One connection: its request recorded and answered, then closed.
void serveConnection(int client, const FakeBroker::Answer& answer,
                     const std::function<void(std::string)>& record) {
    std::string request = readRequest(client);
    if (!request.empty()) {
        // The answer is made first because recording moves the request away. Recording comes
        // before sending, so the request is handed on before the client can see any reply to it.
        const std::string reply = answer(request);
        record(std::move(request));
        for (std::size_t at = 0; at < reply.size();) {
            // MSG_NOSIGNAL turns a client that has already gone into a failed send; otherwise
            // SIGPIPE could end the whole test process.
            const ssize_t sent = ::send(client, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            at += static_cast<std::size_t>(sent);
        }
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
}

// Root's groups and identity are given up for good: none of them can be taken back.
bool becomeUser(uid_t uid, gid_t gid) {
    // The order matters: setgroups and setgid need root's rights, which setuid gives up. The final
    // setuid(0) has to fail, so asking for a user whose uid is 0 is refused too.
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
           ::getuid() == uid && ::geteuid() == uid && ::getegid() == gid && ::setuid(0) != 0;
}

// The forked process: as the user, it binds the port, reports it (0: it could not) and serves,
// sending each request to `out` before answering it. It ends with the test.
[[noreturn]] void serveAsUser(std::uint16_t port, const FakeBroker::Answer& answer, uid_t uid,
                              gid_t gid, int out) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The identity changes before the bind, so the listening socket belongs to the user. If either
    // step fails, `bound` stays 0 and the constructor in the test process throws.
    int socket = becomeUser(uid, gid) ? listenOnLoopback(port, 16) : -1;
    sockaddr_in address{};
    socklen_t size = sizeof address;
    std::uint32_t bound = 0;
    if (socket >= 0 && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        bound = ntohs(address.sin_port);
    // _Exit skips the exit handlers and static destructors copied from the test process by the
    // fork.
    if (!writeAll(out, &bound, sizeof bound) || bound == 0)
        std::_Exit(1);
    for (;;) {
        const int client = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            serveConnection(client, answer, [out](std::string request) {
                // The length goes first so that readFromPipe can cut the byte stream back into
                // requests.
                const auto length = static_cast<std::uint32_t>(request.size());
                if (!writeAll(out, &length, sizeof length) ||
                    !writeAll(out, request.data(), request.size()))
                    std::_Exit(1);
            });
    }
}

} // namespace

FakeBroker::FakeBroker(std::uint16_t port, Answer answer) : answer_(std::move(answer)) {
    socket_ = listenOnLoopback(port, 16);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // getsockname gives the real port when 0 was asked for. The destructor does not run for a
    // constructor that throws, so the socket is closed here by hand.
    if (socket_ < 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (socket_ >= 0)
            ::close(socket_);
        throw std::runtime_error("the fake broker cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, since serve() uses the socket and the answer from its first moment.
    thread_ = std::thread([this] { serve(); });
}

FakeBroker::~FakeBroker() {
    stop();
}

// Returns a copy made under the lock, so it can be called while the serving thread still appends.
std::vector<std::string> FakeBroker::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Each line in extraHeaders must end with its own CRLF, because the blank line that closes the
// head follows directly.
std::string FakeBroker::response(const std::string& body, const std::string& status,
                                 const std::string& extraHeaders) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

namespace {

// A header's value in a request's head, or "".
std::string headerOf(const std::string& request, const std::string& name) {
    // The leading CRLF makes the name match only at the start of a line. Case and the single space
    // after the colon must match exactly, unlike the Content-Length search in readRequest.
    const std::string field = "\r\n" + name + ": ";
    const std::size_t at = request.find(field);
    if (at == std::string::npos)
        return "";
    const std::size_t start = at + field.size();
    return request.substr(start, request.find("\r\n", start) - start);
}

} // namespace

std::string FakeBroker::provenResponse(const std::string& key, const std::string& request,
                                       const std::string& body) {
    // The sessions a fake opened, in this process or a forked one.
    static std::mutex mutex;
    // Shared by the fakes of one process, whose threads may call at the same time, hence the lock.
    // A forked fake works on its own copy, so sessions it opens are unknown to the test process.
    static std::map<std::string, std::string> sessionKeys;
    std::lock_guard lock(mutex);
    const std::string mac = headerOf(request, BrokerAuth::MAC_HEADER);
    if (const std::string nonce = headerOf(request, BrokerAuth::OPEN_HEADER); !nonce.empty()) {
        // The session's name is the first 32 characters of the client's nonce, so opens whose
        // nonces differ there get separate entries.
        const std::string session = nonce.substr(0, 32);
        const std::string sessionKey = BrokerAuth::sessionKey(key, nonce, session);
        sessionKeys[session] = sessionKey;
        // `body` is not used for an open. The proof covers status 200 and an empty body, exactly
        // what is sent.
        return response("", "200 OK",
                        std::string(BrokerAuth::SESSION_HEADER) + ": " + session + "\r\n" +
                            BrokerAuth::PROOF_HEADER + ": " +
                            BrokerAuth::answerProof(sessionKey, mac, 200, "") + "\r\n");
    }
    const std::string& sessionKey = sessionKeys[headerOf(request, BrokerAuth::SESSION_HEADER)];
    // The status and body in the proof must be the ones in the response, or the proof would not
    // match what the client receives.
    return response(body, "200 OK",
                    std::string(BrokerAuth::PROOF_HEADER) + ": " +
                        BrokerAuth::answerProof(sessionKey, mac, 200, body) + "\r\n");
}

void FakeBroker::serve() {
    // Connections are served one after another. stop() wakes a waiting accept4 by shutting the
    // socket down; the call then fails and the flag ends the loop.
    while (!stopping_) {
        const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            serveConnection(client, answer_,
                            [this](std::string request) { record(std::move(request)); });
    }
}

void FakeBroker::record(std::string request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

void FakeBroker::readFromPipe() {
    for (;;) {
        std::uint32_t size = 0;
        // The read fails once the process is gone and its end of the pipe is closed. A request cut
        // off part way is dropped.
        if (!readAll(pipe_, &size, sizeof size))
            return;
        std::string request(size, '\0');
        if (!readAll(pipe_, request.data(), size))
            return;
        record(std::move(request));
    }
}

FakeBroker::FakeBroker(std::uint16_t port, Answer answer, const std::string& user)
    : answer_(std::move(answer)) {
    const passwd* entry = ::getpwnam(user.c_str());
    if (!entry)
        throw std::runtime_error("there is no user " + user);
    // Copied out because getpwnam's entry lies in storage that a later lookup may overwrite.
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    int ends[2];
    // O_CLOEXEC keeps the write end out of programs the test starts; a copy held there would keep
    // readFromPipe from reaching the end.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("the fake broker has no pipe");
    process_ = ::fork();
    if (process_ == 0) {
        ::close(ends[0]);
        // Never returns, so the child does not run on into the test. It calls its own copy of the
        // answer, and state changed there does not reach the test.
        serveAsUser(port, answer_, uid, gid, ends[1]);
    }
    ::close(ends[1]);
    // Stored before the checks below so that stop() can close it when they throw.
    pipe_ = ends[0];
    if (process_ < 0) {
        stop();
        throw std::runtime_error("the fake broker cannot start a process");
    }
    std::uint32_t ready = 0;
    pollfd readable{pipe_, POLLIN, 0};
    // Waits up to five seconds for the port. A child that ended early also makes the pipe
    // readable, but then the read fails.
    if (::poll(&readable, 1, 5000) != 1 || !readAll(pipe_, &ready, sizeof ready) || ready == 0) {
        stop();
        throw std::runtime_error("the fake broker cannot listen as " + user);
    }
    port_ = static_cast<std::uint16_t>(ready);
    // Started only after the port was read; otherwise the thread could take those four bytes for a
    // request's length.
    thread_ = std::thread([this] { readFromPipe(); });
}

// Can be called again, as the destructor does after an explicit stop: the ids are -1 by then and
// the thread is no longer joinable.
void FakeBroker::stop() {
    if (process_ > 0) {
        ::kill(process_, SIGKILL);
        ::waitpid(process_, nullptr, 0);
        process_ = -1;
    } else if (socket_ >= 0 && !stopping_) {
        // Set before the shutdown, so the woken thread finds the flag and leaves its loop.
        stopping_ = true;
        ::shutdown(socket_, SHUT_RDWR);
    }
    // The pipe is read to its end: the requests the process sent are all recorded.
    if (thread_.joinable())
        thread_.join();
    // Closed only after the join, because the thread uses these descriptors until it ends and a
    // closed number could be reused by another file.
    for (int* fd : {&socket_, &pipe_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}
