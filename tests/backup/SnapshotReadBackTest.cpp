// SPDX-License-Identifier: GPL-3.0-or-later
// A snapshot just written, read back without a private copy: whole ones pass, in either order
// of their manifest, and damaged ones are refused as checkSnapshot refuses them.
#include "DiskIO/system/Diagnostics.h"
#include "backup/CardBackup.h"
#include "tests/backup/CraftedBackup.h"
#include "tests/backup/RecordedCard.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(SnapshotReadBack, WholeSnapshotsPassAndDamagedOnesAreRefused) {
    Diagnostics::setStream(nullptr);
    RecordedCard source;
    const std::string file = source.path() + ".tar.zst";
    const std::string crafted = source.path() + ".crafted.tar.zst";
    Progress quiet;
    {
        auto card = source.openLooper();
        std::vector<Member> layers;
        for (const Member& m : planBackup(readCardBlocks(*card), card->OurDisk().getSize()).members)
            if (m.kind == Member::Kind::Layer && m.preset == 2)
                layers.push_back(m);
        ASSERT_GT(layers.size(), 1u);
        writeSnapshot(*card, file, "test", {2}, layers, quiet);
    }
    const std::vector<Piece> good = readPieces(file);
    ASSERT_EQ(good.front().name, MANIFEST_NAME);
    struct Case {
        const char* name;
        std::function<void(std::vector<Piece>&)> craft;
        std::uint64_t cardBytes;
        const char* reason; // empty: whole
    };
    const std::vector<Case> cases{
        {"as written", [](std::vector<Piece>&) {}, RecordedCard::BYTES, ""},
        {"manifest last",
         [](std::vector<Piece>& p) { std::rotate(p.begin(), p.begin() + 1, p.end() - 1); },
         RecordedCard::BYTES, ""},
        {"a word of a layer changed",
         [](std::vector<Piece>& p) { p[p.size() - 2].content[7] ^= 1; }, RecordedCard::BYTES,
         "does not match its SHA-256"},
        {"a layer missing", [](std::vector<Piece>& p) { p.erase(p.end() - 2); },
         RecordedCard::BYTES, "pieces, its manifest lists"},
        {"another card's size", [](std::vector<Piece>&) {}, 2 * RecordedCard::BYTES,
         "of a card of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Piece> pieces = good;
        c.craft(pieces);
        writePieces(crafted, pieces);
        try {
            verifySnapshot(crafted, quiet, c.cardBytes);
            EXPECT_STREQ(c.reason, "");
        } catch (const BackupError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_STRNE(c.reason, "");
            // The check that keeps a copy says the same.
            try {
                checkSnapshot(crafted, quiet, c.cardBytes);
                ADD_FAILURE() << "checkSnapshot took it";
            } catch (const BackupError& again) {
                EXPECT_STREQ(again.what(), e.what());
            }
        }
    }
    std::filesystem::remove(file);
    std::filesystem::remove(crafted);
}

} // namespace
