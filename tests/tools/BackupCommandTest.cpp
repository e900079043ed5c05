// cuebench-card backup, backup --verify and restore, run as a user runs them.
#include "CardImage.h"
#include "ChildProcess.h"
#include "RecordedCard.h"
#include "RunTool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string TOOL = CUEBENCH_CARD;

class BackupCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("backupcmd-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    static void run(const std::string& program, const std::vector<std::string>& args) {
        const ProcessResult r = runProgram(program, args);
        ASSERT_EQ(r.exitStatus, 0) << program << " " << r.output;
    }
    fs::path dir;
};

// Loops imported by real sox, backed up, unpacked by tar, restored onto a fresh card.
TEST_F(BackupCommand, RoundTripOfImportedLoops) {
    const std::string source = file("source.img");
    const std::string target = file("target.img");
    const std::string backup = file("pedal.tar.zst");
    const std::string wav = file("tone.wav");
    for (const std::string& image : {source, target})
        ASSERT_EQ(runTool(TOOL, {"create", image, "--size", "1073741824", "--presets", "3"}).status,
                  0);
    run("sox", {"-R", "-n", "-r", "48000", "-c", "2", "-b", "24", wav, "synth", "1.5", "sine",
                "440", "sine", "660"});
    for (const char* preset : {"1", "2"}) {
        const ToolResult imported = runTool(TOOL, {"import", source, preset, preset, wav});
        ASSERT_EQ(imported.status, 0) << imported.err;
    }

    const ToolResult saved = runTool(TOOL, {"backup", source, backup});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.out.find("3 presets, 2 audio layers"), std::string::npos) << saved.out;

    const ProcessResult listed = runProgram("tar", {"-tf", backup});
    EXPECT_EQ(listed.output, "superblock.bin\nslot-table.bin\npreset-00/header.bin\n"
                             "preset-01/header.bin\npreset-01/loop-1-layer-1.be32\n"
                             "preset-02/header.bin\npreset-02/loop-2-layer-1.be32\n"
                             "manifest.json\nSHA256SUMS\n");
    const std::string unpacked = file("unpacked");
    fs::create_directories(unpacked);
    run("tar", {"-xf", backup, "-C", unpacked});
    const ProcessResult sums =
        runProgram("sh", {"-c", "cd \"$1\" && sha256sum --quiet -c SHA256SUMS", "sh", unpacked});
    EXPECT_EQ(sums.exitStatus, 0) << sums.output;

    const std::uint64_t before = CardImage::contentHashOf(target);
    const ToolResult unconfirmed = runTool(TOOL, {"restore", backup, target});
    EXPECT_EQ(unconfirmed.status, 1);
    EXPECT_NE(unconfirmed.err.find("add --yes"), std::string::npos) << unconfirmed.err;
    EXPECT_EQ(CardImage::contentHashOf(target), before);

    const ToolResult restored = runTool(TOOL, {"restore", backup, target, "--yes"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, "verified\n");
    const ToolResult verified = runTool(TOOL, {"backup", "--verify", backup, target});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_NE(verified.out.find("equals the backup"), std::string::npos);
    for (const std::string& image : {source, target})
        ASSERT_EQ(runTool(TOOL, {"export", image, "2", "2", image + ".wav"}).status, 0);
    EXPECT_EQ(CardImage::sha256Of(source + ".wav"), CardImage::sha256Of(target + ".wav"));
}

// On a terminal the user is asked, and only "yes" restores.
TEST_F(BackupCommand, AsksOnTheTerminal) {
    RecordedCard source;
    CardImage target(RecordedCard::BYTES, RecordedCard::PRESETS);
    const std::string backup = file("card.tar.zst");
    ASSERT_EQ(runTool(TOOL, {"backup", source.path(), backup}).status, 0);
    auto answer = [&](const std::string& reply) {
        // script gives the tool a terminal and types the reply into it.
        return runProgram("sh", {"-c", "printf '%s\\n' \"$1\" | script -qec \"$2\" /dev/null", "sh",
                                 reply, TOOL + " restore " + backup + " " + target.path()});
    };
    const std::uint64_t before = target.contentHash();
    const ProcessResult declined = answer("no");
    EXPECT_NE(declined.exitStatus, 0);
    EXPECT_NE(declined.output.find("Type yes to go on"), std::string::npos) << declined.output;
    EXPECT_NE(declined.output.find("Nothing was restored"), std::string::npos) << declined.output;
    EXPECT_EQ(target.contentHash(), before);
    const ProcessResult accepted = answer("yes");
    EXPECT_EQ(accepted.exitStatus, 0) << accepted.output;
    EXPECT_NE(accepted.output.find("verified"), std::string::npos) << accepted.output;
}

