// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card import, export and export-all on a card image.
#include "audio/AudioMessages.h"
#include "tests/DiskIO/LoopDevice.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/tools/RunTool.h"

#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(AudioCommands, ImportThenExportAndExportAll) {
    CardImage card(128ull << 20, 2);
    TempDir dir;
    const auto samples = noise(2 * 1280, 8000000, 9);
    writeTestWav(dir / "take.wav", samples, 2, 44100, SF_FORMAT_PCM_24);

    const ProcessResult imported =
        runCardTool({"import", card.path(), "1", "2", (dir / "take.wav").string()});
    ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
    EXPECT_NE(imported.output.find("1280 frames"), std::string::npos) << imported.output;

    ASSERT_EQ(runCardTool({"export", card.path(), "1", "2", (dir / "out.wav").string()}).exitStatus,
              0);
    EXPECT_EQ(readTestWav(dir / "out.wav").samples, samples);

    const ProcessResult all = runCardTool({"export-all", card.path(), (dir / "all").string()});
    ASSERT_EQ(all.exitStatus, 0) << all.errors;
    EXPECT_EQ(readTestWav(dir / "all" / "Quorvale Looper-Preset 1-1-2.wav").samples, samples);
    EXPECT_NE(all.output.find("1 loop saved"), std::string::npos) << all.output;
}

class AudioCommandRefusals : public ToolTest {};

// Refusals print the popups' texts; a loop with no audio is not exported as an empty WAV file.
TEST_F(AudioCommandRefusals, PrintThePopupTextsAndChangeNothing) {
    CardImage card(128ull << 20, 2);
    runSox({"-n", "-r", "44100", "-c", "3", file("three.wav"), "synth", "0.1", "sine", "440"});
    runSox({"-n", "-r", "44100", "-c", "2", file("two.wav"), "synth", "0.1", "sine", "440"});
    ASSERT_EQ(runCardTool({"import", card.path(), "1", "2", file("two.wav")}).exitStatus, 0);
    struct Case {
        const char* name;
        Refusal refusal;
    };
    for (const Case& c : {
             Case{"three channels",
                  {{"import", card.path(), "1", "1", file("three.wav")},
                   1,
                   std::string(AudioMessages::LOAD_AUDIO_ERROR) + ": " +
                       AudioMessages::MORE_THAN_TWO_CHANNELS}},
             Case{"loud volume",
                  {{"import", card.path(), "1", "1", file("two.wav"), "--volume", "2"},
                   2,
                   "--volume"}},
             Case{"loop without audio",
                  {{"export", card.path(), "1", "1", file("empty.wav")},
                   1,
                   "holds no audio; nothing was written"}},
             Case{"missing folder",
                  {{"export", card.path(), "1", "2", file("no/x.wav")},
                   1,
                   AudioMessages::AUDIO_SAVE_ERROR}},
         }) {
        SCOPED_TRACE(c.name);
        expectRefused(c.refusal);
    }
}

