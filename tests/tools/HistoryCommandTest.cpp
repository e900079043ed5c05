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
#include "tests/tools/HistoryToolTest.h"
#include "tests/tools/RunTool.h"
#include "tools/ToolHistory.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class HistoryCommand : public HistoryToolTest {
  protected:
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
        const std::string restored = hash();
        EXPECT_NE(restored, edited);
        ok({"undo", card.path()});
        EXPECT_EQ(hash(), edited) << (slot.empty() ? "whole card" : "one preset");
        // The state the restore left, taken from its read-back, is the state redo gives back.
        ok({"redo", card.path()});
        EXPECT_EQ(hash(), restored);
        ok({"undo", card.path()});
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

// The converter as a script in front of the real one: `probe` edits its report of the source,
// `convert` stands for its conversion ("" runs the real one).
std::string soxInFront(const fs::path& dir, const std::string& probe, const std::string& convert) {
    const fs::path script = dir / "sox-in-front";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "if [ \"$1\" = --i ]; then sox \"$@\" | " << probe << "; exit 0; fi\n"
                          << (convert.empty() ? "exec sox \"$@\"" : convert) << "\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

// The load's snapshot is taken while the converter runs, for the frames the probe foretold: a
// load that writes more than that (a probe that misjudged the length) keeps a snapshot of its
// own before it writes, and its undo still gives every byte back.
TEST_F(HistoryCommand, ASnapshotTakenWhileConvertingCoversEveryWordTheLoadWrites) {
    const std::string wav = noiseFile("take.wav", 1.5);
    const std::string sox = soxInFront(dir, "sed 's/= [0-9]* samples/= 4410 samples/'", "");
    for (const char* preset : {"1", "3"}) {
        SCOPED_TRACE(std::string("preset ") + preset);
        const std::string before = hash();
        ok({"import", card.path(), preset, "1", wav, "--sox", sox});
        const std::string after = hash();
        ASSERT_NE(after, before);
        ok({"undo", card.path()});
        EXPECT_EQ(hash(), before);
        ok({"redo", card.path()});
        EXPECT_EQ(hash(), after);
    }
}

// The snapshot is kept while the converter runs: a converter that waits for the snapshot's file
// to appear in the history's folder before it converts sees it there.
TEST_F(HistoryCommand, TheLoadsSnapshotIsKeptWhileTheConverterRuns) {
    const fs::path seen = dir / "seen";
    const std::string wait = "for n in $(seq 200); do for f in "
                             "\"$XDG_DATA_HOME\"/cuebench/history/*/000002-before.tar.zst; do "
                             "[ -e \"$f\" ] && { echo yes >" +
                             seen.string() +
                             "; exec sox \"$@\"; }; done; "
                             "sleep 0.05; done; echo no >" +
                             seen.string() + "; exec sox \"$@\"";
    ok({"title", card.path(), "1", "Outro"});
    const std::string before = hash();
    ok({"import", card.path(), "1", "1", noiseFile("take.wav", 1), "--sox",
        soxInFront(dir, "cat", wait)});
    std::ifstream answer(seen);
    std::string word;
    answer >> word;
    EXPECT_EQ(word, "yes");
    ok({"undo", card.path()});
    EXPECT_EQ(hash(), before);
}

// Every way a load ends before its first write: the snapshot taken meanwhile goes with it.
TEST_F(HistoryCommand, ALoadThatWritesNothingLeavesNoStepAndNoSnapshot) {
    struct Case {
        const char* name;
        std::string probe;
        std::string convert;
        std::string file;
    };
    const std::vector<Case> cases{
        {"the converter fails", "cat", "echo 'sox FAIL formats: cannot write' >&2; exit 2",
         noiseFile("take.wav", 1)},
        {"the converted file is longer than the loop", "cat", "exec sox \"$@\" pad 0 400",
         noiseFile("take.wav", 1)},
    };
    ok({"title", card.path(), "1", "Outro"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = hash();
        const ProcessResult r = run({"import", card.path(), "1", "1", c.file, "--sox",
                                     soxInFront(dir, c.probe, c.convert)});
        EXPECT_EQ(r.exitStatus, 1) << r.errors;
        EXPECT_EQ(hash(), before);
        const ProcessResult listed = run({"history", card.path()});
        EXPECT_NE(listed.output.find("1 step"), std::string::npos) << listed.output;
        const fs::path history = *fs::directory_iterator(data / "cuebench" / "history");
        for (const auto& entry : fs::directory_iterator(history))
            EXPECT_FALSE(entry.path().filename().string().starts_with("000002")) << entry.path();
    }
}

// What a killed program left in the history's folder, under the names a file is written under
// before it is renamed to its own, or a snapshot whose record was never written: the next
// change removes it, and it counts for nothing. The steps recorded keep their snapshots.
TEST_F(HistoryCommand, WhatAKilledSnapshotLeftGoesWithTheNextChange) {
    const std::string before = hash();
    ok({"title", card.path(), "1", "Outro"});
    const fs::path history = *fs::directory_iterator(data / "cuebench" / "history");
    const std::vector<fs::path> left{
        history / "000002-before.tar.zst.partial-Ab12Cd", history / "000002.json.partial-Zz99Yy",
        history / "000001-after.tar.zst.partial-Qq77Rr", history / "000003-before.tar.zst"};
    for (const fs::path& path : left)
        std::ofstream(path) << std::string(100000, 'x');
    ok({"title", card.path(), "1", "Bridge"});
    for (const fs::path& path : left)
        EXPECT_FALSE(fs::exists(path)) << path;
    const ProcessResult listed = run({"history", card.path()});
    EXPECT_NE(listed.output.find("2 steps"), std::string::npos) << listed.output;
    ok({"undo", card.path()});
    ok({"undo", card.path()});
    EXPECT_EQ(hash(), before);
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
    int stoppedUndos = 0;
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE("interrupted after write " + std::to_string(n));
        const ProcessResult r = runCardTool(
            {"undo", card.path()}, {"XDG_DATA_HOME=" + data.string(),
                                    "CUEBENCH_INTERRUPT_AFTER_WRITES=" + std::to_string(n)});
        if (r.exitStatus == 0) {
            EXPECT_GT(n, 3);
            EXPECT_GT(stoppedUndos, 0);
            EXPECT_EQ(hash(), before);
            return;
        }
        ASSERT_EQ(r.exitStatus, 130) << r.errors;
        // Stopped after its last write, the undo is complete; stopped before, it is known as
        // its own and finished without a question, and check names the preset it left.
        const std::string listed = run({"history", card.path()}).output;
        if (listed.find("(undo stopped part way)") != std::string::npos) {
            ++stoppedUndos;
            const ProcessResult checked = run({"check", card.path()});
            EXPECT_EQ(checked.exitStatus, 1);
            EXPECT_NE(checked.output.find("preset 1: left half undone by step 1"),
                      std::string::npos)
                << checked.output;
        }
        if (listed.find("(undone)") == std::string::npos)
            ok({"undo", card.path()});
        EXPECT_EQ(hash(), before);
        ok({"redo", card.path()});
        ASSERT_EQ(hash(), after);
    }
    FAIL() << "the undo never completed";
}

// A redo stopped part way is known as its own too: run again without --yes, it completes,
// and undo then gives back the card as before the step.
TEST_F(HistoryCommand, AnInterruptedRedoRunAgainCompletes) {
    const std::string before = hash();
    ok({"import", card.path(), "1", "1", noiseFile("take.wav", 0.5)});
    const std::string after = hash();
    ok({"undo", card.path()});
    int stoppedRedos = 0;
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE("interrupted after write " + std::to_string(n));
        const ProcessResult r = runCardTool(
            {"redo", card.path()}, {"XDG_DATA_HOME=" + data.string(),
                                    "CUEBENCH_INTERRUPT_AFTER_WRITES=" + std::to_string(n)});
        if (r.exitStatus == 0) {
            EXPECT_GT(stoppedRedos, 0);
            EXPECT_EQ(hash(), after);
            return;
        }
        ASSERT_EQ(r.exitStatus, 130) << r.errors;
        const std::string listed = run({"history", card.path()}).output;
        if (listed.find("(redo stopped part way)") != std::string::npos) {
            ++stoppedRedos;
            const ProcessResult checked = run({"check", card.path()});
            EXPECT_NE(checked.output.find("preset 1: left half redone by step 1"),
                      std::string::npos)
                << checked.output;
        }
        if (listed.find("(undone)") != std::string::npos)
            ok({"redo", card.path()});
        ASSERT_EQ(hash(), after);
        ok({"undo", card.path()});
        ASSERT_EQ(hash(), before);
    }
    FAIL() << "the redo never completed";
}

} // namespace