TEST_F(BackupCommand, VerifyNamesWhatDiffers) {
    RecordedCard card;
    const std::string backup = file("card.tar.zst");
    ASSERT_EQ(runTool(TOOL, {"backup", card.path(), backup}).status, 0);
    const auto extents = card.meaningful();
    const auto layer = *std::find_if(extents.begin(), extents.end(), [](const auto& e) {
        return e.what == "preset 2 loop 1 layer 1";
    });
    Bytes changed = card.readSectors(layer.firstSector, 1);
    changed[100] ^= 1;
    card.writeSectors(layer.firstSector, changed);
    const ToolResult r = runTool(TOOL, {"backup", "--verify", backup, card.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "preset 2 loop 1 layer 1 differs\n");
    EXPECT_NE(r.err.find("differs from the backup"), std::string::npos) << r.err;
}

// The backup goes to a new file put in place at the end: never over the card, a device or a
// folder, and an earlier backup is replaced only by a complete one.
TEST_F(BackupCommand, BackupWritesOnlyItsOwnFile) {
    RecordedCard card;
    const std::uint64_t before = card.contentHash();
    for (const std::string& target : {card.path(), std::string("/dev/null"), dir.string()}) {
        const ToolResult r = runTool(TOOL, {"backup", card.path(), target});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(card.contentHash(), before);
    const std::string earlier = file("earlier.tar.zst");
    { std::ofstream(earlier) << "an earlier backup"; }
    ASSERT_EQ(runTool(TOOL, {"backup", file("missing.img"), earlier}).status, 1);
    EXPECT_EQ(fs::file_size(earlier), 17u);
    ASSERT_EQ(runTool(TOOL, {"backup", card.path(), earlier}).status, 0);
    EXPECT_EQ(runTool(TOOL, {"backup", "--verify", earlier, card.path()}).status, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no partial file is left beside the backup";
}

TEST_F(BackupCommand, RefusalsLeaveTheCardUnchanged) {
    RecordedCard source;
    const std::string backup = file("good.tar.zst");
    ASSERT_EQ(runTool(TOOL, {"backup", source.path(), backup}).status, 0);
    const std::string flipped = file("flipped.tar.zst");
    fs::copy_file(backup, flipped);
    {
        std::fstream f(flipped, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(static_cast<std::streamoff>(fs::file_size(flipped) / 2));
        const char c = static_cast<char>(f.get());
        f.seekp(static_cast<std::streamoff>(fs::file_size(flipped) / 2));
        f.put(static_cast<char>(c ^ 0x10));
    }
    const std::string truncated = file("truncated.tar.zst");
    fs::copy_file(backup, truncated);
    fs::resize_file(truncated, fs::file_size(backup) - 700);
    CardImage other(RecordedCard::BYTES, 4);
    const std::string backupOfOther = file("other.tar.zst");
    ASSERT_EQ(runTool(TOOL, {"backup", other.path(), backupOfOther}).status, 0);
    CardImage notLooper(RecordedCard::BYTES, 0);
    notLooper.writeSectors(0, Bytes(512, 0));

    CardImage fresh(RecordedCard::BYTES, RecordedCard::PRESETS);
    struct Case {
        const char* name;
        std::string backup;
        std::string card;
        std::string message;
    };
    for (const Case& c : {
             Case{"flipped byte", flipped, fresh.path(), "cannot be used"},
             Case{"truncated", truncated, fresh.path(), "cut short"},
             Case{"other geometry", backupOfOther, fresh.path(),
                  "has another slot layout than the backup: the backup lists 4 slots, the card 5"},
             Case{"not a looper card", backup, notLooper.path(), "is not a looper card"},
             Case{"missing backup", file("missing.tar.zst"), fresh.path(),
                  "No such file or directory"},
             Case{"missing card", backup, file("missing.img"), "No such file or directory"},
         }) {
        const std::uint64_t before = fs::exists(c.card) ? CardImage::contentHashOf(c.card) : 0;
        const ToolResult r = runTool(TOOL, {"restore", c.backup, c.card, "--yes"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        if (fs::exists(c.card)) {
            EXPECT_EQ(CardImage::contentHashOf(c.card), before) << c.name;
        }
    }
}

} // namespace
