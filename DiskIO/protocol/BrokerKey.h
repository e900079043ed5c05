#pragma once

#include <stdexcept>
#include <string>

// The secret shared by the editor and the broker it starts: 256 random bits written as 64
// lower-case hexadecimal digits on one line, in a file only its user can read (mode 0600).
// The key is never logged or shown: error texts name the file, never its content.
class BrokerKeyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Exactly 64 lower-case hexadecimal digits.
bool isWellFormedBrokerKey(const std::string& key);

// The key in the file (one trailing line break allowed). A missing, unreadable or malformed
// file is a BrokerKeyError with a one-line text.
std::string readBrokerKey(const std::string& path);

// The editor's side: the key in the file, or, when there is none yet, a new random key written
// to a new file of mode 0600 (its folder made as well). Two editors starting at once agree on
// one file: the first to create it wins, the other reads it. A malformed file is replaced.
std::string brokerKeyForEditor(const std::string& path);
