// SPDX-License-Identifier: GPL-3.0-or-later
// The preset panel: settings written at once and only on a change, the title, and the erase
// question with its effect on the card and on the audio buttons.
#include "audio/PresetAudio.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LSpinBox.h"
#include "ui/LoadButton.h"
#include "ui/MeasureMidi.h"
#include "ui/PresetBox.h"
#include "ui/PresetOverviews.h"
#include "ui/SaveButton.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the widgets of a preset's panel with keys, clicks and spin box steps, then compares what
// the box shows, what the Preset holds and what the slot header on the card says. A test that
// needs unusual stored values edits the header, puts it back and calls reload() before it builds a
// panel, so that model and widgets start from the edited card. The write log shared through the
// fixture shows which sectors were written, so setup that goes through a setter is followed by
// log->clear() where writes are counted.
class PresetPanelTest : public EditorTest {};

TEST_F(PresetPanelTest, TypingTwelveOverFourMeasuresPassesOneThenTwelve) {
    // Starts from 4, which is neither of the values expected below; the log is cleared afterwards
    // so that this setter's own write is not counted.
    preset(1).setMeasuresIn(4);
    log->clear();
    MeasureMidi midi(&preset(1));
    ASSERT_EQ(midi.measuresIn->value(), 4);
    std::vector<int> passed;
    // Listens to the preset, not to the spin box, so the list holds the values that reached the
    // model.
    QObject::connect(&preset(1), &Preset::measuresInChanged, [&](int v) { passed.push_back(v); });

    QLineEdit* edit = midi.measuresIn->findChild<QLineEdit*>();
    // With the 4 selected, the first key replaces it: "1" gives 1, then "2" gives 12. Without the
    // selection the digits would be added to the 4.
    edit->selectAll();
    QTest::keyClicks(edit, "12");

    EXPECT_EQ(passed, (std::vector<int>{1, 12}));
    EXPECT_EQ(log->countAt(slotFirstSector(card, 1)), 2) << "one slot header write per value";
    // 12 measures of 4 beats at 24 ticks a beat: 1152 ticks.
    EXPECT_EQ(cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt(), 12 * 4 * 24);
}

TEST_F(PresetPanelTest, BuildingPanelsWritesNothingAndAStoredBeatsValueStaysUntilChanged) {
    NamedItems header = cardSlotHeader(card, 2);
    // 15 is more than the beats box will show, so the shown and the stored value differ from the
    // start.
    header["MidiBeatsPerMeasure"] = 15;
    putSlotHeader(card, 2, header);
    reload();

    std::vector<std::unique_ptr<PresetBox>> panels;
    // Starts at 1 because preset 0 is the blank canvas; panels[i - 1] therefore belongs to preset
    // i.
    for (std::size_t i = 1; i < looper->Presets.size(); ++i)
        panels.push_back(std::make_unique<PresetBox>(context, looper->Presets[i].get()));
    EXPECT_TRUE(log->sectors.empty()) << "building a panel calls no setter";

    // Index 1 is the panel of preset 2, whose header was edited above.
    LSpinBox* beats = panels[1]->measureMidi->beatsIn;
    EXPECT_EQ(beats->value(), 12);
    EXPECT_EQ(preset(2).BeatsIn, 15);
    EXPECT_EQ(cardSlotHeader(card, 2)["MidiBeatsPerMeasure"].toInt(), 15);

    // The step counts from the shown 12, not from the stored 15, so the first real change stores
    // 11.
    beats->stepDown();
    EXPECT_EQ(cardSlotHeader(card, 2)["MidiBeatsPerMeasure"].toInt(), 11);
}

