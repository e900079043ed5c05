// SPDX-License-Identifier: GPL-3.0-or-later
// The settings tables as a window or a command line will use them: every setting set by value
// through its row reads back the same, and so does a looper loaded afresh from the card.
#include "model/SettingsTable.h"

#include "model/Preset.h"
#include "tests/model/ModelTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

constexpr std::uint64_t CARD_BYTES = 2ull << 30;
constexpr int SLOT = 2;

// A value in the setting's range other than the current one: its top (below 1000, so that tick
// counts fit their field), else its bottom.
std::int64_t otherValue(const SettingRange& range, std::int64_t current) {
    const std::int64_t top = std::min<std::int64_t>(range.max, 1000);
    return current == top ? range.min : top;
}

class SettingsTableTest : public ::testing::Test {
  protected:
    SettingsTableTest() : card(CARD_BYTES, 4) { nameAllSlots(card); }
    std::unique_ptr<LooperHW> load() { return loadLooper(card, log); }

    CardImage card;
    std::shared_ptr<WriteLog> log = std::make_shared<WriteLog>();
};

TEST(SettingsTable, NamesAreUniqueAndRangesFitTheVocabularies) {
    std::set<std::string> names;
    for (const LooperSetting* s : LooperSettings::all()) {
        EXPECT_TRUE(names.insert(s->name).second) << s->name;
        EXPECT_LE(s->range.min, s->range.max) << s->name;
        if (!s->vocabulary.empty()) {
            EXPECT_LT(s->range.max, static_cast<std::int64_t>(s->vocabulary.size())) << s->name;
        }
    }
    names.clear();
    for (const PresetSetting* s : PresetSettings::all()) {
        EXPECT_TRUE(names.insert(s->name).second) << s->name;
        EXPECT_LE(s->range.min, s->range.max) << s->name;
        if (!s->vocabulary.empty()) {
            EXPECT_EQ(s->range.max + 1, static_cast<std::int64_t>(s->vocabulary.size())) << s->name;
        }
        if (s->mirror) {
            EXPECT_NE(s->mirror->group, SettingGroup::ReadOnly) << s->name;
        }
    }
}

// Set by value, read back, and read again from the card by a new model: the row's field,
// attribute and stored form agree for every preset setting with a setter.
TEST_F(SettingsTableTest, EachPresetSettingComesBackFromTheCard) {
    for (int presetNum : {SLOT, 0}) {
        for (const PresetSetting* s : PresetSettings::all()) {
            // Preset 0 is filled from the superblock: only its mirrored settings come back.
            if (!s->set || (presetNum == 0 && !s->mirror))
                continue;
            SCOPED_TRACE(std::string(s->name) + " of preset " + std::to_string(presetNum));
            std::int64_t value = 0;
            {
                auto looper = load();
                Preset& preset = *looper->Presets[presetNum];
                value = otherValue(s->range, preset.settingValue(*s));
                preset.changeSetting(*s, value);
                EXPECT_EQ(preset.settingValue(*s), value);
            }
            auto again = load();
            EXPECT_EQ(again->Presets[presetNum]->settingValue(*s), value);
        }
    }
}

TEST_F(SettingsTableTest, EachGlobalSettingComesBackFromTheCard) {
    for (const LooperSetting* s : LooperSettings::all()) {
        SCOPED_TRACE(s->name);
        auto looper = load();
        if (s->group == SettingGroup::ReadOnly) {
            EXPECT_THROW(looper->changeSetting(*s, 1), std::logic_error);
            continue;
        }
        const std::int64_t value = otherValue(s->range, looper->settingValue(*s));
        looper->changeSetting(*s, value);
        EXPECT_EQ(looper->settingValue(*s), value);
        looper.reset();
        EXPECT_EQ(load()->settingValue(*s), value);
    }
}

// The flags the pedal keeps and the editor does not set are read from the header and written
// back as they were.
TEST_F(SettingsTableTest, ReadOnlyFlagsAreReadAndKept) {
    NamedItems header = cardSlotHeader(card, SLOT);
    SlotHeaderFields::ReverseMap.set(header, 2);
    SlotHeaderFields::FullVarispeedDefaultNote.set(header, 19);
    putSlotHeader(card, SLOT, header);
    auto looper = load();
    Preset& preset = *looper->Presets[SLOT];
    EXPECT_EQ(preset.settingValue(PresetSettings::ReverseMap), 2);
    EXPECT_EQ(preset.settingValue(PresetSettings::FullVarispeedDefaultNote), 19);
    EXPECT_THROW(preset.changeSetting(PresetSettings::ReverseMap, 1), std::logic_error);
    preset.updateSlotData();
    preset.commit();
    EXPECT_EQ(SlotHeaderFields::ReverseMap.get(cardSlotHeader(card, SLOT)), 2);
    EXPECT_EQ(SlotHeaderFields::FullVarispeedDefaultNote.get(cardSlotHeader(card, SLOT)), 19);
}

} // namespace
