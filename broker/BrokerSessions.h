// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_set>

// The broker's sessions and their counters: the replay state, which only requests that prove
// the key can change. A session is made only by an open whose MAC under the key holds, and whose
// client nonce this broker has not seen before (a recorded open sent again makes nothing); a
// counter moves only when a request's MAC under its session key holds. At most SESSIONS are
// kept: a new one pushes out the one used longest ago.
class BrokerSessions {
  public:
    static constexpr std::size_t SESSIONS = 8;
    // Client nonces remembered; beyond this no session is opened any more (only a client with
    // the key can get here, one open at a time).
    static constexpr std::size_t NONCES = 65536;

    explicit BrokerSessions(std::string key);

    enum class OpenResult { Opened, BadMac, NonceSeen, Full };
    struct Opened {
        OpenResult result;
        std::string session;    // its id, when opened
        std::string sessionKey; // its key
    };
    Opened open(const std::string& nonce, const std::string& mac, const std::string& method,
                const std::string& path, const std::string& bodyHashHex);

    // The session's key, or nullopt when it is unknown.
    std::optional<std::string> keyOf(const std::string& session) const;
    // Whether `counter` would be accepted on the session (it is above the last one).
    bool fresh(const std::string& session, std::uint64_t counter) const;
    // A request of the session whose MAC holds: its counter becomes the last one. False (and
    // nothing changes) when the MAC does not hold or the counter is not above the last one.
    bool accept(const std::string& session, std::uint64_t counter, const std::string& mac,
                const std::string& method, const std::string& path, const std::string& bodyHashHex);

  private:
    struct Session {
        std::string id;
        std::string key;
        std::uint64_t last = 0;
    };
    Session* find(const std::string& id);
    const Session* find(const std::string& id) const;

    std::string key_;
    std::list<Session> sessions_; // the most recently used first
    std::unordered_set<std::string> nonces_;
};