// set records its step like the editor's box: undo gives the earlier bytes, redo the later.
TEST_F(HistoryCommand, SetIsAStepUndoneAndRedoneByteForByte) {
    const std::string before = hash();
    ok({"set", card.path(), "2", "--measures", "8"});
    const std::string after = hash();
    ASSERT_NE(after, before);
    const ProcessResult listed = run({"history", card.path()});
    EXPECT_NE(listed.output.find("Measures: "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find(" → 8"), std::string::npos) << listed.output;
    ok({"undo", card.path()});
    EXPECT_EQ(hash(), before);
    ok({"redo", card.path()});
    EXPECT_EQ(hash(), after);
    // The blank canvas is named so, not as a preset 0 that no command takes.
    ok({"set", card.path(), "0", "--beats", "3"});
    const std::string steps = run({"history", card.path()}).output;
    EXPECT_NE(steps.find("  canvas  "), std::string::npos) << steps;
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

namespace {

// The card's own history folder, once a step made it.
fs::path historyFolderOf(const fs::path& data) {
    return *fs::directory_iterator(data / "cuebench" / "history");
}

// A copy of a card is another card: it starts with an empty history of its own, and its undo
// takes nothing of the original's. Step ids are never given out twice, and undo always takes
// back the step made or redone last.
TEST_F(HistoryCommand, ACopyHasAHistoryOfItsOwnAndUndoFollowsTheOrderOfChanges) {
    const std::string original = hash();
    ok({"title", card.path(), "1", "Bridge"});
    const std::string copy = file("copy.img");
    fs::copy_file(card.path(), copy);
    const std::string copied = CardImage::contentHashOf(copy);
    const ProcessResult refused = run({"undo", copy, "--yes"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.errors.find("There is nothing to undo on this card"), std::string::npos)
        << refused.errors;
    EXPECT_EQ(CardImage::contentHashOf(copy), copied);
    ok({"title", copy, "2", "Their own"});
    EXPECT_NE(run({"history", copy}).output.find("1 step, "), std::string::npos);

    // Step 2 over preset 2; step 1 undone and redone is then the change made last.
    ok({"title", card.path(), "2", "Verse"});
    const std::string both = hash();
    ok({"undo", card.path(), "1"});
    ok({"redo", card.path()});
    EXPECT_EQ(hash(), both);
    const ProcessResult undone = run({"undo", card.path()});
    ASSERT_EQ(undone.exitStatus, 0) << undone.errors;
    EXPECT_NE(undone.output.find("undid step 1"), std::string::npos) << undone.output;
    ok({"undo", card.path()});
    EXPECT_EQ(hash(), original);
    // A new change drops both undone steps; its id is new all the same.
    ok({"title", card.path(), "3", "Coda"});
    const ProcessResult listed = run({"history", card.path()});
    EXPECT_NE(listed.output.find("\n3 "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("1 step, "), std::string::npos) << listed.output;
}

// What can be planted in the history's folder, each at a step record's name: the history lists
// it as damaged and says so, undo stops at it, nothing hangs or runs out of memory, and the card
// and whatever a link names stay as they were.
TEST_F(HistoryCommand, WhatLiesAtARecordsNameIsReportedAndNeverFollowed) {
    ok({"title", card.path(), "1", "Bridge"});
    const fs::path history = historyFolderOf(data);
    const std::string victim = file("victim.txt");
    std::ofstream(victim) << "the user's own file\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* said;
    };
    const std::vector<Case> cases{
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is not a plain file"},
        {"a 3 GiB sparse file",
         [](const fs::path& p) {
             std::ofstream(p).close();
             fs::resize_file(p, 3ull << 30);
         },
         "far larger than a history file can be"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "is a link, which is never followed"},
        {"a link to the user's file", [&](const fs::path& p) { fs::create_symlink(victim, p); },
         "is a link, which is never followed"},
        {"garbage", [](const fs::path& p) { std::ofstream(p) << "{not json"; },
         "a step record is damaged"},
    };
    const std::string before = hash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path planted = history / "000007.json";
        fs::remove(planted);
        c.plant(planted);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"history", card.path()},
              {"undo", card.path(), "--yes"},
              {"redo", card.path(), "--yes"}}) {
            RunningTool tool(command, {"XDG_DATA_HOME=" + data.string()});
            const std::optional<int> status = tool.waitForExit(std::chrono::seconds(60));
            ASSERT_TRUE(status) << "still running: " << command.front();
            EXPECT_EQ(*status, 1) << command.front() << ": " << tool.errors();
            EXPECT_NE(tool.errors().find("7"), std::string::npos) << tool.errors();
            EXPECT_NE(tool.errors().find(c.said), std::string::npos) << tool.errors();
        }
        EXPECT_EQ(hash(), before);
        fs::remove(planted);
    }
    std::ifstream in(victim);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "the user's own file");
    // Taken away, the history is whole again.
    ok({"undo", card.path()});
}

