// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// A program that is not Sectorgate holding a port on 127.0.0.1: it records every request it
// receives (head and body as they came) and answers each with what `answer` makes of it, then
// closes the connection. It serves from a thread of the test, or, given a user, from a process
// of its own running as that user (as another user of the machine would), which binds the port
// and sends each request back to the test through a pipe.
class FakeBroker {
  public:
    // The whole HTTP response to send for one request.
    using Answer = std::function<std::string(const std::string& request)>;

    // Port 0 takes any free port (see port()).
    FakeBroker(std::uint16_t port, Answer answer);
    // Throws when the process cannot take the user's identity (and nothing else) or bind.
    FakeBroker(std::uint16_t port, Answer answer, const std::string& user);
    ~FakeBroker();
    FakeBroker(const FakeBroker&) = delete;
    FakeBroker& operator=(const FakeBroker&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<std::string> requests() const;
    // Ends serving and frees the port; every request received is in requests() then.
    void stop();

    // An HTTP/1.1 response with this status line and XML body.
    static std::string response(const std::string& body, const std::string& status = "200 OK",
                                const std::string& extraHeaders = "");

    // The same, from a program that knows the key: an open is answered with a session of its
    // own, a call with `body` and the proof that binds it to the call.
    static std::string provenResponse(const std::string& key, const std::string& request,
                                      const std::string& body);

  private:
    void serve();
    void record(std::string request);
    void readFromPipe();

    int socket_ = -1;
    pid_t process_ = -1; // serving as another user
    int pipe_ = -1;      // its requests, each as its length (4 bytes, native order) and bytes
    std::uint16_t port_ = 0;
    Answer answer_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
