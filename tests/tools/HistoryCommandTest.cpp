// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card history, undo and redo, and the snapshots the writing commands keep, run as a
// user runs them: every round trip ends with the whole card image equal by hash.
#include "DiskIO/system/ChildProcess.h"
#include "DiskIO/system/Diagnostics.h"
#include "history/History.h"
#include "model/Preset.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/backup/RecordedCard.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/tools/RunTool.h"
#include "tools/ToolHistory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

class HistoryCommand : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        Diagnostics::setStream(nullptr);
        data = dir / "data";
        // What loading writes (a default title of an unnamed preset) is no step: done first.
        ok({"presets", card.path()});
    }
    ProcessResult run(const std::vector<std::string>& arguments) const {
        return runCardTool(arguments, {"XDG_DATA_HOME=" + data.string()});
    }
    void ok(const std::vector<std::string>& arguments) const {
        const ProcessResult r = run(arguments);
        ASSERT_EQ(r.exitStatus, 0) << arguments.front() << ": " << r.errors;
    }
    // Incompressible stereo audio of this many seconds, as a 24-bit WAV file.
    std::string noiseFile(const std::string& name, double seconds, unsigned seed = 1) const {
        const auto frames = static_cast<std::size_t>(seconds * 44100);
        writeTestWav(dir / name, noise(2 * frames, 1 << 22, seed), 2, 44100, SF_FORMAT_PCM_24);
        return (dir / name).string();
    }
    std::string hash() const { return card.contentHash(); }
    // An erase made in the editor: through the looper model, with the history's snapshot.
    void eraseAsTheEditorDoes(int preset) {
        auto looper = loadLooper(card, std::make_shared<WriteLog>());
        HistoryOptions options;
        options.root = (data / "cuebench" / "history").string();
        CardHistory history(*looper->looperData, options);
        Change erase;
        erase.preset = preset;
        erase.what = "Erase Audio";
        PendingStep step = history.begin(erase);
        looper->Presets[static_cast<std::size_t>(preset)]->eraseAudio();
        step.finish();
    }

    RecordedCard card;
    fs::path data;
};

TEST_F(HistoryCommand, ImportOverRecordedAudioIsUndoneAndRedoneByteForByte) {
    struct Case {
        const char* name;
        const char* preset;
        const char* loop;
    };
    const std::vector<Case> cases{{"a recorded loop 1", "1", "1"},
                                  {"loop 2 in split mode", "2", "2"},
                                  {"an erased loop, its length kept", "3", "1"},
                                  {"an overdubbed loop 2 alone", "4", "2"}};
    const std::string wav = noiseFile("noise.wav", 1.5);
    for (const Case& c : cases) {
        const std::string before = hash();
        ok({"import", card.path(), c.preset, c.loop, wav});
        const std::string after = hash();
        ASSERT_NE(after, before) << c.name;
        ok({"undo", card.path()});
        EXPECT_EQ(hash(), before) << c.name;
        ok({"redo", card.path()});
        EXPECT_EQ(hash(), after) << c.name;
        ok({"undo", card.path()});
        EXPECT_EQ(hash(), before) << c.name;
    }
    const ProcessResult listed = run({"history", card.path()});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    EXPECT_NE(listed.output.find("Load noise.wav into loop 2 (undone)"), std::string::npos)
        << listed.output;
}

TEST_F(HistoryCommand, TitleAndRestoresAreUndone) {
    const std::string backup = file("pedal.tar.zst");
    ok({"backup", card.path(), backup});
    const std::string original = hash();
    ok({"title", card.path(), "1", "Bridge"});
    ok({"undo", card.path()});
    EXPECT_EQ(hash(), original);

    ok({"title", card.path(), "1", "Chorus"});
    ok({"import", card.path(), "2", "1", noiseFile("take.wav", 1)});
    const std::string edited = hash();
    for (const std::vector<std::string>& slot : {std::vector<std::string>{"--slot", "2"}, {}}) {
        std::vector<std::string> restore{"restore", backup, card.path(), "--yes"};
        restore.insert(restore.end(), slot.begin(), slot.end());
        ok(restore);
        EXPECT_NE(hash(), edited);
        ok({"undo", card.path()});
        EXPECT_EQ(hash(), edited) << (slot.empty() ? "whole card" : "one preset");
    }
}