// A lock that cannot be taken stops the change; a folder that others may write is made
// private before use, one of another user's is refused with its name.
TEST_F(HistoryCommand, TheHistoryFolderIsTheUsersOwnAndPrivate) {
    ok({"title", card.path(), "1", "Bridge"});
    const fs::path history = historyFolderOf(data);
    const std::string titled = hash();

    fs::remove(history / "lock");
    fs::create_directory(history / "lock");
    const ProcessResult locked = run({"title", card.path(), "1", "Verse"});
    EXPECT_EQ(locked.exitStatus, 1);
    EXPECT_NE(locked.errors.find((history / "lock").string()), std::string::npos) << locked.errors;
    EXPECT_EQ(hash(), titled);
    fs::remove(history / "lock");

    for (const fs::path& folder : {data / "cuebench", data / "cuebench" / "history", history}) {
        fs::permissions(folder, fs::perms::all);
        ok({"history", card.path()});
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << folder;
    }
    // The data folder keeps its mode but for the write of group and others.
    fs::permissions(data, fs::perms::all);
    ok({"history", card.path()});
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
    if (::geteuid() == 0) {
        fs::permissions(data, fs::perms::all);
        ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
        const ProcessResult open = run({"title", card.path(), "1", "Verse"});
        EXPECT_EQ(open.exitStatus, 1);
        EXPECT_NE(
            open.errors.find("The data folder " + data.string() + " can be changed by other users"),
            std::string::npos)
            << open.errors;
        EXPECT_EQ(hash(), titled);
        ASSERT_EQ(::chown(data.c_str(), 0, 0), 0);
        ASSERT_EQ(::chown(history.c_str(), 65534, 65534), 0);
        const ProcessResult foreign = run({"title", card.path(), "1", "Verse"});
        EXPECT_EQ(foreign.exitStatus, 1);
        EXPECT_NE(foreign.errors.find("The history folder " + history.string() +
                                      " belongs to another user"),
                  std::string::npos)
            << foreign.errors;
        EXPECT_EQ(hash(), titled);
        ASSERT_EQ(::chown(history.c_str(), 0, 0), 0);
    }
    // The history's link at its own folder: refused, never followed.
    const fs::path elsewhere = dir / "elsewhere";
    fs::rename(history, elsewhere);
    fs::create_directory_symlink(elsewhere, history);
    const ProcessResult linked = run({"undo", card.path()});
    EXPECT_EQ(linked.exitStatus, 1);
    EXPECT_NE(linked.errors.find("is a link"), std::string::npos) << linked.errors;
    EXPECT_EQ(hash(), titled);
    fs::remove(history);
    fs::rename(elsewhere, history);
    ok({"undo", card.path()});
    EXPECT_NE(hash(), titled);
}