// A wide panel lays its row out on one line, the measures and erase button beside the
// overviews; a narrow one puts them under the row, and back again when it widens: the same
// controls, never wider than the panel.
TEST_F(PresetPanelTest, TheRowTakesASecondLineOnlyWhenTooNarrow) {
    PresetBox panel(context, &preset(1));
    // Both widgets are mapped to the panel's coordinates, as their own positions are relative to
    // their parents. QRect::right() is left + width - 1: overviews at 0 and 600 wide end at 599,
    // so measures starting at 600 pass.
    const auto sideBySide = [&] {
        const QRect overviews(panel.overviews->mapTo(&panel, QPoint(0, 0)),
                              panel.overviews->size());
        const QPoint measures = panel.measureMidi->mapTo(&panel, QPoint(0, 0));
        return measures.y() < overviews.bottom() && measures.x() >= overviews.right();
    };
    // The second 2400 checks the way back from two lines to one. The 1000 in the checks just
    // separates the wide width from the narrow one.
    for (const int width : {2400, 900, 2400}) {
        // Comes before the resize, because the height hint read there depends on the arrangement
        // chosen here.
        panel.fitWidth(width);
        panel.resize(width, panel.sizeHint().height());
        panel.show();
        // Lets pending layout events run; the positions read below could otherwise be those of the
        // previous width.
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.oneLine(), width > 1000) << width;
        EXPECT_EQ(sideBySide(), width > 1000) << width;
        // A larger minimum would keep a layout from shrinking the panel to this width.
        EXPECT_LE(panel.minimumSizeHint().width(), width) << width;
        const QRect erase(panel.eraseButton->mapTo(&panel, QPoint(0, 0)),
                          panel.eraseButton->size());
        EXPECT_TRUE(panel.rect().contains(erase)) << width;
    }
}

// A card that keeps failing while the user types: one popup, and the box shows what the card
// holds rather than the value that was not written.
TEST_F(PresetPanelTest, AFailedWriteShowsOnePopupAndTheBoxShowsTheCard) {
    MeasureMidi midi(&preset(1));
    const int before = midi.measuresIn->value();
    // Closes any burst an earlier failure opened, so that the first failure here gets its popup.
    ModelPopup::endBurst();
    log->failWrites = true;
    QLineEdit* edit = midi.measuresIn->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, "12");
    // A second control fails within the same burst; the single popup expected below covers both
    // boxes.
    midi.beatsIn->stepUp();
    log->failWrites = false;
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(preset(1).MeasuresIn, before);
    EXPECT_EQ(midi.measuresIn->value(), before);
    EXPECT_EQ(midi.beatsIn->value(), 4);
    EXPECT_EQ(cardSlotHeader(card, 1)["MidiBeatsPerMeasure"].toInt(), 4);
}

TEST_F(PresetPanelTest, ANoteValueChangeIsWrittenAsItsBeatCode) {
    MeasureMidi midi(&preset(1));
    // The box shows the note value, while the header's Flags hold a code for it: one step up from
    // 4 is stored as 2.
    EXPECT_EQ(midi.primaryBeat->value(), 4);
    midi.primaryBeat->stepUp();
    EXPECT_EQ(cardSlotHeader(card, 1)["Flags"].bits().get("MidiPrimaryBeat"), 2);
}

TEST_F(PresetPanelTest, LaysOutTheTitleInUpperCaseAndTheRowOfControls) {
    preset(1).setPresetTitle("Intro");
    PresetBox panel(context, &preset(1));
    // The upper case is for display; the erase question below shows the title as it was typed.
    EXPECT_EQ(panel.group->title(), "INTRO");
    EXPECT_EQ(panel.group->styleSheet(),
              "QGroupBox:title {color: #91CA64;}QGroupBox { border: 0px;}");
    EXPECT_EQ(panel.group->font().family(), "Source Code Pro");
    EXPECT_EQ(panel.group->font().pointSize(), 12);
    EXPECT_EQ(panel.measureMidi->maximumWidth(), 350);
    EXPECT_EQ(panel.eraseButton->text(), "Erase Audio 1");
    EXPECT_EQ(panel.eraseButton->maximumWidth(), 130);
    const auto groups = panel.measureMidi->findChildren<QGroupBox*>();
    // An ASSERT, since the lines below index both entries.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->title(), "MEASURES LOOP 1:");
    EXPECT_EQ(groups[1]->title(), "MIDI TIME SIGNATURE:");
    EXPECT_EQ(groups[1]->maximumWidth(), 270);
}

// One way to answer the erase question, by button or by key, and whether the audio must be gone
// afterwards.
struct EraseCase {
    const char* name;
    QMessageBox::StandardButton answer; // clicked, when no key is given
    // Qt::Key_unknown stands for no key, and then answer is clicked; with a real key, answer is
    // not used.
    Qt::Key key;
    bool erased;
};

// Test names show the case name only.
void PrintTo(const EraseCase& c, std::ostream* os) {
    *os << c.name;
}