TEST_F(HistoryCommand, UndoAsksBeforeReplacingLaterChanges) {
    ok({"title", card.path(), "1", "Bridge"});
    ok({"title", card.path(), "1", "Elsewhere", "--no-history"});
    const std::string changed = hash();
    const ProcessResult refused = run({"undo", card.path()});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.errors.find("the card changed since (the settings of preset 1); add --yes"),
              std::string::npos)
        << refused.errors;
    EXPECT_EQ(hash(), changed);
    ok({"undo", card.path(), "--yes"});
    EXPECT_NE(hash(), changed);
}

TEST_F(HistoryCommand, TheLimitCountsGAndGiBIn1024sAndGBIn1000s) {
    for (const auto& [limit, shown] :
         {std::pair{"1GB", "of at most 953.7 MiB"}, std::pair{"1G", "of at most 1024.0 MiB"},
          std::pair{"1GiB", "of at most 1024.0 MiB"}, std::pair{"1536K", "of at most 1.5 MiB"}}) {
        const ProcessResult r = run({"history", card.path(), "--limit", limit});
        EXPECT_NE(r.output.find(shown), std::string::npos) << limit << ": " << r.output;
    }
    const ProcessResult refused = run({"history", card.path(), "--limit", "1Q"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.errors.find("not a size: 1Q"), std::string::npos) << refused.errors;
}

TEST_F(HistoryCommand, RetentionKeepsTheNewestStepRestorable) {
    ok({"history", card.path(), "--limit", "1"});
    std::string beforeLast;
    for (unsigned seed : {1u, 2u, 3u}) {
        beforeLast = hash();
        ok({"import", card.path(), "1", "1", noiseFile("take.wav", 1, seed)});
    }
    const ProcessResult listed = run({"history", card.path()});
    EXPECT_NE(listed.output.find("1 step, "), std::string::npos) << listed.output;
    EXPECT_EQ(run({"undo", card.path(), "1"}).exitStatus, 1);
    ok({"undo", card.path()});
    EXPECT_EQ(hash(), beforeLast);
}

TEST_F(HistoryCommand, AnInterruptedSnapshotChangesNothing) {
    const std::string before = hash();
    const ProcessResult r =
        runCardTool({"import", card.path(), "1", "1", noiseFile("take.wav", 1)},
                    {"XDG_DATA_HOME=" + data.string(), "CUEBENCH_INTERRUPT_AFTER_WRITES=1"});
    EXPECT_EQ(r.exitStatus, 130) << r.errors;
    // The interruption is the reason: no hint at --no-history, which would not have helped.
    EXPECT_TRUE(r.errors.ends_with(std::string("cuebench-card: Interrupted: ") +
                                   SNAPSHOT_INTERRUPTED + "\n"))
        << r.errors;
    EXPECT_EQ(hash(), before);
    const ProcessResult listed = run({"history", card.path()});
    EXPECT_NE(listed.output.find("0 steps"), std::string::npos) << listed.output;
}

// A folder that cannot hold the snapshot: the change is refused with the reason, the card stays
// as it was, and --no-history goes on without one.
TEST_F(HistoryCommand, ASnapshotThatCannotBeKeptLeavesTheCardAlone) {
    struct Case {
        const char* name;
        const char* mountOptions; // a tmpfs over the data folder, or none
        bool fileInTheWay;
    };
    const std::vector<Case> cases{{"read-only file system", "size=1m", false},
                                  {"full file system", "size=256k", false},
                                  {"a file where the folder goes", nullptr, true}};
    const std::string wav = noiseFile("take.wav", 1);
    for (const Case& c : cases) {
        fs::remove_all(data);
        fs::create_directories(data);
        bool mounted = false;
        if (c.mountOptions) {
            if (::mount("tmpfs", data.c_str(), "tmpfs", 0, c.mountOptions) != 0)
                GTEST_SKIP() << "cannot mount a tmpfs here";
            mounted = true;
            if (std::string(c.name) == "full file system") {
                // Filled to the last byte, with the history's folder made beforehand.
                fs::create_directories(data / "cuebench" / "history");
                std::ofstream filler(data / "filler", std::ios::binary);
                const std::string block(4096, 'x');
                while (filler.write(block.data(), block.size()))
                    ;
            }
            if (std::string(c.name) == "read-only file system") {
                fs::create_directories(data / "cuebench" / "history");
                ASSERT_EQ(
                    ::mount("tmpfs", data.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, c.mountOptions),
                    0);
            }
        }
        if (c.fileInTheWay)
            std::ofstream(data / "cuebench") << "not a folder";
        const std::string before = hash();
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"import", card.path(), "1", "1", wav},
              {"title", card.path(), "1", "Bridge"}}) {
            const ProcessResult r = run(command);
            EXPECT_EQ(r.exitStatus, 1) << c.name << " " << command.front();
            EXPECT_NE(r.errors.find("Could not keep a snapshot in " + data.string()),
                      std::string::npos)
                << c.name << ": " << r.errors;
            EXPECT_NE(r.errors.find("--no-history"), std::string::npos) << r.errors;
            EXPECT_EQ(hash(), before) << c.name << " " << command.front();
        }
        ok({"title", card.path(), "1", "Bridge", "--no-history"});
        ok({"title", card.path(), "1", "Verse", "--no-history"});
        if (mounted)
            ::umount(data.c_str());
    }
}