// A record that names another preset than its snapshot holds is refused as damaged, not
// "undone" with nothing written.
TEST_F(HistoryCommand, ARecordThatDoesNotMatchItsSnapshotIsRefused) {
    ok({"title", card.path(), "1", "Bridge"});
    const std::string titled = hash();
    const fs::path record = historyFolderOf(data) / "000001.json";
    std::ifstream in(record);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto at = text.find("\"preset\": 1");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 11, "\"preset\": 3");
    fs::remove(record);
    std::ofstream(record) << text;
    const ProcessResult r = run({"undo", card.path(), "--yes"});
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    EXPECT_NE(r.errors.find("Step 1 is damaged"), std::string::npos) << r.errors;
    EXPECT_EQ(r.output.find("verified"), std::string::npos) << r.output;
    EXPECT_EQ(hash(), titled);
}

// Two programs each setting the measures of one preset ten times, at once: every change of
// both is on the card in turn and recorded, twenty steps.
TEST_F(HistoryCommand, TenChangesAtOnceFromTwoProgramsAreAllKept) {
    const std::string start = hash();
    // Values each unlike the one before, the card's own first of all, so each is a change.
    std::vector<int> beats;
    {
        auto looper = loadLooper(card, std::make_shared<WriteLog>());
        for (int b = 2; beats.size() < 10; ++b)
            if (b != looper->Presets[3]->BeatsIn)
                beats.push_back(b);
    }
    ProcessResult loops[2];
    std::thread programs[2];
    for (int p = 0; p < 2; ++p)
        programs[p] = std::thread([&, p] {
            for (int i = 0; i < 10; ++i) {
                const std::vector<std::string> args =
                    p == 0 ? std::vector<std::string>{"set", card.path(), "3", "--measures",
                                                      std::to_string(i + 2)}
                           : std::vector<std::string>{"set", card.path(), "3", "--beats",
                                                      std::to_string(beats[i])};
                loops[p] = run(args);
                if (loops[p].exitStatus != 0)
                    return;
            }
        });
    for (std::thread& t : programs)
        t.join();
    for (const ProcessResult& r : loops)
        ASSERT_EQ(r.exitStatus, 0) << r.errors;
    const ProcessResult listed = run({"history", card.path()});
    EXPECT_NE(listed.output.find("20 steps, "), std::string::npos) << listed.output;
    auto looper = loadLooper(card, std::make_shared<WriteLog>());
    EXPECT_EQ(looper->Presets[3]->MeasuresIn, 11);
    EXPECT_EQ(looper->Presets[3]->BeatsIn, beats.back());
    looper.reset();
    // Every one of them goes back, newest first, to the card as it was.
    for (int i = 0; i < 20; ++i)
        ok({"undo", card.path()});
    EXPECT_EQ(hash(), start);
    EXPECT_EQ(run({"undo", card.path()}).exitStatus, 1);
}

} // namespace

