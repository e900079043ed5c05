// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PedalSettingsWindow.h"

#include "model/LooperHW.h"
#include "model/Preset.h"
#include "ui/CardLayoutText.h"
#include "ui/EditorStyle.h"
#include "ui/OnResize.h"
#include "ui/PresetSettingsView.h"
#include "ui/SettingBindings.h"
#include "ui/SettingControls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QGroupBox* titledGroup(const QString& title) {
    auto* group = new QGroupBox(title.toUpper());
    group->setFont(EditorStyle::textFont());
    return group;
}

} // namespace

PedalSettingsWindow::PedalSettingsWindow(LooperHW& looper, QWidget* parent)
    : QDialog(parent), looper_(looper) {
    setWindowTitle(QStringLiteral("Pedal Settings"));
    setFont(EditorStyle::textFont());
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);

    // A damaged slot table lists no presets, the blank canvas among them.
    if (!looper.Presets.empty()) {
        auto* canvas = titledGroup(QStringLiteral("Blank Canvas"));
        canvas->setToolTip(QStringLiteral("The settings a new recording starts from (preset 0)"));
        auto* canvasLayout = new QVBoxLayout(canvas);
        blankCanvas = new PresetSettingsView(looper.Presets.front().get());
        canvasLayout->addWidget(blankCanvas);
        column->addWidget(canvas);
    }

    column->addWidget(pedalGroups());
    pedal->setEditable(!looper.readOnly);
    column->addStretch(1);

    // A small screen scrolls the page down rather than cutting it, and puts the pedal's other
    // groups under its MIDI settings rather than beside them, out of sight to the right.
    auto* scroll = new QScrollArea;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    const int sideBySide = groupsRow_->sizeHint().width() + EditorStyle::pixels(40);
    new OnResize(scroll->viewport(), [this, scroll, sideBySide] {
        groupsRow_->setDirection(scroll->viewport()->width() >= sideBySide
                                     ? QBoxLayout::LeftToRight
                                     : QBoxLayout::TopToBottom);
    });
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    closeButton = new QPushButton(QStringLiteral("Close"));
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    outer->addLayout(buttons);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // A change of either may put the other back to the card's (both live in the superblock).
    if (blankCanvas) {
        connect(pedal, &SettingControls::changed, blankCanvas, &PresetSettingsView::showModel);
        connect(blankCanvas, &PresetSettingsView::changed, pedal, &SettingControls::showModel);
    }

    // As large as the page wants, within the screen.
    const QSize wanted = page->sizeHint() + QSize(EditorStyle::pixels(40), EditorStyle::pixels(60));
    resize(EditorStyle::withinScreen(parent, wanted));
}

// The MIDI settings down the left; the switches, the display, the audio and the card beside
// them, one under the other: narrow enough for a small screen.
QWidget* PedalSettingsWindow::pedalGroups() {
    auto* holder = new QWidget;
    auto* row = groupsRow_ = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* others = new QVBoxLayout;
    pedal = new SettingControls(this);
    bool first = true;
    for (BindingGroup& group : SettingBindings::pedalGroups(looper_)) {
        QWidget* box = pedal->makeGroup(std::move(group));
        if (first)
            row->addWidget(box, 0, Qt::AlignTop);
        else
            others->addWidget(box);
        first = false;
    }
    others->addWidget(cardGroup());
    others->addStretch(1);
    row->addLayout(others);
    row->addStretch(1);
    return holder;
}

QWidget* PedalSettingsWindow::cardGroup() {
    auto* box = titledGroup(QStringLiteral("Card"));
    auto* layout = new QVBoxLayout(box);
    cardLayout = new QLabel(CardLayoutText::describe(looper_));
    cardLayout->setTextFormat(Qt::PlainText);
    cardLayout->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    cardLayout->setAccessibleName(QStringLiteral("Firmware and card layout"));
    layout->addWidget(cardLayout);
    return box;
}

void PedalSettingsWindow::showModel() {
    if (blankCanvas)
        blankCanvas->showModel();
    pedal->showModel();
}