// Links planted in the history's folder, each at a name the tool writes or locks there: the
// card's bytes stay as they were, and the command either goes on without following the link
// or stops with one line naming it. Never hangs (a lock file linked to the card would have
// the tool wait for the card's lock, which it holds itself).
TEST_F(HistoryCommand, LinksPlantedInTheHistoryAreNotFollowed) {
    struct Case {
        const char* name;   // what is planted, in the card's history folder
        std::string target; // what it points to
        std::vector<std::string> command;
        int status;
        std::string message; // in the one line of standard error, when it stops
        bool undoes;         // the card then holds what it held before the title
    };
    const std::string untitled = hash();
    ok({"title", card.path(), "1", "Outro"});
    const fs::path history = *fs::directory_iterator(data / "cuebench" / "history");
    const std::string lock = (history / "lock").string();
    const std::string missing = file("made-by-the-lock");
    // Undo last: it saves step 1's record again, marked undone.
    const std::vector<Case> cases{
        {"limit.json.partial",
         card.path(),
         {"history", card.path(), "--limit", "1G"},
         0,
         "",
         false},
        {"lock", card.path(), {"title", card.path(), "1", "Bridge"}, 1, lock, false},
        {"lock", missing, {"history", card.path(), "--limit", "1G"}, 1, lock, false},
        {"000001.json.partial", card.path(), {"undo", card.path(), "--yes"}, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.target);
        const std::string expected = c.undoes ? untitled : hash();
        fs::remove(history / c.name);
        fs::create_symlink(c.target, history / c.name);
        RunningTool tool(c.command, {"XDG_DATA_HOME=" + data.string()});
        const std::optional<int> status = tool.waitForExit(std::chrono::seconds(60));
        ASSERT_TRUE(status) << "still running: " << tool.errors();
        EXPECT_EQ(*status, c.status) << tool.errors();
        if (c.status != 0) {
            EXPECT_NE(tool.errors().find(c.message), std::string::npos) << tool.errors();
            EXPECT_EQ(std::count(tool.errors().begin(), tool.errors().end(), '\n'), 1)
                << tool.errors();
        }
        ASSERT_EQ(hash(), expected);
        EXPECT_FALSE(fs::exists(missing));
        fs::remove(history / c.name);
    }
}

// An erase made in the editor, a load over the erased loop from the terminal: undoing both
// gives the erased audio back.
TEST_F(HistoryCommand, EditorEraseThenToolImportAreUndoneTogether) {
    const std::string original = hash();
    eraseAsTheEditorDoes(1);
    ok({"import", card.path(), "1", "1", noiseFile("take.wav", 0.5)});
    ok({"undo", card.path()});
    ok({"undo", card.path()});
    EXPECT_EQ(hash(), original);
}

} // namespace