namespace {

// Run as root through sudo, the history is the invoking user's: in that user's data folder,
// every file and folder that user's, the folders private.
TEST_F(HistoryCommand, UnderSudoTheHistoryBelongsToTheInvokingUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    constexpr unsigned USER = 65534;
    fs::create_directories(data);
    ASSERT_EQ(::chown(data.c_str(), USER, USER), 0);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::vector<std::string> sudo{"XDG_DATA_HOME=" + data.string(), "SUDO_UID=65534",
                                        "SUDO_GID=65534", "SUDO_USER=nobody"};
    const std::string before = hash();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"import", card.path(), "1", "1", noiseFile("take.wav", 0.5)},
          {"title", card.path(), "2", "Bridge"}}) {
        const ProcessResult r = runCardTool(command, sudo);
        ASSERT_EQ(r.exitStatus, 0) << r.errors;
    }
    std::size_t entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data / "cuebench")) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, USER) << entry.path();
        EXPECT_EQ(st.st_gid, USER) << entry.path();
        if (S_ISDIR(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 0777, 0700u) << entry.path();
        }
        ++entries;
    }
    EXPECT_GT(entries, 5u);
    for (int i = 0; i < 2; ++i) {
        const ProcessResult r = runCardTool({"undo", card.path()}, sudo);
        ASSERT_EQ(r.exitStatus, 0) << r.errors;
    }
    EXPECT_EQ(hash(), before);
}

