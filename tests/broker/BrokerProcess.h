// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/protocol/BrokerKey.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// A real Sectorgate process for a test, in a folder of its own with the key file beside its
// standard output and error (files). Killed and reaped with the object if still running.
class BrokerProcess {
  public:
    enum class Streams { Files, Closed, FullPipe };

    // Serves the first valid image of `images` (CUEBENCH_CARD_IMAGES); with nullopt the
    // variable is removed and the broker finds no disk here.
    explicit BrokerProcess(std::optional<std::string> images, Streams streams = Streams::Files);
    // Started with exactly these arguments instead of a key file of its own; a single argument
    // is taken as the key file to talk to it with.
    BrokerProcess(std::optional<std::string> images, std::vector<std::string> arguments);
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess&) = delete;
    BrokerProcess& operator=(const BrokerProcess&) = delete;

    // A key file of the editor's kind in a fresh folder, for one or more brokers.
    static std::string makeKeyFile(const std::filesystem::path& folder);

    const std::string& keyFile() const { return keyFile_; }
    std::string key() const { return readBrokerKey(keyFile_); }
    // Waits until currentTime.getCurrentTime answers; false after `limit`.
    bool waitUntilServing(std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // The exit status once the process ended within `limit`, -1 if it still runs.
    int waitForExit(std::chrono::milliseconds limit);
    void killNow();
    void interrupt(); // Ctrl+C
    pid_t pid() const { return pid_; }
    std::string output() const; // standard output so far
    std::string errors() const; // standard error so far

  private:
    void start(const std::optional<std::string>& images, const std::vector<std::string>& arguments,
               Streams streams);

    std::filesystem::path folder_;
    std::string keyFile_;
    pid_t pid_ = -1;
    int pipeReadEnd_ = -1;
};

// One HTTP exchange on a new connection to 127.0.0.1:18419: sends `request` and returns what
// came back until the broker closed the connection or `limit` passed.
std::string exchange(const std::string& request,
                     std::chrono::milliseconds limit = std::chrono::seconds(3));
// The same on a connected socket of any kind.
std::string exchangeOn(int fd, const std::string& request, std::chrono::milliseconds limit);
// The status code of an HTTP response text; 0 when there is none (a reset or nothing).
int statusOf(const std::string& response);

// Requests without the key, one per connection, each with a method of its own.
void sendMadeUpMethods(int count);

// Connections to the broker's port that each send a burst of complete requests without the
// key, again and again, from threads of their own until the object goes.
class ConnectionFlood {
  public:
    explicit ConnectionFlood(int connections);
    ~ConnectionFlood();
    ConnectionFlood(const ConnectionFlood&) = delete;
    ConnectionFlood& operator=(const ConnectionFlood&) = delete;
    std::atomic<int> connected{0}; // connections made so far

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// True when a new listener could bind 127.0.0.1:18419 now.
// A socket listening on 127.0.0.1:port (0: any free port), or -1.
int listenOnLoopback(std::uint16_t port, int backlog);
bool brokerPortIsFree();
// Asks until `check` holds or `limit` has passed.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit);
// Whether a broker holding this key answers within the limit.
bool waitForBroker(const std::string& key, std::chrono::milliseconds limit);
