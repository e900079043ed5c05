// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>

// A real Sectorgate in a network namespace of its own, on its port 18419 there, reached from
// this namespace only through a unix socket: the port 18419 here stays free for a program that
// stands between the editor and the broker. The broker ends with the object.
class HiddenBroker {
  public:
    HiddenBroker(const std::string& image, const std::string& keyFile);
    ~HiddenBroker();
    HiddenBroker(const HiddenBroker&) = delete;
    HiddenBroker& operator=(const HiddenBroker&) = delete;

    // One HTTP exchange with the broker on a new connection, as exchange() does on the port.
    std::string exchange(const std::string& request,
                         std::chrono::milliseconds limit = std::chrono::seconds(3)) const;

  private:
    std::filesystem::path folder_;
    std::string socketPath_;
    pid_t pid_ = -1;
};