// Undo reads its snapshot through beside the history, not in a copy in the temporary folder:
// a temporary folder too small for it makes no difference.
TEST_F(HistoryCommand, UndoNeedsNoRoomInTheTemporaryFolder) {
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    if (::mount("tmpfs", tmp.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string before = hash();
    ok({"import", card.path(), "1", "1", noiseFile("take.wav", 2)});
    const std::string after = hash();
    const std::vector<std::string> env{"XDG_DATA_HOME=" + data.string(), "TMPDIR=" + tmp.string()};
    const ProcessResult undone = runCardTool({"undo", card.path()}, env);
    EXPECT_EQ(undone.exitStatus, 0) << undone.errors;
    EXPECT_EQ(hash(), before);
    const ProcessResult redone = runCardTool({"redo", card.path()}, env);
    EXPECT_EQ(redone.exitStatus, 0) << redone.errors;
    EXPECT_EQ(hash(), after);
    // A restore does copy the backup there, and a full folder is named as what it is.
    const std::string backup = file("pedal.tar.zst");
    ok({"backup", card.path(), backup});
    const ProcessResult restored = runCardTool({"restore", backup, card.path(), "--yes"}, env);
    EXPECT_EQ(restored.exitStatus, 1);
    EXPECT_NE(restored.errors.find("Could not make a private copy of the backup in " +
                                   tmp.string() + ": No space left on device"),
              std::string::npos)
        << restored.errors;
    EXPECT_EQ(restored.errors.find("damaged"), std::string::npos) << restored.errors;
    EXPECT_EQ(hash(), after);
    ::umount(tmp.c_str());
}

} // namespace

namespace {

// Links at every name the history writes next, to the card and to a file of the user's: a
// change, its undo and its redo go on without following any of them, and a FIFO in place of a
// snapshot stops the undo at once with nothing written.
TEST_F(HistoryCommand, NoNameInTheHistoryIsWrittenThrough) {
    ok({"title", card.path(), "1", "Bridge"});
    const fs::path history = historyFolderOf(data);
    const std::string victim = file("victim.txt");
    std::ofstream(victim) << "the user's own file\n";
    const std::string victimHash = CardImage::contentHashOf(victim);
    const std::string untitled = hash();
    for (const char* name : {"ids.json", "limit.json", "ids.json.partial", "limit.json.partial"}) {
        fs::remove(history / name);
        fs::create_symlink(victim, history / name);
    }
    for (const char* name : {"000002-before.tar.zst", "000003-before.tar.zst",
                             "000003-after.tar.zst", "000003.json.partial"})
        fs::create_symlink(card.path(), history / name);
    ok({"title", card.path(), "2", "Verse"});
    const std::string titled = hash();
    ok({"history", card.path(), "--limit", "1G"});
    ok({"undo", card.path()});
    ok({"redo", card.path()});
    EXPECT_EQ(hash(), titled);
    EXPECT_EQ(CardImage::contentHashOf(victim), victimHash);
    EXPECT_NE(titled, untitled);

    // The newest step's snapshot replaced by a FIFO: refused at once, the card as it was.
    std::string newest;
    for (const auto& entry : fs::directory_iterator(history))
        if (entry.path().extension() == ".json" && entry.is_regular_file() && !entry.is_symlink() &&
            entry.path().filename().string().size() == 11)
            newest = std::max(newest, entry.path().stem().string());
    const fs::path snapshot = history / (newest + "-before.tar.zst");
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(snapshot))) << snapshot;
    fs::remove(snapshot);
    ASSERT_EQ(::mkfifo(snapshot.c_str(), 0600), 0);
    RunningTool undo({"undo", card.path()}, {"XDG_DATA_HOME=" + data.string()});
    const std::optional<int> status = undo.waitForExit(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, 1);
    EXPECT_NE(
        undo.errors().find("Step " + std::to_string(std::stoi(newest)) + " cannot be taken back"),
        std::string::npos)
        << undo.errors();
    EXPECT_EQ(hash(), titled);
}

} // namespace
