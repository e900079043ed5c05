// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PresetSettingsView.h"

#include "model/Preset.h"
#include "ui/SettingBindings.h"
#include "ui/SettingControls.h"

#include <QGridLayout>
#include <QGroupBox>

namespace {

// Where each group goes in the view's grid: the playback settings down the left with the speed
// under them, the others in a column beside them: two columns fit the panel's row on the
// smallest screen.
struct Place {
    int row;
    int column;
    int rowSpan;
};
constexpr Place PLACES[] = {{0, 0, 2}, {0, 1, 1}, {2, 0, 1}, {1, 1, 1}, {2, 1, 1}};

} // namespace

PresetSettingsView::PresetSettingsView(Preset* preset, QWidget* parent)
    : QWidget(parent), preset(preset), controls(new SettingControls(this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    std::size_t i = 0;
    for (BindingGroup& group : SettingBindings::presetGroups(*preset)) {
        QGroupBox* box = controls->makeGroup(std::move(group));
        const Place place = PLACES[std::min(i, std::size(PLACES) - 1)];
        grid->addWidget(box, place.row, place.column, place.rowSpan, 1, Qt::AlignTop);
        ++i;
    }
    grid->setColumnStretch(2, 1);
    controls->setEditable(preset->editable());
    connect(controls, &SettingControls::changed, this, &PresetSettingsView::changed);
    // After a failed write or an undo the model is back at what the card holds.
    connect(preset, &Preset::reloaded, this, &PresetSettingsView::showModel);
}

void PresetSettingsView::showModel() {
    controls->showModel();
}

QWidget* PresetSettingsView::control(const QString& label) const {
    return controls->control(label);
}
