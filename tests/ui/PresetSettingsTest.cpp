// SPDX-License-Identifier: GPL-3.0-or-later
// A preset's settings under its row, the multiplier beside loop 2, the title edited in place and
// the Pedal Settings window: reached by keyboard, written as one step each, shown again from the
// card when a write fails, and refusing what the card's loops forbid with the reason shown.
#include "DiskIO/format/LooperDisk.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "model/SettingChange.h"
#include "model/SettingChoices.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/PedalSettingsWindow.h"
#include "ui/PresetBox.h"
#include "ui/PresetSettingsView.h"
#include "ui/PresetTitleEdit.h"
#include "ui/SettingControls.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

namespace {

class PresetSettingsTest : public EditorTest {
  protected:
    // The panel of preset n, shown and active, so that the focus and the keys work as on a
    // screen.
    std::unique_ptr<PresetBox> panel(int n) {
        auto box = std::make_unique<PresetBox>(context, &preset(n));
        box->show();
        QApplication::setActiveWindow(box.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(box.get()));
        return box;
    }
    std::int64_t stopModeOnCard(int n) const {
        return cardSlotHeader(card, n)["Flags"].bits().get("StopMode");
    }
    // Types the text a character at a time, as a keyboard would (QTest::keyClicks takes ASCII
    // only).
    static void type(QWidget* widget, const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    static QComboBox* combo(PresetBox& box, const char* label) {
        return qobject_cast<QComboBox*>(box.settingsView()->control(QString::fromUtf8(label)));
    }
};

TEST_F(PresetSettingsTest, TheSettingsOpenWithoutAWriteAndTabThenDownChangesTheStopMode) {
    // With the next panel after it, as in the window: Tab must not go on to that one first.
    auto box = panel(1);
    auto next = std::make_unique<PresetBox>(context, &preset(2), box.get());
    box->settingsButton->setFocus();
    QTest::keyClick(box->settingsButton, Qt::Key_Space);
    ASSERT_NE(box->settingsView(), nullptr);
    EXPECT_TRUE(box->settingsView()->isVisible());
    EXPECT_TRUE(log->sectors.empty()) << "opening the settings wrote to the card";

    QTest::keyClick(box->settingsButton, Qt::Key_Tab);
    QComboBox* stop = combo(*box, "Stop Mode");
    ASSERT_EQ(QApplication::focusWidget(), stop) << "Tab does not lead into the settings";
    EXPECT_EQ(stop->accessibleName(), "Stop Mode of preset 1");
    QTest::keyClick(stop, Qt::Key_Down);
    EXPECT_EQ(stop->currentText(), "Trail");
    EXPECT_EQ(stopModeOnCard(1), 1);
    EXPECT_EQ(log->countAt(slotFirstSector(card, 1)), 1) << "one header write for one change";

    QTest::keyClick(box->settingsButton, Qt::Key_Space);
    EXPECT_FALSE(box->settingsView()->isVisible());
}

// The card fails the write: one popup, and the control shows what the card holds.
TEST_F(PresetSettingsTest, AFailedWritePutsTheControlBackToTheCard) {
    auto box = panel(2);
    box->showSettings(true);
    QComboBox* rate = combo(*box, "Base Sample Rate");
    ModelPopup::endBurst();
    log->failWrites = true;
    rate->setFocus();
    QTest::keyClick(rate, Qt::Key_Down);
    log->failWrites = false;
    // The burst of failures ends here: the next test's first failure is shown again.
    ModelPopup::endBurst();
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(rate->currentText(), "48kHz");
    EXPECT_EQ(cardSlotHeader(card, 2)["Flags"].bits().get("BaseSampleRate"), 0);
}

struct MultiplierCase {
    const char* name;
    // Loops recorded, and loop 1's length in words.
    bool loop1;
    bool loop2;
    std::int64_t loop1Words;
    // Every other entry refused (the box disabled), or only these.
    bool fixed;
    std::vector<int> refused;
};

void PrintTo(const MultiplierCase& c, std::ostream* os) {
    *os << c.name;
}

class MultiplierRefusals : public PresetSettingsTest,
                           public ::testing::WithParamInterface<MultiplierCase> {};

// The row's multiplier and the settings view's say why an entry cannot be taken, in the model's
// words, instead of refusing it without a word.
TEST_P(MultiplierRefusals, AreShownWithTheModelsReason) {
    const MultiplierCase& c = GetParam();
    NamedItems header = cardSlotHeader(card, 1);
    header["Flags"].bits().set("AudioRec", 1);
    header["Loop"][0]["BasePosition"] = c.loop1 ? 1 : 0;
    // Negative: one sector more than loop 1's first layer holds at x6.
    header["Loop"][0]["Length"] =
        c.loop1Words >= 0 ? c.loop1Words
                          : static_cast<std::int64_t>(layersOfSlotHeader(header, 6).at(0).sizeInMB *
                                                      SECTORS_PER_MB * WORDS_PER_SECTOR) +
                                WORDS_PER_SECTOR;
    header["Loop"][1]["BasePosition"] = c.loop2 ? 1 : 0;
    header["Loop"][1]["Length"] = c.loop2 ? 1000 : 0;
    putSlotHeader(card, 1, header);
    reload();
    auto box = panel(1);
    box->showSettings(true);
    auto* row = qobject_cast<QComboBox*>(box->multiplierBox);
    QComboBox* view = combo(*box, "Multiplier");
    ASSERT_TRUE(row && view);
    EXPECT_EQ(row->isEnabled(), !c.fixed);
    for (QComboBox* box : {row, view}) {
        const auto* items = qobject_cast<QStandardItemModel*>(box->model());
        for (int i = 0; i < 5; ++i) {
            const std::string why = multiplierRefusal(preset(1), i);
            const bool refused =
                std::find(c.refused.begin(), c.refused.end(), i) != c.refused.end();
            EXPECT_EQ(!why.empty(), refused) << "entry " << i;
            EXPECT_EQ(items->item(i)->isEnabled(), !refused) << "entry " << i;
            EXPECT_EQ(items->item(i)->toolTip().toStdString(), why) << "entry " << i;
        }
        if (!c.refused.empty()) {
            EXPECT_EQ(box->toolTip().toStdString(), multiplierRefusal(preset(1), c.refused[0]));
        }
    }
    const auto* reason = box->settingsView()->findChild<QLabel*>(QStringLiteral("reason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->isVisibleTo(box.get()), !c.refused.empty());
    EXPECT_TRUE(log->sectors.empty());
}

// A 2 GiB card's slot of 8 presets; loop 1 at x1 takes the slot's first layer.
INSTANTIATE_TEST_SUITE_P(
    Loops, MultiplierRefusals,
    ::testing::Values(MultiplierCase{"LoopTwoRecorded", true, true, 1000, true, {1, 2, 3, 4}},
                      MultiplierCase{"ShortLoopOne", true, false, 1000, false, {}},
                      MultiplierCase{"LoopOneTooLongForX6", true, false, -1, false, {4}},
                      MultiplierCase{"NothingRecorded", false, false, 0, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// F2 opens the title over the group's; it takes at most 16 bytes, Return stores it as one step,
// Escape keeps the old one.
TEST_F(PresetSettingsTest, F2EditsTheTitleInPlace) {
    auto box = panel(1);
    const std::string before = preset(1).presetTitle;
    box->settingsButton->setFocus();
    QTest::keyClick(box->settingsButton, Qt::Key_F2);
    ASSERT_TRUE(box->titleEdit->editing());
    QLineEdit* edit = box->titleEdit->editor();
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->text().toStdString(), before);
    EXPECT_FALSE(edit->accessibleName().isEmpty());

    QTest::keyClicks(edit, "X");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(box->titleEdit->editing());
    EXPECT_EQ(preset(1).presetTitle, before);
    EXPECT_TRUE(log->sectors.empty()) << "Escape wrote the title";

    // A double-click on the title opens it too.
    QTest::mouseDClick(box->group, Qt::LeftButton, Qt::NoModifier,
                       box->titleEdit->titleArea().center());
    ASSERT_TRUE(box->titleEdit->editing());
    edit->selectAll();
    // "é" is two bytes: after fifteen bytes the second one would make seventeen and is refused,
    // a one-byte letter still fits.
    type(edit, QString::fromUtf8("Verse Groove ééxy"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("Verse Groove éx"));
    edit->insert(QStringLiteral("\n"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("Verse Groove éx"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(box->titleEdit->editing());
    EXPECT_EQ(preset(1).presetTitle, "Verse Groove éx");
    EXPECT_EQ(box->group->title(), QString::fromUtf8("VERSE GROOVE ÉX"));
    EXPECT_EQ(cardSlotHeader(card, 1)["SlotName"].bytes(), "Verse Groove éx");
    EXPECT_EQ(log->countAt(slotFirstSector(card, 1)), 1);
}

// Values a card may hold that the pedal's words have no entry for are shown as they are and
// stay on the card until the user picks another.
TEST_F(PresetSettingsTest, StoredValuesWithoutAWordAreShownAndKeptUntilChanged) {
    NamedItems header = cardSlotHeader(card, 1);
    header["Flags"].bits().set("StopMode", 3);
    header["Flags"].bits().set("AgingActive", 1);
    header["AgingUIValue"] = 12;
    header["Flags"].bits().set("RateInterval", 0);
    putSlotHeader(card, 1, header);
    reload();
    auto box = panel(1);
    box->showSettings(true);
    QComboBox* stop = combo(*box, "Stop Mode");
    QComboBox* aging = combo(*box, "Aging");
    QComboBox* interval = combo(*box, "Rate Interval");
    ASSERT_TRUE(stop && aging && interval);
    EXPECT_EQ(stop->currentText(), "3");
    EXPECT_EQ(aging->currentText(), "12");
    EXPECT_EQ(interval->currentText(),
              QString::fromStdString(SettingChoices::byOption("interval")->show(-1)));
    EXPECT_TRUE(log->sectors.empty());

    aging->setFocus();
    QTest::keyClick(aging, Qt::Key_Home);
    EXPECT_EQ(aging->currentText(), "off");
    EXPECT_EQ(cardSlotHeader(card, 1)["Flags"].bits().get("AgingActive"), 0);
    EXPECT_EQ(aging->count(), 12) << "the stored 12 is gone with the change";
    EXPECT_EQ(cardSlotHeader(card, 1)["Flags"].bits().get("StopMode"), 3);
}

// The card fails the title's write: the panel shows the title the card holds.
TEST_F(PresetSettingsTest, AFailedTitleWriteShowsTheCardsTitle) {
    auto box = panel(1);
    const std::string before = preset(1).presetTitle;
    box->titleEdit->begin();
    box->titleEdit->editor()->setText(QStringLiteral("Lost"));
    ModelPopup::endBurst();
    log->failWrites = true;
    QTest::keyClick(box->titleEdit->editor(), Qt::Key_Return);
    log->failWrites = false;
    ModelPopup::endBurst();
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(preset(1).presetTitle, before);
    EXPECT_EQ(box->group->title().toStdString(),
              QString::fromStdString(before).toUpper().toStdString());
}

TEST_F(PresetSettingsTest, PedalSettingsShowChannelSixteenForAStoredZeroAndTheCardsLayout) {
    NamedItems superBlock = cardSuperBlock(card);
    superBlock["MIDIChannel"] = 0;
    putSuperBlock(card, superBlock);
    reload();
    PedalSettingsWindow window(*looper);
    auto* channel =
        qobject_cast<QDoubleSpinBox*>(window.pedal->control(QStringLiteral("MIDI Channel")));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->value(), 16);
    channel->setValue(9);
    EXPECT_EQ(cardSuperBlock(card)["MIDIChannel"].toInt(), 9);
    channel->setValue(16);
    EXPECT_EQ(cardSuperBlock(card)["MIDIChannel"].toInt(), 0);
    // The card fails the next write: one popup, and the box shows the card's channel.
    ModelPopup::endBurst();
    log->failWrites = true;
    channel->setValue(3);
    log->failWrites = false;
    ModelPopup::endBurst();
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(channel->value(), 16);
    EXPECT_EQ(cardSuperBlock(card)["MIDIChannel"].toInt(), 0);
    EXPECT_TRUE(window.cardLayout->text().contains("Presets: 2, and the blank canvas"))
        << window.cardLayout->text().toStdString();
    EXPECT_EQ(window.blankCanvas->preset, &preset(0));
}

} // namespace

// A card that may not be changed (read-only here; a damaged header likewise) shows its settings
// and takes no change: the row's multiplier, the settings, the title and the pedal's settings.
TEST_F(PresetSettingsTest, ACardThatMayNotBeChangedShowsItsSettingsAndTakesNoChange) {
    looper->readOnly = true;
    auto box = panel(1);
    box->showSettings(true);
    box->showModel();
    EXPECT_FALSE(box->multiplierBox->isEnabled());
    ASSERT_NE(combo(*box, "Stop Mode"), nullptr);
    EXPECT_FALSE(combo(*box, "Stop Mode")->isEnabled());
    EXPECT_EQ(combo(*box, "Stop Mode")->currentText(), "Full");
    QTest::keyClick(box.get(), Qt::Key_F2);
    EXPECT_FALSE(box->titleEdit->editing());
    PedalSettingsWindow window(*looper);
    for (QWidget* control : window.pedal->controls())
        EXPECT_FALSE(control->isEnabled()) << control->accessibleName().toStdString();
    EXPECT_TRUE(log->sectors.empty()) << "a card that may not be changed was written";
}
