// SPDX-License-Identifier: GPL-3.0-or-later
// Sectorgate's request parsing, from what reaches it to the answer, on a card image. The first
// byte chooses the way in: odd, the rest is the body of a request that proved the key (the
// method table: the XML guard, the bulk paths, the XML-RPC library, multicalls); even, the rest
// is a whole HTTP request from a client without the key, sent to the HTTP layer on loopback.
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "broker/BrokerService.h"
#include "broker/HttpServer.h"

#include <arpa/inet.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::string KEY(64, '5');

// A broker on a sparse image just past the looper partition's start, with writes allowed.
// Made anew after closeDisk or kill.
struct Broker {
    Broker() {
        image = (std::filesystem::temp_directory_path() /
                 ("broker-fuzz-" + std::to_string(::getpid()) + ".img"))
                    .string();
        { std::ofstream create(image, std::ios::binary); }
        std::filesystem::resize_file(image, PARTITION_START * SECTOR_SIZE + (1u << 20));
        auto disk = PhysicalDisk::openImage(image);
        disk->setSafeToWrite(true);
        service = std::make_unique<ExampleService>(std::move(disk), control);
        methods = std::make_unique<BrokerMethods>(*service, control);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 16);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = address.sin_port;
        server = std::make_unique<HttpServer>(fd, KEY, *methods);
    }
    ~Broker() { std::filesystem::remove(image); }

    std::string image;
    BrokerControl control;
    std::unique_ptr<ExampleService> service;
    std::unique_ptr<BrokerMethods> methods;
    std::unique_ptr<HttpServer> server;
    in_port_t port = 0;
};

std::unique_ptr<Broker> broker;

void sendWithoutKey(const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = broker->port;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::size_t sent = 0;
    // The server and this client take turns until the server has answered and closed, or
    // has nothing more to do with what it was sent.
    for (int turn = 0; turn < 200; ++turn) {
        broker->server->runFor(std::chrono::milliseconds(0));
        if (sent < request.size()) {
            const ssize_t n =
                ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            if (sent == request.size())
                ::shutdown(fd, SHUT_WR);
        }
        char buffer[65536];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
    ::close(fd);
    broker->server->runFor(std::chrono::milliseconds(0));
}

} // namespace

// AddressSanitizer keeps freed memory in quarantine (256 MB by default) to catch late uses; the
// broker frees an answer of up to 20 MB per input, so the quarantine alone made the fuzzer's
// memory grow from 40 to over 500 MB within minutes (55 MB without it). A smaller quarantine
// still catches a use of memory freed by the same or the previous inputs.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    if (!broker)
        broker = std::make_unique<Broker>();
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        broker->methods->answer(rest);
    } else {
        sendWithoutKey(rest);
    }
    if (broker->control.quit) {
        broker.reset();
        broker = std::make_unique<Broker>();
    }
    return 0;
}
