// SPDX-License-Identifier: GPL-3.0-or-later
// The broker's system calls on Windows.
#include "broker/BrokerSystem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <io.h>
// winsock2.h comes before windows.h.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

namespace BrokerSystem {
namespace {

// Connections the system holds until the broker takes them: a flood that fills the queue makes
// a newcomer's connection wait for the system's retry of a second or more.
constexpr int LISTEN_QUEUE = 256;

std::atomic<bool> interruptSeen{false};

BOOL WINAPI noteInterrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    interruptSeen = true;
    return TRUE;
}

SocketError socketError(const std::string& what, int error) {
    return SocketError(what + ": Winsock error " + std::to_string(error), error,
                       "WSA" + std::to_string(error), error == WSAEADDRINUSE);
}

} // namespace

Listener::Listener(std::uint16_t port) {
    const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET)
        throw socketError("Cannot make a socket", ::WSAGetLastError());
    // Never SO_REUSEADDR on Windows: it would let a second broker bind over the first.
    const BOOL exclusive = TRUE;
    ::setsockopt(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    // Answers go out at once (the connections accepted inherit it).
    const BOOL noDelay = TRUE;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                 sizeof noDelay);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(handle, LISTEN_QUEUE) != 0) {
        const int error = ::WSAGetLastError();
        ::closesocket(handle);
        throw socketError("Cannot listen on port " + std::to_string(port), error);
    }
    socket_ = static_cast<std::intptr_t>(handle);
}

Listener::~Listener() {
    if (!released_)
        ::closesocket(static_cast<SOCKET>(socket_));
}

std::optional<Accepted> acceptConnection(std::intptr_t listener) {
    sockaddr_in address{};
    int size = sizeof address;
    const SOCKET handle =
        ::accept(static_cast<SOCKET>(listener), reinterpret_cast<sockaddr*>(&address), &size);
    if (handle == INVALID_SOCKET)
        return std::nullopt;
    makeNonBlocking(static_cast<std::intptr_t>(handle));
    Accepted accepted{static_cast<std::intptr_t>(handle), {}};
    std::memcpy(accepted.address, &address.sin_addr, 4);
    return accepted;
}

void makeNonBlocking(std::intptr_t socket) {
    u_long nonBlocking = 1;
    ::ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &nonBlocking);
}

void closeSocket(std::intptr_t socket) {
    ::closesocket(static_cast<SOCKET>(socket));
}

void shutdownSocket(std::intptr_t socket) {
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

void startNetworking() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
}

void installInterruptHandler() {
    ::SetConsoleCtrlHandler(noteInterrupt, TRUE);
}

bool interrupted() {
    return interruptSeen;
}

void guardStandardStreams() {
    // An elevated broker gets a console of its own; nothing is piped to it.
}

void writeWithoutBlocking(int stream, const char* data, std::size_t size) {
    if (::_write(stream, data, static_cast<unsigned>(size)) < 0)
        return; // no console, or it went away: the line is dropped
}

void cacheTimeZone() {}

struct tm localTimeNow() {
    const std::time_t now = std::time(nullptr);
    struct tm fields {};
    ::localtime_s(&fields, &now);
    return fields;
}

void sleepOneSecond() {
    ::Sleep(1000);
}

} // namespace BrokerSystem
