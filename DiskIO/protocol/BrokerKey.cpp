#include "DiskIO/protocol/BrokerKey.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr std::size_t KEY_DIGITS = 64;

std::string newKey() {
    // libstdc++'s random_device draws from the system's secure source (getrandom or
    // /dev/urandom on POSIX, RtlGenRandom through rand_s on Windows).
    std::random_device source;
    static const char digits[] = "0123456789abcdef";
    std::string key;
    key.reserve(KEY_DIGITS);
    while (key.size() < KEY_DIGITS) {
        std::uint32_t word = source();
        for (int i = 0; i < 8; ++i, word >>= 4)
            key.push_back(digits[word & 0xf]);
    }
    return key;
}

// Creates the file with only the owner's read and write bits; false when it exists.
bool createExclusively(const std::string& path, const std::string& content) {
#if defined(_WIN32)
    const int fd =
        ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw BrokerKeyError("Cannot create the broker key file " + path + ": " +
                             std::strerror(errno));
    }
    const std::string line = content + "\n";
#if defined(_WIN32)
    const bool written = ::_write(fd, line.data(), static_cast<unsigned>(line.size())) ==
                         static_cast<int>(line.size());
    ::_close(fd);
#else
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
#endif
    if (!written) {
        std::filesystem::remove(path);
        throw BrokerKeyError("Cannot write the broker key file " + path);
    }
    return true;
}

} // namespace

bool isWellFormedBrokerKey(const std::string& key) {
    if (key.size() != KEY_DIGITS)
        return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string readBrokerKey(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw BrokerKeyError("Cannot read the broker key file " + path + ": " +
                             std::strerror(errno));
    // A well-formed file is 64 or 65 bytes: read one more to notice anything longer.
    std::array<char, KEY_DIGITS + 2> buffer{};
    file.read(buffer.data(), buffer.size());
    std::string content(buffer.data(), static_cast<std::size_t>(file.gcount()));
    if (!content.empty() && content.back() == '\n')
        content.pop_back();
    if (!isWellFormedBrokerKey(content))
        throw BrokerKeyError("The broker key file " + path +
                             " does not hold one line of 64 lower-case hexadecimal digits");
    return content;
}

std::string brokerKeyForEditor(const std::string& path) {
    const std::filesystem::path file(path);
    std::error_code ignored;
    if (file.has_parent_path() && !std::filesystem::exists(file.parent_path())) {
        std::filesystem::create_directories(file.parent_path(), ignored);
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                     ignored);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (std::filesystem::exists(file)) {
            try {
                return readBrokerKey(path);
            } catch (const BrokerKeyError&) {
                // Damaged: a new key replaces it below.
                std::filesystem::remove(file, ignored);
            }
        }
        // The key is written in full under a name of its own, then appears under the final
        // name at once: nobody ever reads half a key.
        const std::string key = newKey();
        const std::string draft = path + "." + newKey().substr(0, 16) + ".new";
        if (!createExclusively(draft, key))
            continue;
        std::error_code linkError;
        std::filesystem::create_hard_link(draft, file, linkError);
        std::filesystem::remove(draft, ignored);
        if (!linkError)
            return key;
        if (linkError != std::errc::file_exists)
            throw BrokerKeyError("Cannot create the broker key file " + path + ": " +
                                 linkError.message());
        // Another editor created it in the meantime: take that one.
    }
    throw BrokerKeyError("Cannot settle on one broker key in " + path);
}
