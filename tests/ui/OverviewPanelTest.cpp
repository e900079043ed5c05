// SPDX-License-Identifier: GPL-3.0-or-later
// The overviews and numbers beside a preset's loop buttons: drawn from the card between events,
// from the words of an import at once, and following every change of the preset.
#include "audio/LoopOverview.h"
#include "audio/SampleConverters.h"
#include "model/Preset.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/tools/RunTool.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LSpinBox.h"
#include "ui/LoadButton.h"
#include "ui/LoopOverviewWidget.h"
#include "ui/MeasureMidi.h"
#include "ui/OverviewScheduler.h"
#include "ui/PresetBox.h"
#include "ui/PresetOverviews.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <cmath>
#include <sndfile.h>

namespace {

class OverviewPanelTest : public EditorTest {
  protected:
    // Loop 1 of preset 1 holds `seconds` of a tone at half scale, written beside the editor.
    void recordTone(double seconds) {
        const auto frames = static_cast<std::int64_t>(seconds * 44100) / 128 * 128;
        std::vector<std::int32_t> words;
        for (std::int64_t f = 0; f < frames; ++f)
            for (int ch = 0; ch < 2; ++ch)
                words.push_back(static_cast<std::int32_t>(4194304 * std::sin(f * 0.05)));
        NamedItems header = cardSlotHeader(card, 1);
        header["Flags"].bits().set("AudioRec", 1);
        header["Loop"][0]["Length"] = words.size();
        header["Loop"][0]["BasePosition"] = 1;
        header["Loop"][0]["Data"]["Base"]["AbsMaxVal"] = 4194304;
        putSlotHeader(card, 1, header);
        reload();
        const auto base = looper->looperData->getBaseAddress(1, 1);
        ASSERT_TRUE(base);
        card.writeSectors(base->firstSector, toBigEndianWords(words));
    }
    // Runs events until the overview is known, for at most a second.
    bool waitForOverview(LoopOverviewWidget* widget) {
        QElapsedTimer clock;
        clock.start();
        while (!widget->overview() && clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return widget->overview() != nullptr;
    }
    QString figures(PresetBox& panel, int loop) { return panel.overviews->figures(loop); }
    // The room a layer of `frames` frames leaves beside `seconds` of audio.
    static QString room(std::int64_t frames, double seconds = 0) {
        const std::int64_t left =
            (frames - static_cast<std::int64_t>(seconds * 44100) / 128 * 128) / 44100;
        return QStringLiteral("room for %1:%2").arg(left / 60).arg(left % 60, 2, 10, QChar('0'));
    }
};

TEST_F(OverviewPanelTest, ARecordedLoopIsDrawnBetweenEventsAndItsNumbersFollowTheSettings) {
    recordTone(8.0);
    preset(1).setMeasuresIn(4);
    PresetBox panel(context, &preset(1));
    panel.show();
    LoopOverviewWidget* overview = panel.overviews->overview(1);
    EXPECT_FALSE(overview->overview()) << "nothing is read while the panel is built";
    ASSERT_TRUE(waitForOverview(overview));
    EXPECT_EQ(overview->overview()->bins.size(), OVERVIEW_BINS);
    EXPECT_NEAR(overviewColumns(*overview->overview(), 10)[3].high[0], 0.5, 0.01);
    EXPECT_FALSE(panel.overviews->overview(2)->overview());

    // 8 s long (less than a block), 4 bars of 4/4: 120 bpm.
    const std::int64_t layer = preset(1).loop1SamplesLength;
    const QString left = room(layer, 8.0);
    EXPECT_EQ(figures(panel, 1), QStringLiteral("0:08.0 \u00b7 120.0 bpm\n") + left);
    panel.measureMidi->measuresIn->setValue(2);
    EXPECT_EQ(figures(panel, 1), QStringLiteral("0:08.0 \u00b7 60.0 bpm\n") + left);
    panel.measureMidi->beatsIn->setValue(6);
    panel.measureMidi->primaryBeat->setValue(8);
    EXPECT_EQ(figures(panel, 1), QStringLiteral("0:08.0 \u00b7 90.0 bpm (8ths)\n") + left);
    panel.measureMidi->measuresIn->setValue(0);
    EXPECT_EQ(figures(panel, 1), QStringLiteral("0:08.0\n") + left);
    EXPECT_EQ(figures(panel, 2), room(layer * factorForMultiplierIndex(preset(1).multiplier)));

    // Erased: no overview, the whole layer free.
    ModalHandler yes([](QWidget* modal) {
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(panel.eraseButton, Qt::LeftButton);
    ASSERT_TRUE(yes.handled());
    EXPECT_FALSE(overview->overview());
    EXPECT_EQ(figures(panel, 1), room(layer));
}

TEST_F(OverviewPanelTest, AnImportShowsItsOverviewAtOnceAndAnUnchangedLoopIsNotReadAgain) {
    PresetBox panel(context, &preset(1));
    panel.show();
    ModalHandler volume = answerVolume(100);
    panel.audioWidget->toLoop1Load->loadLoop(
        QString::fromStdString(wavFile("song.wav", 44100 * 3)));
    ASSERT_TRUE(popups.empty()) << popups.front().second.toStdString();
    // Made from the words as they were written: shown without a slice of reading.
    const auto fromImport = panel.overviews->overview(1)->overview();
    ASSERT_TRUE(fromImport);
    EXPECT_EQ(fromImport->bins.size(), OVERVIEW_BINS);
    EXPECT_EQ(figures(panel, 1).left(6), QStringLiteral("0:03.0"));

    // A second panel of the same loop finds it in the cache; so does a new scheduler in the
    // cache folder.
    PresetBox again(context, &preset(1));
    EXPECT_EQ(again.overviews->overview(1)->overview(), fromImport);
    OverviewScheduler fresh{OverviewCache(OverviewScheduler::cacheFolder())};
    const std::optional<std::string> key =
        fresh.keyOf(*looper->looperData, 1, 0, *preset(1).slotData);
    ASSERT_TRUE(key);
    ASSERT_TRUE(fresh.cache().find(*key));
    EXPECT_EQ(*fresh.cache().find(*key), *fromImport);
}

// Another program loads into the loop a file of the same length and peak, the first one
// reversed: the header is the same as before, the words are not, and the editor draws them, at
// its next start as on a reload.
TEST_F(OverviewPanelTest, AnotherProgramsLoadOfTheSameLengthAndPeakIsDrawnAnew) {
    // Loud, then quiet: reversed, quiet then loud, with the same peak and length.
    const std::int64_t frames = 2 * 44100 / 128 * 128;
    std::vector<std::int32_t> loudFirst;
    for (std::int64_t f = 0; f < frames; ++f) {
        const std::int32_t level = f < frames / 2 ? 8000000 : 400000;
        for (int ch = 0; ch < 2; ++ch)
            loudFirst.push_back(f % 2 ? level : -level);
    }
    std::vector<std::int32_t> quietFirst;
    for (std::int64_t f = frames - 1; f >= 0; --f)
        for (int ch = 0; ch < 2; ++ch)
            quietFirst.push_back(loudFirst[static_cast<std::size_t>(2 * f + ch)]);
    writeTestWav(tmp / "loud.wav", loudFirst, 2, 44100, SF_FORMAT_PCM_24);
    writeTestWav(tmp / "reversed.wav", quietFirst, 2, 44100, SF_FORMAT_PCM_24);
    const std::string reversedHash = CardImage::contentHashOf((tmp / "reversed.wav").string());
    const auto firstColumn = [](const LoopOverview& overview) {
        return overviewColumns(overview, 4)[0].high[0];
    };

    {
        PresetBox panel(context, &preset(1));
        panel.show();
        ModalHandler volume = answerVolume(100);
        panel.audioWidget->toLoop1Load->loadLoop(
            QString::fromStdString((tmp / "loud.wav").string()));
        ASSERT_TRUE(popups.empty()) << popups.front().second.toStdString();
        ASSERT_TRUE(panel.overviews->overview(1)->overview());
        EXPECT_GT(firstColumn(*panel.overviews->overview(1)->overview()), 0.9);
    }
    const NamedItems before = cardSlotHeader(card, 1);

    // The tool marks the loops it writes where this editor's overviews look.
    const ProcessResult imported = runCardTool(
        {"import", card.path(), "1", "1", (tmp / "reversed.wav").string(), "--no-history"},
        {"XDG_CACHE_HOME=" + qEnvironmentVariable("XDG_CACHE_HOME").toStdString()});
    ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
    const NamedItems after = cardSlotHeader(card, 1);
    for (const char* field : {"Length", "BasePosition"})
        ASSERT_EQ(after["Loop"][0][field].toInt(), before["Loop"][0][field].toInt()) << field;
    ASSERT_EQ(after["Loop"][0]["Data"]["Base"]["AbsMaxVal"].toInt(),
              before["Loop"][0]["Data"]["Base"]["AbsMaxVal"].toInt());

    // A reload in this editor, and a new start of it with the cache folder kept.
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart" : "reload");
        if (restart)
            OverviewScheduler::instance().cache().forgetMemory();
        reload();
        PresetBox panel(context, &preset(1));
        panel.show();
        LoopOverviewWidget* overview = panel.overviews->overview(1);
        ASSERT_TRUE(waitForOverview(overview));
        EXPECT_LT(firstColumn(*overview->overview()), 0.1) << "the old shape was drawn";
    }
    EXPECT_EQ(CardImage::contentHashOf((tmp / "reversed.wav").string()), reversedHash);
    const ProcessResult checked = runCardTool({"check", card.path()});
    EXPECT_EQ(checked.exitStatus, 0) << checked.output << checked.errors;
}

} // namespace
