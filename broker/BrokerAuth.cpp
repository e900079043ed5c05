// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/BrokerAuth.h"

#include <array>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace BrokerAuth {
namespace {

// Writes the high four bits first, so the byte 0x2f becomes "2f". The digits are lower-case, the
// only letters isHex accepts.
std::string toHex(const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 15];
    }
    return text;
}

[[noreturn]] void failed(const char* what) {
    throw std::runtime_error(std::string("Cannot compute ") + what);
}

EVP_MAC_CTX* context(void* state) {
    return static_cast<EVP_MAC_CTX*>(state);
}

} // namespace

// The text is twice as long as `bytes`. A failing generator throws, so a caller never gets the
// zero-filled buffer as if it were random.
std::string randomHex(std::size_t bytes) {
    std::string random(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("The system gave no random bytes");
    return toHex(reinterpret_cast<const unsigned char*>(random.data()), bytes);
}

// Upper-case digits are refused, so a value has just one accepted spelling.
bool isHex(std::string_view text, std::size_t digits) {
    if (text.size() != digits)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Returns 0 for anything refused, which is unambiguous because "0" itself and leading zeros are
// refused too. Twenty digits is the length of the largest 64-bit number.
std::uint64_t parseCounter(std::string_view text) {
    if (text.empty() || text.size() > 20 || text[0] == '0')
        return 0;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as the product could wrap. After 1844674407370955161 a digit 5
        // still fits (the limit is that same number), while a digit 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how much of
// a MAC matched. It needs equal lengths, hence the size test first.
bool sameMac(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

BodyHash::BodyHash() : state_(EVP_MD_CTX_new()) {
    if (!state_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(state_), EVP_sha256(), nullptr) != 1)
        failed("a SHA-256");
}

BodyHash::~BodyHash() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state_));
}

void BodyHash::add(std::string_view piece) {
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state_), piece.data(), piece.size()) != 1)
        failed("a SHA-256");
}

// Finalises the digest, so it is called once, after the last add.
std::string BodyHash::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state_), digest, &length) != 1)
        failed("a SHA-256");
    return toHex(digest, length);
}

std::string bodyHash(std::string_view body) {
    BodyHash hash;
    hash.add(body);
    return hash.hex();
}

namespace {

// A few keys made ready once per thread and copied for each MAC: preparing a key costs more
// than the MAC of a small request (every call makes three or four).
class KeyedContexts {
  public:
    ~KeyedContexts() {
        for (Entry& entry : entries_)
            EVP_MAC_CTX_free(entry.context);
    }
    // The caller owns the returned copy and frees it. The kept context is never updated itself, so
    // it stays at the state just after keying. Returns null on failure.
    EVP_MAC_CTX* copyFor(std::string_view key) {
        for (Entry& entry : entries_)
            if (entry.context && entry.key == key)
                return EVP_MAC_CTX_dup(entry.context);
        // Fetched once for the whole process and shared by all threads' contexts.
        static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        char digestName[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0),
                                     OSSL_PARAM_construct_end()};
        EVP_MAC_CTX* made = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
        if (!made || EVP_MAC_init(made, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size(), params) != 1) {
            EVP_MAC_CTX_free(made);
            return nullptr;
        }
        // Replaces entries in turn: with four slots, a fifth key takes the place of the first. The
        // slot is touched only once the new context is ready, so a failed init leaves the kept
        // keys intact.
        Entry& slot = entries_[next_++ % entries_.size()];
        EVP_MAC_CTX_free(slot.context);
        slot = {std::string(key), made};
        return EVP_MAC_CTX_dup(made);
    }

  private:
    struct Entry {
        std::string key;
        EVP_MAC_CTX* context = nullptr;
    };
    std::array<Entry, 4> entries_{};
    std::size_t next_ = 0;
};

} // namespace

// The kept keys are per thread, so looking them up and replacing them needs no lock.
Mac::Mac(std::string_view key) : state_(nullptr) {
    thread_local KeyedContexts keyed;
    state_ = keyed.copyFor(key);
    if (!state_)
        failed("an HMAC-SHA256");
}

Mac::~Mac() {
    EVP_MAC_CTX_free(context(state_));
}

void Mac::add(std::string_view piece) {
    if (EVP_MAC_update(context(state_), reinterpret_cast<const unsigned char*>(piece.data()),
                       piece.size()) != 1)
        failed("an HMAC-SHA256");
}

// The digest is binary and may hold zero bytes, so its length is passed explicitly. Like hex,
// which calls it, this ends the MAC.
std::string Mac::raw() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    if (EVP_MAC_final(context(state_), digest, &length, sizeof digest) != 1)
        failed("an HMAC-SHA256");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Mac::hex() {
    const std::string digest = raw();
    return toHex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

namespace {

// The fields of a MAC's text, each ended by a line break but the last.
template <typename... Fields> void addLines(Mac& mac, std::string_view first, Fields... rest) {
    // The line breaks keep neighbouring fields apart: "ab", "c" and "a", "bc" would otherwise give
    // the same MAC.
    mac.add(first);
    ((mac.add("\n"), mac.add(rest)), ...);
}

} // namespace

// The leading word differs for each kind of MAC here, so one made for opening cannot pass as
// another kind.
std::string openMac(std::string_view key, std::string_view nonce, std::string_view method,
                    std::string_view path, std::string_view bodyHashHex) {
    Mac mac(key);
    addLines(mac, "open", nonce, method, path, bodyHashHex);
    return mac.hex();
}

// Returns raw bytes, not hex, because the result serves as the key of later MACs.
std::string sessionKey(std::string_view key, std::string_view nonce, std::string_view session) {
    Mac mac(key);
    addLines(mac, "session", nonce, session);
    return mac.raw();
}

// Including the counter gives the same request a different MAC each time the counter changes.
std::string requestMac(std::string_view sessionKey, std::string_view session, std::uint64_t counter,
                       std::string_view method, std::string_view path,
                       std::string_view bodyHashHex) {
    Mac mac(sessionKey);
    const std::string count = std::to_string(counter);
    addLines(mac, "request", session, count, method, path, bodyHashHex);
    return mac.hex();
}

// The empty last field leaves a line break after the status, so the body added next starts on its
// own line: "answer", the request's MAC, "200", then the body.
AnswerProof::AnswerProof(std::string_view sessionKey, std::string_view requestMac, int status)
    : mac_(sessionKey) {
    const std::string code = std::to_string(status);
    addLines(mac_, "answer", requestMac, code, "");
}

std::string answerProof(std::string_view sessionKey, std::string_view requestMac, int status,
                        std::string_view body) {
    AnswerProof proof(sessionKey, requestMac, status);
    proof.add(body);
    return proof.hex();
}

} // namespace BrokerAuth
