// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture's content hash, on which every "the card is unchanged" check rests: it must see
// any changed byte and nothing but the bytes (not how the file lies on the disk).
#include "tests/DiskIO/CardImage.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;

namespace {

class ContentHash : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("contenthash-" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A sparse file of `size` bytes holding `bytes` at `offset` (and holes elsewhere).
    std::string sparse(const std::string& name, std::uint64_t size,
                       const std::vector<std::pair<std::uint64_t, std::string>>& pieces) {
        const std::string path = (dir / name).string();
        { std::ofstream(path, std::ios::binary); }
        fs::resize_file(path, size);
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& [offset, bytes] : pieces) {
            out.seekp(static_cast<std::streamoff>(offset));
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        return path;
    }
    fs::path dir;
};

constexpr std::uint64_t SIZE = 8ull << 20;
constexpr std::uint64_t MIB = 1ull << 20;

TEST_F(ContentHash, EqualBytesGiveEqualHashesHoweverTheyLie) {
    const std::string word(100, 'w');
    // Data at the start and again within the same MiB, then beyond it: one layout with holes
    // between them, one with every byte up to the end written.
    const std::string holes = sparse("holes", SIZE, {{0, word}, {MIB / 2, word}, {3 * MIB, word}});
    std::string dense(3 * MIB + word.size(), '\0');
    for (const std::uint64_t at : {std::uint64_t{0}, MIB / 2, 3 * MIB})
        dense.replace(at, word.size(), word);
    const std::string written = sparse("written", SIZE, {{0, dense}});
    EXPECT_EQ(CardImage::contentHashOf(holes), CardImage::contentHashOf(written));
}

TEST_F(ContentHash, AnyChangedByteChangesTheHash) {
    const std::string word(100, 'w');
    const std::string base = sparse("base", SIZE, {{MIB, word}});
    const std::string hash = CardImage::contentHashOf(base);
    EXPECT_EQ(hash.size(), 64u) << "a SHA-256 in hex";
    struct Case {
        const char* name;
        std::uint64_t size;
        std::vector<std::pair<std::uint64_t, std::string>> pieces;
    };
    const std::vector<Case> cases{
        {"one byte more", SIZE, {{MIB, word}, {MIB + 100, "x"}}},
        {"one byte less", SIZE, {{MIB, word.substr(1)}}},
        {"a byte in a hole", SIZE, {{MIB, word}, {SIZE - 1, "x"}}},
        {"moved by a block", SIZE, {{MIB + 4096, word}}},
        {"moved by a byte", SIZE, {{MIB + 1, word}}},
        {"a longer file", SIZE + 4096, {{MIB, word}}},
    };
    for (const Case& c : cases)
        EXPECT_NE(CardImage::contentHashOf(sparse(c.name, c.size, c.pieces)), hash) << c.name;
}

} // namespace
