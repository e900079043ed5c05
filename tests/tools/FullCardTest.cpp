// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card import onto a card whose disk fills up part way through the audio: a card image
// on a small tmpfs of a mount namespace of its own, with a filler file leaving 2 MiB free.
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/system/ChildProcess.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/TestFolder.h"
#include "tests/tools/RunTool.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sndfile.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct FullCase {
    const char* name;
    bool history;
};

void PrintTo(const FullCase& c, std::ostream* os) {
    *os << c.name;
}

class ImportOntoAFullCard : public testing::TestWithParam<FullCase> {
  protected:
    void SetUp() override {
        if (!privateMountsWork())
            GTEST_SKIP() << "needs root and mounts of its own for a tmpfs";
        work = testFolder("cuebench-full");
        fs::create_directories(work / "mnt");
        fs::create_directories(work / "data");
    }
    void TearDown() override {
        if (!work.empty())
            fs::remove_all(work);
    }
    fs::path work;
};

TEST_P(ImportOntoAFullCard, SaysTheCardIsFullAndLeavesItAsItMustBe) {
    const FullCase& c = GetParam();
    CardImage card(256ull << 20, 3);
    nameAllSlots(card);
    const std::string before = card.contentHash();
    // 12 s of audio, 4 MiB of words: more than the 2 MiB left.
    const fs::path wav = work / "song.wav";
    writeTestWav(wav, noise(44100 * 12 * 2, 1 << 22, 5), 2, 44100, SF_FORMAT_PCM_24);

    // The card lives on the tmpfs while the import runs, and is copied out before the namespace
    // (and its mount) goes.
    const std::string script =
        "mount -t tmpfs -o size=24m tmpfs \"$1/mnt\" || exit 90\n"
        "cp --sparse=always \"$2\" \"$1/mnt/card.img\" || exit 91\n"
        "free=$(df -k --output=avail \"$1/mnt\" | tail -1)\n"
        "dd if=/dev/zero of=\"$1/mnt/fill\" bs=1k count=$((free - 2048)) 2>/dev/null\n"
        "XDG_DATA_HOME=\"$1/data\" \"$3\" import \"$1/mnt/card.img\" 1 1 \"$4\" $5\n"
        "echo \"STATUS $?\"\n"
        "cp --sparse=always \"$1/mnt/card.img\" \"$1/after.img\"\n";
    ProcessOptions options;
    options.captureErrors = true;
    const ProcessResult r =
        runProgram("/usr/bin/unshare",
                   {"-m", "--propagation", "private", "sh", "-c", script, "sh", work.string(),
                    card.path(), cardToolPath(), wav.string(), c.history ? "" : "--no-history"},
                   options);
    ASSERT_NE(r.output.find("STATUS 1"), std::string::npos) << r.output << r.errors;
    EXPECT_NE(r.errors.find("Audio Load Error: The card is full. "), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("too large"), std::string::npos) << r.errors;
    const std::string after = CardImage::contentHashOf((work / "after.img").string());
    if (c.history) {
        EXPECT_NE(r.errors.find("the card was put back as it was before it"), std::string::npos)
            << r.errors;
        EXPECT_EQ(after, before);
        return;
    }
    // Without a snapshot the header records the whole frames written, and no more.
    std::smatch held;
    ASSERT_TRUE(std::regex_search(r.errors, held, std::regex("holds the first (\\d+) frames")))
        << r.errors;
    const std::int64_t frames = std::stoll(held[1]);
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames * 8, 2ll << 20);
    const NamedItems header = DiskSectorLayout::parseSlotHeaderBlock(
        PhysicalDisk::openImage((work / "after.img").string())
            ->readData(PARTITION_START + slotFirstSector(card, 1), 1));
    EXPECT_EQ(header["Loop"][0]["Length"].toInt(), frames * 2);
    EXPECT_NE(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    History, ImportOntoAFullCard,
    testing::Values(FullCase{"PutBackFromItsSnapshot", true},
                    FullCase{"WithoutHistoryTheHeaderHoldsWhatWasWritten", false}),
    [](const testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

} // namespace
