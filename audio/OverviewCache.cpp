// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/OverviewCache.h"

#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace {

// The first bytes of every overview file; a new layout gets a new number.
constexpr std::string_view MAGIC = "cuebench overview 1\n";
// Files larger than this are not overviews of ours.
constexpr std::uintmax_t LARGEST_FILE = 1 << 20;

// FNV-1a, with the product wrapping at 64 bits. It makes both the file names and the checksums, so
// a change here leaves every stored file unfound. The cast keeps bytes above 0x7F from being
// sign-extended into the upper bits of the hash.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Low byte first whatever the machine's own order, and bits beyond the width are dropped: 0x0102
// in 4 bytes becomes 02 01 00 00.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// Reads little-endian numbers from a byte string, failing once past its end.
struct Cursor {
    std::string_view bytes;
    // Stays false after the first short read, so a caller can take several numbers and check once.
    bool ok = true;

    std::uint64_t take(int count) {
        if (bytes.size() < static_cast<std::size_t>(count)) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= std::uint64_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
        bytes.remove_prefix(count);
        return value;
    }
};

} // namespace

std::string overviewCacheFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // A QDir on an empty path means the working directory, so without this check the files would
    // land there.
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QStringLiteral("cuebench/overviews")).toStdString();
}

// The names written between the values keep neighbouring numbers apart. The text is compared byte
// for byte with the one in the file, so a change of wording or order makes every stored overview a
// miss.
std::string overviewKey(const std::string& card, int slot, int loopIndex, const NamedItems& header,
                        const std::string& wordsToken) {
    std::ostringstream key;
    key << "card " << card << "\nslot " << slot << " loop " << loopIndex + 1 << " words "
        << wordsToken;
    for (const char* field : {"MBLength", "ThisAddress", "Multiplier"})
        key << ' ' << field << ' ' << header[field].toInt();
    const Value& loop = header["Loop"][loopIndex];
    key << " Length " << loop["Length"].toInt() << " BasePosition " << loop["BasePosition"].toInt()
        << " AbsMaxVal " << loop["Data"]["Base"]["AbsMaxVal"].toInt();
    return key.str();
}

// The layout is the magic, the key's size and text, sectors, peak, bin count, 16 bytes a bin and
// the checksum. A 100-byte key with 2 bins takes 20 + 4 + 100 + 16 + 32 + 8 = 180 bytes.
// decodeOverviewFile reads the same order and widths, so both must change together, with a new
// number in MAGIC.
std::string encodeOverviewFile(const std::string& key, const LoopOverview& overview) {
    std::string out(MAGIC);
    put(out, key.size(), 4);
    out += key;
    put(out, overview.sectors, 8);
    put(out, overview.peak, 4);
    put(out, overview.bins.size(), 4);
    for (const OverviewBin& bin : overview.bins)
        for (int ch = 0; ch < 2; ++ch) {
            put(out, static_cast<std::uint32_t>(bin.low[ch]), 4);
            put(out, static_cast<std::uint32_t>(bin.high[ch]), 4);
        }
    // The hash is computed before put appends to the string, so it covers everything ahead of
    // itself, the magic included.
    put(out, fnv1a(out), 8);
    return out;
}

std::optional<LoopOverview> decodeOverviewFile(const std::string& key, const std::string& bytes) {
    // The size test also keeps the subtraction of the 8 checksum bytes below from wrapping.
    if (bytes.size() < MAGIC.size() + 8 || bytes.compare(0, MAGIC.size(), MAGIC) != 0)
        return std::nullopt;
    const std::string_view body(bytes.data(), bytes.size() - 8);
    Cursor sum{std::string_view(bytes).substr(body.size())};
    if (sum.take(8) != fnv1a(body))
        return std::nullopt;
    Cursor in{body.substr(MAGIC.size())};
    const std::uint64_t keySize = in.take(4);
    // Two keys can hash to the same file name, so the stored key decides whether the file is the
    // one asked for.
    if (!in.ok || in.bytes.substr(0, keySize) != key)
        return std::nullopt;
    in.bytes.remove_prefix(keySize);
    LoopOverview overview;
    overview.sectors = in.take(8);
    overview.peak = static_cast<std::uint32_t>(in.take(4));
    const std::uint64_t bins = in.take(4);
    // Checked before the resize, so that a wrong count cannot ask for a huge vector. The remaining
    // bytes must match exactly, 48 for 3 bins, which is why the takes below need no check of their
    // own.
    if (!in.ok || bins > OVERVIEW_BINS || bins > overview.sectors || in.bytes.size() != bins * 16)
        return std::nullopt;
    overview.bins.resize(bins);
    for (OverviewBin& bin : overview.bins)
        for (int ch = 0; ch < 2; ++ch) {
            // Going through 32 unsigned bits brings negative samples back: -5 is stored as FB FF
            // FF FF.
            bin.low[ch] = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.take(4)));
            bin.high[ch] = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.take(4)));
        }
    return overview;
}

OverviewCache::OverviewCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path OverviewCache::fileOf(const std::string& key) const {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.overview",
                  static_cast<unsigned long long>(fnv1a(key)));
    return folder_ / name;
}

std::shared_ptr<const LoopOverview> OverviewCache::findInMemory(const std::string& key) const {
    const auto found = memory_.find(key);
    return found == memory_.end() ? nullptr : found->second;
}

// A miss is not remembered, so the next call looks in the folder again; a hit there goes into
// memory.
std::shared_ptr<const LoopOverview> OverviewCache::find(const std::string& key) {
    if (const auto found = memory_.find(key); found != memory_.end())
        return found->second;
    if (folder_.empty())
        return nullptr;
    const std::filesystem::path path = fileOf(key);
    // With an error code, a file that is not there is a plain miss and not an exception.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > LARGEST_FILE)
        return nullptr;
    std::ifstream file(path, std::ios::binary);
    std::string bytes(size, '\0');
    if (!file.read(bytes.data(), static_cast<std::streamsize>(size)))
        return nullptr;
    std::optional<LoopOverview> overview = decodeOverviewFile(key, bytes);
    if (!overview)
        return nullptr;
    auto shared = std::make_shared<const LoopOverview>(std::move(*overview));
    memory_[key] = shared;
    return shared;
}

// Memory comes first, so the overview is found in this run even when the file cannot be written.
// Pointers handed out earlier keep the overview they had.
void OverviewCache::store(const std::string& key, const LoopOverview& overview) {
    memory_[key] = std::make_shared<const LoopOverview>(overview);
    if (folder_.empty())
        return;
    std::error_code error;
    // The folder is the user's own: nobody else needs to see what their loops look like.
    if (std::filesystem::create_directories(folder_, error))
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    // create_directories returns false both for a folder that already existed and for a failure;
    // only the error code tells them apart.
    if (error)
        return;
    // Written beside its place and renamed over it: a reader finds the old file or the new one.
    const std::filesystem::path path = fileOf(key);
    std::filesystem::path temporary = path;
    // The random suffix keeps two processes storing the same key from writing into one temporary
    // file.
    temporary += ".new-" + std::to_string(std::random_device{}());
    {
        // The stream lives in its own block so that the file is closed before the rename.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        const std::string bytes = encodeOverviewFile(key, overview);
        if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
            !file.flush()) {
            file.close();
            std::filesystem::remove(temporary, error);
            return;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error)
        std::filesystem::remove(temporary, error);
}
