// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PresetBox.h"

#include "DiskIO/system/Platform.h"
#include "app/shell/EditorContext.h"
#include "app/shell/HistoryMessages.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "history/CardEdit.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "ui/DamageMark.h"
#include "ui/EditorStyle.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/MeasureMidi.h"
#include "ui/OverviewScheduler.h"
#include "ui/PresetOverviews.h"
#include "ui/PresetSettingsView.h"
#include "ui/PresetSteps.h"
#include "ui/PresetTitleEdit.h"
#include "ui/SettingBindings.h"
#include "ui/SettingControls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

PresetBox::PresetBox(EditorContext& context, Preset* preset, QWidget* parent)
    : QWidget(parent), context(context), preset(preset) {
    auto* layout = new QGridLayout(this);
    // The panels stand one under the other: the title's line above is space enough.
    layout->setContentsMargins(layout->contentsMargins().left(), 0,
                               layout->contentsMargins().right(), 0);
    group = new QGroupBox(QString::fromStdString(preset->presetTitle).toUpper());
    group->setStyleSheet(EditorStyle::GREEN_TITLE + QStringLiteral("QGroupBox { border: 0px;}"));
    group->setFont(QFont(EditorStyle::TEXT_FAMILY, Platform::isMacOS() ? 18 : 12));
    layout->addWidget(group);

    titleEdit = new PresetTitleEdit(preset, group);
    // F2 anywhere in the panel edits the title, as in a file manager.
    auto* rename = new QShortcut(QKeySequence(Qt::Key_F2), this, nullptr, nullptr,
                                 Qt::WidgetWithChildrenShortcut);
    connect(rename, &QShortcut::activated, titleEdit, &PresetTitleEdit::begin);
    connect(titleEdit, &PresetTitleEdit::titleChanged, this, &PresetBox::showModel);
    // After a failed write or an undo the model is back at what the card holds.
    connect(preset, &Preset::reloaded, this, [this] {
        titleEdit->showModel();
        placeSettingsButton();
        rowControls_->showModel();
    });

    // On the title's line, just after the title: in view however narrow the window, and no
    // taller or wider a row. Made first, so that Tab reaches it before the row.
    settingsButton = new QToolButton(group);
    settingsButton->setText(QStringLiteral("Settings"));
    settingsButton->setFont(EditorStyle::textFont());
    settingsButton->setCheckable(true);
    settingsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    settingsButton->setArrowType(Qt::RightArrow);
    settingsButton->setAutoRaise(true);
    settingsButton->setFocusPolicy(Qt::StrongFocus);
    // Green like the title; the focus shows as a frame, a hovered one underlined.
    settingsButton->setStyleSheet(
        QStringLiteral("QToolButton { color: #91CA64; background: transparent; border: 1px solid "
                       "transparent; } QToolButton:focus { border-color: #91CA64; } "
                       "QToolButton:hover { text-decoration: underline; }"));
    settingsButton->setAccessibleName(
        QStringLiteral("Settings of preset %1").arg(preset->presetNum));
    settingsButton->setToolTip(QStringLiteral("Show or hide the preset's other settings"));
    connect(settingsButton, &QToolButton::toggled, this, &PresetBox::showSettings);
    group->installEventFilter(this);

    auto* column = new QVBoxLayout(group);
    column->setSpacing(0);
    auto* row = row_ = new QHBoxLayout;
    column->addLayout(row);
    audioWidget = new LPresetAudioWidget(context, preset);
    audioWidget->setButtonsEnabled();
    row->addWidget(audioWidget);
    rowControls_ = new SettingControls(this);
    multiplierBox = rowControls_->make(SettingBindings::multiplier(*preset));
    audioWidget->placeBesideLoop2(multiplierBox);
    overviews = new PresetOverviews(preset);
    // The overviews follow what a load writes, without reading it back.
    context.connection.loopWriteWatcher = &OverviewScheduler::instance();
    row->addWidget(overviews, 1);
    // Under the row until fitWidth finds room for them beside the overviews.
    secondLine_ = new QHBoxLayout;
    column->addLayout(secondLine_);
    measureMidi = new MeasureMidi(preset);
    EditorStyle::capWidth(measureMidi, 350);
    eraseButton = new QPushButton(QStringLiteral("Erase Audio %1").arg(preset->presetNum));
    eraseButton->setFont(EditorStyle::textFont());
    EditorStyle::capWidth(eraseButton, 130);
    secondLine_->addWidget(measureMidi);
    secondLine_->addWidget(eraseButton);
    secondLine_->addStretch(1);
    // Erase first, then refresh the audio buttons, also after a cancelled erase.
    connect(eraseButton, &QPushButton::clicked, this, &PresetBox::erasePresetAudio);
    connect(eraseButton, &QPushButton::clicked, audioWidget,
            &LPresetAudioWidget::updateAudioWidget);
    // A load changes what the card holds too.
    for (LoadButton* load : {audioWidget->toLoop1Load, audioWidget->toLoop2Load})
        connect(load, &LoadButton::accessed, this, &PresetBox::showModel);
    if (!preset->editable())
        disableEditing();
}