namespace {

// An older step of a preset undone from the list: the later steps over that preset are undone
// with it, newest first, after a question that names them; a step of another preset stays.
TEST_F(HistoryCommand, AnOlderStepIsUndoneWithTheLaterStepsOverItsPreset) {
    const std::string original = hash();
    ok({"title", card.path(), "1", "Bridge"});
    ok({"import", card.path(), "1", "1", noiseFile("take.wav", 0.5)});
    ok({"title", card.path(), "2", "Other"});
    const std::string edited = hash();

    const ProcessResult refused = run({"undo", card.path(), "1"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.errors.find("(step 2, Load take.wav into loop 1, undone with it)"),
              std::string::npos)
        << refused.errors;
    EXPECT_EQ(hash(), edited);

    ok({"undo", card.path(), "1", "--yes"});
    ok({"undo", card.path()}); // the other preset's title
    EXPECT_EQ(hash(), original);
    for (int i = 0; i < 3; ++i)
        ok({"redo", card.path()});
    EXPECT_EQ(hash(), edited);
}

// A restore of the whole card over an erased loop's audio: undoing the restore gives that
// audio back too, so that the erase can then be undone byte for byte.
TEST_F(HistoryCommand, AWholeCardRestoreKeepsTheAudioOfAnErasedLoop) {
    RecordedCard other;
    const std::vector<std::string> env{"XDG_DATA_HOME=" + (dir / "other-data").string()};
    ASSERT_EQ(runCardTool({"presets", other.path()}, env).exitStatus, 0);
    ASSERT_EQ(runCardTool({"import", other.path(), "1", "1", noiseFile("other.wav", 0.5)}, env)
                  .exitStatus,
              0);
    const std::string backup = file("other.tar.zst");
    ASSERT_EQ(runCardTool({"backup", other.path(), backup}, env).exitStatus, 0);

    const std::string original = hash();
    eraseAsTheEditorDoes(1);
    ok({"restore", backup, card.path(), "--yes"});
    ok({"undo", card.path()});
    ok({"undo", card.path()});
    EXPECT_EQ(hash(), original);
}

// An undo stopped part way leaves the card a mixture of before and after; run again, it
// completes, and redo still gives back the state the step left, not the mixture.
TEST_F(HistoryCommand, AnInterruptedUndoRunAgainKeepsWhatRedoGivesBack) {
    const std::string before = hash();
    ok({"import", card.path(), "1", "1", noiseFile("take.wav", 0.5)});
    const std::string after = hash();
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE("interrupted after write " + std::to_string(n));
        const ProcessResult r = runCardTool(
            {"undo", card.path()}, {"XDG_DATA_HOME=" + data.string(),
                                    "CUEBENCH_INTERRUPT_AFTER_WRITES=" + std::to_string(n)});
        if (r.exitStatus == 0) {
            EXPECT_GT(n, 3);
            EXPECT_EQ(hash(), before);
            return;
        }
        ASSERT_EQ(r.exitStatus, 130) << r.errors;
        // Stopped after its last write, the undo is complete.
        if (run({"history", card.path()}).output.find("(undone)") == std::string::npos)
            ok({"undo", card.path(), "--yes"});
        EXPECT_EQ(hash(), before);
        ok({"redo", card.path()});
        ASSERT_EQ(hash(), after);
    }
    FAIL() << "the undo never completed";
}

} // namespace

// set records its step like the editor's box: undo gives the earlier bytes, redo the later.
TEST_F(HistoryCommand, SetIsAStepUndoneAndRedoneByteForByte) {
    const std::string before = hash();
    ok({"set", card.path(), "2", "--measures", "8"});
    const std::string after = hash();
    ASSERT_NE(after, before);
    const ProcessResult listed = run({"history", card.path()});
    EXPECT_NE(listed.output.find("Measures of "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find(" → 8"), std::string::npos) << listed.output;
    ok({"undo", card.path()});
    EXPECT_EQ(hash(), before);
    ok({"redo", card.path()});
    EXPECT_EQ(hash(), after);
}

// Two programs changing the same slot header at once: each waits for the card's lock, re-reads
// the header under it and changes only its own field, so both changes stay and both are steps.
TEST_F(HistoryCommand, TwoChangesAtOnceToOnePresetBothStay) {
    HistoryOptions options;
    options.root = (data / "cuebench" / "history").string();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const std::string title = "Three " + std::to_string(i);
        const std::string measures = std::to_string(i + 2);
        std::size_t stepsBefore = 0;
        {
            auto looper = loadLooper(card, std::make_shared<WriteLog>());
            stepsBefore = CardHistory(*looper->looperData, options).steps().size();
        }
        ProcessResult titled;
        ProcessResult set;
        std::thread first([&] { titled = run({"title", card.path(), "3", title}); });
        std::thread second([&] { set = run({"set", card.path(), "3", "--measures", measures}); });
        first.join();
        second.join();
        ASSERT_EQ(titled.exitStatus, 0) << titled.errors;
        ASSERT_EQ(set.exitStatus, 0) << set.errors;
        auto looper = loadLooper(card, std::make_shared<WriteLog>());
        const Preset& preset = *looper->Presets[3];
        EXPECT_EQ(preset.presetTitle, title);
        EXPECT_EQ(preset.MeasuresIn, i + 2);
        EXPECT_EQ(CardHistory(*looper->looperData, options).steps().size(), stepsBefore + 2);
    }
}
