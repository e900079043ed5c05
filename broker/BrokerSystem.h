// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The broker's calls into the operating system: the listening socket, the console interrupt
// and its standard streams. PosixBrokerSystem.cpp and Win32BrokerSystem.cpp implement them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace BrokerSystem {

// A socket call failed: the system's error number and its symbolic name.
class SocketError : public std::runtime_error {
  public:
    SocketError(const std::string& what, int code, std::string name, bool addressInUse)
        : std::runtime_error(what), code(code), name(std::move(name)), addressInUse(addressInUse) {}
    int code;
    std::string name;
    bool addressInUse; // another program holds the port
};

// A TCP socket bound to 127.0.0.1:port and listening. The socket is closed with the object unless
// it was handed over (release) to the HTTP server, which closes it then.
class Listener {
  public:
    explicit Listener(std::uint16_t port);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::intptr_t socket() const { return socket_; }
    void release() { released_ = true; }

  private:
    std::intptr_t socket_;
    bool released_ = false;
};

// A connection waiting on the listening socket, not blocking, with the client's IPv4 address
// (four bytes); nullopt when none waits.
struct Accepted {
    std::intptr_t socket;
    unsigned char address[4];
};
std::optional<Accepted> acceptConnection(std::intptr_t listener);
void closeSocket(std::intptr_t socket);
// Accepting (or reading) on it returns at once when nothing waits.
void makeNonBlocking(std::intptr_t socket);
// Both directions: the HTTP server notices and closes the connection at its next look.
void shutdownSocket(std::intptr_t socket);

// Once, before any socket is made.
void startNetworking();

// Ctrl+C (SIGINT, or the console's control event) only notes the interrupt.
void installInterruptHandler();
bool interrupted();

// Standard streams that are closed are taken by the null device, so that no socket can take
// their numbers; writing to a broken pipe does not end the program.
void guardStandardStreams();
// Writes to standard output (1) or standard error (2) only what can be written without
// waiting; the rest is dropped. A full pipe that nobody reads never blocks the broker.
void writeWithoutBlocking(int stream, const char* data, std::size_t size);

// Reads the time zone once: otherwise the C library reads it again for every request's
// date (POSIX, with TZ unset).
void cacheTimeZone();
// The local date and time of now.
struct tm localTimeNow();

void sleepOneSecond();

} // namespace BrokerSystem
