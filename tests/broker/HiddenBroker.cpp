// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/broker/HiddenBroker.h"

#include "DiskIO/protocol/BrokerProtocol.h"
#include "tests/broker/BrokerProcess.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

sockaddr_un unixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

int connectToBrokerPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(BROKER_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies both ways until either side closes.
void pump(int a, int b) {
    char buffer[65536];
    for (;;) {
        pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (::poll(ends, 2, 10000) <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const ssize_t sent = ::send(ends[1 - i].fd, buffer + at,
                                            static_cast<std::size_t>(got - at), MSG_NOSIGNAL);
                if (sent <= 0)
                    return;
                at += sent;
            }
        }
    }
}

// The forked process: a namespace of its own with its loopback up, the broker in it, and the
// unix socket's connections carried to the broker's port, one after the other.
[[noreturn]] void serveHidden(const std::string& image, const std::string& keyFile,
                              const std::string& socketPath) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0)
        std::_Exit(1);
    const pid_t broker = ::fork();
    if (broker == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setenv("CUEBENCH_CARD_IMAGES", image.c_str(), 1);
        ::execl(SECTORGATE, SECTORGATE, keyFile.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unixAddress(socketPath);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath.c_str(), 0777) != 0 || ::listen(listener, 16) != 0)
        std::_Exit(1);
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        int server = -1;
        for (int tries = 0; tries < 250 && server < 0; ++tries) {
            server = connectToBrokerPort();
            if (server < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (server >= 0) {
            pump(client, server);
            ::close(server);
        }
        ::close(client);
    }
}

} // namespace

HiddenBroker::HiddenBroker(const std::string& image, const std::string& keyFile) {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("sectorgate-hidden-" + std::to_string(random()));
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_exec);
    socketPath_ = (folder_ / "broker.sock").string();
    pid_ = ::fork();
    if (pid_ == 0)
        serveHidden(image, keyFile, socketPath_);
    if (pid_ < 0)
        throw std::runtime_error("cannot start the hidden broker");
    if (!eventually([&] { return fs::exists(socketPath_); }, std::chrono::seconds(5)))
        throw std::runtime_error("the hidden broker's socket did not appear");
}

HiddenBroker::~HiddenBroker() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string HiddenBroker::exchange(const std::string& request,
                                   std::chrono::milliseconds limit) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unixAddress(socketPath_);
    std::string response;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        response = exchangeOn(fd, request, limit);
    ::close(fd);
    return response;
}