namespace {

// Runs the tool with its standard output on `fd` (opened by the caller), standard error
// collected into `errors`, and its temporary files in `tmpdir` when one is given; the exit
// status.
int runWithOutputOn(int fd, const std::vector<std::string>& arguments, std::string& errors,
                    const std::string& tmpdir = {}) {
    std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("cuebench-stderr-" + std::to_string(::getpid()));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fd, STDOUT_FILENO);
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        if (!tmpdir.empty())
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
        std::vector<std::string> argv{cardToolPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(log);
    errors.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// "-" writes the WAV file to standard output: the same bytes as to a file, the summary on
// standard error.
TEST(AudioCommands, ExportToStandardOutput) {
    CardImage card(128ull << 20, 2);
    TempDir dir;
    writeTestWav(dir / "take.wav", noise(2 * 3000, 8000000, 4), 2, 44100, SF_FORMAT_PCM_24);
    ASSERT_EQ(
        runCardTool({"import", card.path(), "1", "1", (dir / "take.wav").string()}).exitStatus, 0);
    ASSERT_EQ(runCardTool({"export", card.path(), "1", "1", (dir / "out.wav").string()}).exitStatus,
              0);
    std::ifstream file(dir / "out.wav", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};

    const ProcessResult piped = runCardTool({"export", card.path(), "1", "1", "-"});
    EXPECT_EQ(piped.exitStatus, 0) << piped.errors;
    EXPECT_TRUE(piped.output == bytes) << piped.output.size() << " bytes, not " << bytes.size();
    EXPECT_EQ(piped.errors, "preset 1 (Preset 1), loop 1 -> standard output\n");

    // Into a file by redirection, as a shell does it.
    const int fd = ::open((dir / "redirected.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string errors;
    EXPECT_EQ(runWithOutputOn(fd, {"export", card.path(), "1", "1", "-"}, errors), 0) << errors;
    ::close(fd);
    std::ifstream redirected(dir / "redirected.wav", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(redirected), {}) == bytes);

    // A reader that is gone: the tool ends quietly with the status of SIGPIPE, as cat does, and
    // leaves no temporary file behind.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const std::filesystem::path tmp = dir / "tmp";
    std::filesystem::create_directories(tmp);
    EXPECT_EQ(
        runWithOutputOn(pipeEnds[1], {"export", card.path(), "1", "1", "-"}, errors, tmp.string()),
        128 + SIGPIPE);
    ::close(pipeEnds[1]);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// Standard output that is the card itself, however it was opened (the image, appended to or
// not; the loop device over it), is refused before a byte is written: the card stays whole.
TEST(AudioCommands, ExportToStandardOutputNeverWritesTheCard) {
    CardImage card(128ull << 20, 2);
    TempDir dir;
    writeTestWav(dir / "take.wav", noise(2 * 1280, 8000000, 5), 2, 44100, SF_FORMAT_PCM_24);
    ASSERT_EQ(
        runCardTool({"import", card.path(), "1", "1", (dir / "take.wav").string()}).exitStatus, 0);
    const std::string before = card.contentHash();
    const std::uintmax_t size = std::filesystem::file_size(card.path());
    for (int flags : {O_WRONLY, O_WRONLY | O_APPEND, O_RDWR}) {
        const int fd = ::open(card.path().c_str(), flags);
        std::string errors;
        EXPECT_EQ(runWithOutputOn(fd, {"export", card.path(), "1", "1", "-"}, errors), 1);
        ::close(fd);
        EXPECT_EQ(errors, "cuebench-card: Will not write to standard output: it is the card " +
                              card.path() + "\n");
    }
    // Through a link of another name, too.
    std::filesystem::create_symlink(card.path(), dir / "other-name.img");
    const int linked = ::open((dir / "other-name.img").c_str(), O_WRONLY);
    std::string errors;
    EXPECT_EQ(runWithOutputOn(linked, {"export", card.path(), "1", "1", "-"}, errors), 1);
    ::close(linked);
    EXPECT_EQ(card.contentHash(), before);
    EXPECT_EQ(std::filesystem::file_size(card.path()), size);

    LoopDevice loop(card.path());
    if (!loop.ok())
        GTEST_SKIP() << "needs root and loop devices for the device case";
    const int device = ::open(loop.path().c_str(), O_WRONLY);
    ASSERT_GE(device, 0);
    EXPECT_EQ(runWithOutputOn(device, {"export", card.path(), "1", "1", "-"}, errors), 1);
    ::close(device);
    EXPECT_THAT(errors, testing::HasSubstr("it is the card"));
    EXPECT_EQ(card.contentHash(), before);
}

// A converted file up to 127 frames longer than the loop's room: the length is rounded down
// to whole blocks of 128 frames anyway, so the tail is left out rather than the file refused,
// and nothing past the layer is written.
TEST(AudioCommands, AFewFramesOverAFullLayerAreLeftOut) {
    CardImage card(128ull << 20, 2);
    TempDir dir;
    const std::vector<Layer> layers = card.openLooper()->getLayerStartAddresses(1, 1);
    const auto room = static_cast<std::size_t>(layers[0].sizeInMB * FRAMES_PER_MB);
    const std::uint64_t after = layers[0].firstSector + layers[0].sizeInMB * SECTORS_PER_MB;
    const Bytes sentinel(512, 0x5A);
    card.writeSectors(after, sentinel);
    for (const std::size_t over : {33, 127}) {
        SCOPED_TRACE(over);
        const auto samples = noise(2 * (room + over), 8000000, static_cast<unsigned>(over));
        const std::filesystem::path source = dir / "full.wav";
        writeTestWav(source, samples, 2, 44100, SF_FORMAT_PCM_24);
        const std::string sourceHash = CardImage::contentHashOf(source.string());

        const ProcessResult imported =
            runCardTool({"import", card.path(), "1", "1", source.string(), "--no-history"});
        ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
        EXPECT_NE(imported.output.find(std::to_string(room) + " frames"), std::string::npos)
            << imported.output;
        EXPECT_EQ(card.readSectors(after, 1), sentinel) << "nothing past the layer";
        EXPECT_EQ(CardImage::contentHashOf(source.string()), sourceHash);

        ASSERT_EQ(
            runCardTool({"export", card.path(), "1", "1", (dir / "out.wav").string()}).exitStatus,
            0);
        const std::vector<std::int32_t> kept(samples.begin(),
                                             samples.begin() + static_cast<long>(2 * room));
        EXPECT_EQ(readTestWav(dir / "out.wav").samples, kept);
        std::filesystem::remove(dir / "out.wav");
    }
    const ProcessResult checked = runCardTool({"check", card.path()});
    EXPECT_EQ(checked.exitStatus, 0) << checked.output << checked.errors;
}