class EraseTest : public EditorTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseTest, AsksWithTheTitleAsStoredAndRefreshesTheButtons) {
    // Makes the slot look recorded: the flag is set and both loops have a base position other than
    // 0. Note 30 differs from the 24 an erase leaves, so the reset can be seen.
    NamedItems header = cardSlotHeader(card, 1);
    header["Flags"].bits().set("AudioRec", 1);
    header["Loop"][0]["BasePosition"] = 1;
    header["Loop"][1]["BasePosition"] = 1;
    header["VarispeedSettingsValid"] = 1;
    header["VarispeedNote1"] = 30;
    header["MidiTicksPerLoop"] = 3 * 4 * 24; // three measures of 4/4
    putSlotHeader(card, 1, header);
    reload();
    preset(1).setPresetTitle("Intro");
    PresetBox panel(context, &preset(1));
    LPresetAudioWidget* audio = panel.audioWidget;
    ASSERT_TRUE(audio->fromLoop1Save->isEnabled());
    audio->fromLoop1Save->setEnabled(false); // stale: the refresh must correct it
    // Drops what the setup wrote, such as the title, so that the No cases can demand an empty log.
    log->clear();

    QString title, text, family;
    // Has to exist before the click: the question is modal, so mouseClick does not return until
    // this handler has answered it.
    ModalHandler answer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Leaves just the lambda on failure, not the whole test.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        family = box->font().family();
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // No is both the default and the escape button, which is why the Return and Escape cases
        // expect the audio to stay.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::No));
        if (GetParam().key != Qt::Key_unknown)
            QTest::keyClick(box, GetParam().key);
        else
            box->button(GetParam().answer)->click();
    });
    QTest::mouseClick(panel.eraseButton, Qt::LeftButton);
    EXPECT_TRUE(answer.handled());
    // "Intro" as stored, not the panel's "INTRO".
    EXPECT_EQ(title, "Erase Intro");
    EXPECT_EQ(text, "THIS CANNOT BE UNDONE!\nERASE Intro?");
    EXPECT_EQ(family, "Source Code Pro");

    // A snapshot taken before recordLoop below; the ticks that call stores are read from the card
    // anew.
    const NamedItems after = cardSlotHeader(card, 1);
    if (GetParam().erased) {
        EXPECT_EQ(after["Flags"].bits().get("AudioRec"), 0);
        EXPECT_EQ(after["VarispeedNote1"].toInt(), 24);
        EXPECT_EQ(after["VarispeedNote2"].toInt(), 24);
        EXPECT_EQ(after["VarispeedSettingsValid"].toInt(), 0);
        // The card holds no ticks, but the measures stay: the next load's header write
        // stores them again rather than 0 ticks.
        EXPECT_EQ(after["MidiTicksPerLoop"].toInt(), 0);
        EXPECT_EQ(panel.measureMidi->measuresIn->value(), 3);
        PresetAudio(preset(1)).recordLoop(0, 256, 1000);
        EXPECT_EQ(cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt(), 3 * 4 * 24);
    } else {
        EXPECT_TRUE(log->sectors.empty()) << "No changes nothing on the card";
        EXPECT_EQ(after["Flags"].bits().get("AudioRec"), 1);
    }
    const bool recorded = !GetParam().erased;
    // Loop 1 can be loaded whether or not the preset has audio; the other three buttons need a
    // recorded preset. As fromLoop1Save was disabled by hand, the No cases also prove that the
    // refresh runs when nothing was erased.
    EXPECT_TRUE(audio->toLoop1Load->isEnabled());
    EXPECT_EQ(audio->toLoop2Load->isEnabled(), recorded);
    EXPECT_EQ(audio->fromLoop1Save->isEnabled(), recorded);
    EXPECT_EQ(audio->fromLoop2Save->isEnabled(), recorded);
}

// Yes is the one answer that erases. The lambda turns each case's name into the test's suffix, so
// names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Answers, EraseTest,
    ::testing::Values(EraseCase{"Yes", QMessageBox::Yes, Qt::Key_unknown, true},
                      EraseCase{"No", QMessageBox::No, Qt::Key_unknown, false},
                      EraseCase{"Return", QMessageBox::NoButton, Qt::Key_Return, false},
                      EraseCase{"Escape", QMessageBox::NoButton, Qt::Key_Escape, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
