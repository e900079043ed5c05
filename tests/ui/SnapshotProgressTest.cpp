// SPDX-License-Identifier: GPL-3.0-or-later
// A large snapshot shows its progress: a load's inside the load's own progress dialog,
// labelled "Saving Undo Snapshot", before the load writes its audio.
#include "app/shell/EditorHistory.h"
#include "audio/AudioImport.h"
#include "audio/PresetAudio.h"
#include "model/Preset.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/ui/UiTestSupport.h"

#include <algorithm>

namespace {

class SnapshotProgressTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        data.emplace("XDG_DATA_HOME", (tmp / "data").string());
        editorHistory.setEditor(&looper->edits());
    }
    void TearDown() override {
        editorHistory.setEditor(nullptr);
        data.reset();
        EditorTest::TearDown();
    }
    std::optional<ScopedEnvironment> data;
};

// The load as the connection makes it: its reporter shows the snapshot, then the audio.
TEST_F(SnapshotProgressTest, ALoadsSnapshotShowsInTheLoadsOwnDialog) {
    ImportEnvironment environment;
    environment.soxPath = "sox";
    environment.tmpdir = tmp.string();
    RecordingReporter reporter;
    PresetAudio audio(preset(1));
    {
        const EditorHistory::SnapshotsInLoad shown(reporter);
        CardEdit edit = preset(1).loadEdit(1, "Load song.wav into loop 1");
        ASSERT_EQ(loadAudioToSlot(audio, 1, wavFile("song.wav", 40000), false, 1.0, environment,
                                  reporter),
                  TransferOutcome::Done);
    }
    // The snapshot's label comes before the load's own last label: it is shown, then left.
    const auto label = std::find(reporter.labels.begin(), reporter.labels.end(),
                                 std::string("Saving Undo Snapshot"));
    ASSERT_NE(label, reporter.labels.end());
    EXPECT_NE(label + 1, reporter.labels.end()) << "the load did not go on to its own label";
    EXPECT_EQ(editorHistory.steps().size(), 1u);
    EXPECT_TRUE(popups.empty()) << popups.front().second.toStdString();
}

} // namespace
