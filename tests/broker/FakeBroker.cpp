#include "tests/broker/FakeBroker.h"

#include "broker/BrokerProof.h"
#include "tests/broker/BrokerProcess.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One request: the head up to its blank line and a body of its Content-Length.
std::string readRequest(int fd) {
    std::string request;
    char buffer[65536];
    std::size_t bodyStart = std::string::npos, length = 0;
    for (;;) {
        if (bodyStart != std::string::npos && request.size() >= bodyStart + length)
            return request;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 2000) <= 0)
            return request;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return request;
        request.append(buffer, static_cast<std::size_t>(got));
        if (bodyStart == std::string::npos) {
            const std::size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            bodyStart = end + 4;
            for (std::size_t line = request.find("\r\n") + 2; line < end;
                 line = request.find("\r\n", line) + 2)
                if (::strncasecmp(request.c_str() + line, "content-length:", 15) == 0)
                    length = std::strtoul(request.c_str() + line + 15, nullptr, 10);
        }
    }
}

} // namespace

FakeBroker::FakeBroker(std::uint16_t port, Answer answer) : answer_(std::move(answer)) {
    socket_ = listenOnLoopback(port, 16);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (socket_ < 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (socket_ >= 0)
            ::close(socket_);
        throw std::runtime_error("the fake broker cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakeBroker::~FakeBroker() {
    stopping_ = true;
    ::shutdown(socket_, SHUT_RDWR);
    thread_.join();
    ::close(socket_);
}

std::vector<std::string> FakeBroker::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string FakeBroker::response(const std::string& body, const std::string& status,
                                 const std::string& extraHeaders) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

std::string FakeBroker::provenResponse(const std::string& key, const std::string& request,
                                       const std::string& body) {
    const std::string name = std::string(BrokerProof::CHALLENGE_HEADER) + ": ";
    const std::size_t at = request.find(name);
    const std::string challenge =
        at == std::string::npos ? "" : request.substr(at + name.size(), 64);
    return response(body, "200 OK",
                    std::string(BrokerProof::PROOF_HEADER) + ": " +
                        BrokerProof::proof(key, challenge, body) + "\r\n");
}

void FakeBroker::serve() {
    while (!stopping_) {
        const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const std::string request = readRequest(client);
        if (!request.empty()) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            const std::string reply = answer_(request);
            for (std::size_t at = 0; at < reply.size();) {
                const ssize_t sent =
                    ::send(client, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                at += static_cast<std::size_t>(sent);
            }
        }
        ::shutdown(client, SHUT_WR);
        ::close(client);
    }
}
