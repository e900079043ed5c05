// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/protocol/BrokerKey.h"

#include "DiskIO/protocol/PrivateFiles.h"
#include "DiskIO/system/Platform.h"

#include <cstdlib>
#include <filesystem>
#include <random>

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

// The key of a file's content: one trailing line break allowed.
std::string keyOf(std::string content, const std::string& path) {
    if (!content.empty() && content.back() == '\n')
        content.pop_back();
    if (!isWellFormedBrokerKey(content))
        throw BrokerKeyError("The broker key file " + path +
                             " does not hold one line of 64 lower-case hexadecimal digits");
    return content;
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

std::string readBrokerKey(const std::string& path, PrivateFiles::FileIdentity* identity) {
    // A well-formed file is 64 or 65 bytes: one more is read to notice anything longer.
    const auto content = PrivateFiles::readPrivateFile(path, KEY_DIGITS + 2, identity);
    if (!content)
        throw BrokerKeyError("Cannot read the broker key file " + path + ": it does not exist");
    return keyOf(*content, path);
}

std::string brokerKeyForEditor(const std::string& path) {
    const std::filesystem::path file(path);
    if (!file.is_absolute())
        throw BrokerKeyError("The broker key file " + path + " is not an absolute path");
    PrivateFiles::preparePrivateFolder(file.parent_path().string());
    std::error_code ignored;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            if (const auto content = PrivateFiles::readPrivateFile(path, KEY_DIGITS + 2))
                return keyOf(*content, path);
        } catch (const BrokerKeyError&) {
            // Damaged, or seen by others (so no secret any more): a new key replaces it. In the
            // private folder, removing a link removes the link only.
            std::filesystem::remove(file, ignored);
        }
        // The key is written in full under a name of its own, then appears under the final
        // name at once: nobody ever reads half a key.
        const std::string key = newKey();
        const std::string draft = path + "." + newKey().substr(0, 16) + ".new";
        if (!PrivateFiles::createPrivateFile(draft, key + "\n"))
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

std::string brokerKeyFilePath() {
    namespace fs = std::filesystem;
    fs::path path;
    if (Platform::isWindows()) {
        if (const std::string local = PrivateFiles::localAppDataFolder(); !local.empty())
            path = fs::path(local) / "Cuebench" / "broker.key";
    }
    if (path.empty()) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        fs::path folder = config ? config : "";
        if (!folder.is_absolute()) {
            const std::string home = PrivateFiles::homeFolder();
            folder = home.empty() ? fs::path() : fs::path(home) / ".config";
        }
        if (!folder.empty())
            path = folder / "cuebench" / "broker.key";
    }
    if (!path.is_absolute())
        throw BrokerKeyError("No folder for the broker key: neither the user's application "
                             "data folder nor a home folder is known");
    return path.string();
}
