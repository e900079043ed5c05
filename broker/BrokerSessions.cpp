// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/BrokerSessions.h"

#include "broker/BrokerAuth.h"

// Keeps the sessions in a list ordered by latest use, beside a set of the nonces already spent.
// open checks the MAC, then the nonce, and derives the session key under which the client's later
// requests are MACed; accept checks such a request and moves its counter. keyOf and fresh only
// look, changing neither counter nor order.
BrokerSessions::BrokerSessions(std::string key) : key_(std::move(key)) {}

BrokerSessions::Opened BrokerSessions::open(const std::string& nonce, const std::string& mac,
                                            const std::string& method, const std::string& path,
                                            const std::string& bodyHashHex) {
    if (!BrokerAuth::sameMac(mac, BrokerAuth::openMac(key_, nonce, method, path, bodyHashHex)))
        return {OpenResult::BadMac, {}, {}};
    if (nonces_.count(nonce))
        return {OpenResult::NonceSeen, {}, {}};
    // A nonce already in the set is reported as NonceSeen even when the set is full, since that
    // test comes first.
    if (nonces_.size() >= NONCES)
        return {OpenResult::Full, {}, {}};
    nonces_.insert(nonce);
    // The counter starts at 0, so the first request accepted must carry 1 or more.
    Session session{BrokerAuth::randomHex(16), {}, 0};
    session.key = BrokerAuth::sessionKey(key_, nonce, session.id);
    if (sessions_.size() >= SESSIONS)
        sessions_.pop_back();
    sessions_.push_front(session);
    return {OpenResult::Opened, session.id, session.key};
}

BrokerSessions::Session* BrokerSessions::find(const std::string& id) {
    for (Session& session : sessions_)
        if (session.id == id)
            return &session;
    return nullptr;
}

const BrokerSessions::Session* BrokerSessions::find(const std::string& id) const {
    return const_cast<BrokerSessions*>(this)->find(id);
}

std::optional<std::string> BrokerSessions::keyOf(const std::string& session) const {
    const Session* found = find(session);
    return found ? std::optional<std::string>(found->key) : std::nullopt;
}

bool BrokerSessions::fresh(const std::string& session, std::uint64_t counter) const {
    const Session* found = find(session);
    return found && counter > found->last;
}

bool BrokerSessions::accept(const std::string& session, std::uint64_t counter,
                            const std::string& mac, const std::string& method,
                            const std::string& path, const std::string& bodyHashHex) {
    Session* found = find(session);
    // With last at 5, counter 5 is refused and 9 can be accepted, after which 6 to 8 are refused
    // too.
    if (!found || counter <= found->last ||
        !BrokerAuth::sameMac(
            mac, BrokerAuth::requestMac(found->key, session, counter, method, path, bodyHashHex)))
        return false;
    found->last = counter;
    // The most recently used first: the editor's session is the last to be pushed out.
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
        if (&*it == found) {
            // Splicing relinks the node without copying it, so pointers to the session stay valid.
            sessions_.splice(sessions_.begin(), sessions_, it);
            break;
        }
    return true;
}