void PresetBox::fitWidth(int width) {
    // The loop controls with room for two more small playback buttons, a waveform of some
    // length beside its figures, then the measures and the erase button.
    const int needed = audioWidget->sizeHint().width() + EditorStyle::pixels(70) +
                       overviews->minimumSizeHint().width() + EditorStyle::pixels(200) +
                       measureMidi->sizeHint().width() + eraseButton->sizeHint().width() +
                       EditorStyle::pixels(60);
    const bool oneLine = width >= needed;
    if (oneLine == oneLine_)
        return;
    oneLine_ = oneLine;
    QBoxLayout* from = oneLine ? secondLine_ : row_;
    QBoxLayout* to = oneLine ? row_ : secondLine_;
    // At the row's end, or first under it from the left, as the row's own controls start.
    int at = oneLine ? to->count() : 0;
    for (QWidget* widget :
         {static_cast<QWidget*>(measureMidi), static_cast<QWidget*>(eraseButton)}) {
        from->removeWidget(widget);
        to->insertWidget(at++, widget);
    }
}

void PresetBox::disableEditing() {
    measureMidi->setEnabled(false);
    eraseButton->setEnabled(false);
    rowControls_->setEditable(false);
    if (!preset->damage)
        return;
    // Its header gave no loops to show: the mark takes the overviews' place, in the row.
    audioWidget->setEnabled(false);
    overviews->hide();
    damageMark = new DamageMark(*preset);
    row_->insertWidget(row_->indexOf(overviews), damageMark, 1);
}

void PresetBox::showSettings(bool open) {
    if (open && !settingsView_) {
        settingsView_ = new PresetSettingsView(preset);
        // Light labels on the panel's dark background.
        settingsView_->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
        static_cast<QVBoxLayout*>(group->layout())->addWidget(settingsView_);
        // Tab goes from the button into the settings it opened, then on to the next panel.
        QWidget* previous = settingsButton;
        for (QWidget* control : settingsView_->controls->controls()) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
        // The row's multiplier and the view's show the same setting.
        connect(settingsView_, &PresetSettingsView::changed, this, &PresetBox::showModel);
        connect(rowControls_, &SettingControls::changed, settingsView_,
                &PresetSettingsView::showModel);
    }
    if (settingsView_)
        settingsView_->setVisible(open);
    if (settingsButton->isChecked() != open)
        settingsButton->setChecked(open);
    settingsButton->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
}

void PresetBox::placeSettingsButton() {
    const QRect title = titleEdit->titleArea();
    const QSize size = settingsButton->sizeHint();
    const int x = title.left() + group->fontMetrics().horizontalAdvance(group->title()) +
                  EditorStyle::pixels(12);
    settingsButton->setGeometry(x, title.center().y() - size.height() / 2 + 1, size.width(),
                                size.height());
    // Above the row's widgets, which were made after it and reach up to the title's line.
    settingsButton->raise();
}

bool PresetBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == group && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeSettingsButton();
    return QWidget::eventFilter(watched, event);
}

void PresetBox::showModel() {
    titleEdit->showModel();
    placeSettingsButton();
    rowControls_->showModel();
    if (settingsView_)
        settingsView_->showModel();
    measureMidi->showModel();
    audioWidget->updateAudioWidget();
    overviews->showModel();
}

void PresetBox::erasePresetAudio() {
    const QString title = QString::fromStdString(preset->presetTitle);
    // The erase can be undone when the card's edits keep snapshots.
    const QString text =
        preset->parent->edits().keepsHistory()
            ? QStringLiteral("ERASE %1?").arg(title) + "\n\n" + HistoryMessages::ERASE_UNDO_HINT
            : QStringLiteral("THIS CANNOT BE UNDONE!\nERASE %1?").arg(title);
    // Return and Escape keep the audio: only a deliberate Yes erases.
    if (context.controller.ask(QStringLiteral("Erase %1").arg(title).toStdString(),
                               text.toStdString(), "Yes", "No")) {
        context.controller.eraseAudio(*preset);
        showModel();
    }
}
