// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/VolumeDialog.h"

#include "app/shell/Settings.h"
#include "model/OutsideText.h"
#include "ui/EditorStyle.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

// Asks for a loading volume with a slider from 0 to 100, shown as a factor from 0.00 to 1.00.
// initUI builds every widget once; describe or describePlan then fills the text line above the
// slider, and showEvent places the window each time it is shown. Load and Cancel only close the
// dialog as accepted or rejected; nothing here applies the volume.
VolumeDialog::VolumeDialog(QWidget* parent) : QDialog(parent) {
    initUI();
}

void VolumeDialog::initUI() {
    setWindowTitle(QStringLiteral("Volume"));
    setMinimumWidth(EditorStyle::pixels(200));
    // A dialog window of its own also when it has a parent.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    QPalette background = palette();
    background.setBrush(
        QPalette::Window,
        QPixmap(Settings::resource_path(QStringLiteral("assets/Halvorn_Pattern_4.png")))
            .scaled(521, 521, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    setPalette(background);

    auto* layout = new QVBoxLayout(this);
    target = new QLabel;
    target->setStyleSheet(QStringLiteral("background:transparent;color:white;"));
    target->setFont(EditorStyle::textFont());
    // It names a file, which may hold markup: shown as it is.
    target->setTextFormat(Qt::PlainText);
    target->setVisible(false);
    layout->addWidget(target);
    toAdvOpts = new QGroupBox(QStringLiteral("Loop Loading Volume: 1.00").toUpper());
    toAdvOpts->setStyleSheet(EditorStyle::GREEN_TITLE);
    toAdvOpts->setFont(EditorStyle::textFont());
    auto* grid = new QGridLayout(toAdvOpts);
    volSld = new QSlider(Qt::Horizontal);
    volSld->setStyleSheet(QStringLiteral("background:transparent;"));
    volSld->setRange(0, 100);
    volSld->setAccessibleName(QStringLiteral("Loading volume"));
    volSld->setValue(100);
    // Connected after the start position, so the title stays in upper case until a move.
    connect(volSld, &QSlider::valueChanged, this, &VolumeDialog::updateLabel);
    grid->addWidget(volSld, 0, 0);
    layout->addWidget(toAdvOpts);

    acceptButton = new QPushButton(QStringLiteral("Load"));
    acceptButton->setFont(EditorStyle::textFont());
    acceptButton->setDefault(true);
    connect(acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setFont(EditorStyle::textFont());
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton);
    buttons->addWidget(acceptButton);
    layout->addLayout(buttons);
    setStyleSheet(QStringLiteral("QGroupBox::title { padding-right: 10px;}"));
}

// Dividing by 100.0 keeps the fraction: 37 is shown as 0.37, and 100 as 1.00.
void VolumeDialog::updateLabel(int value) {
    toAdvOpts->setTitle(QStringLiteral("Loop Loading Volume: %1").arg(value / 100.0, 0, 'f', 2));
}

void VolumeDialog::describe(const QString& presetTitle, int loop, const QString& path) {
    target->setText(
        QStringLiteral("%1, Loop %2:\n%3")
            .arg(presetTitle)
            .arg(loop)
            .arg(QString::fromStdString(escapedText(QFileInfo(path).fileName().toStdString()))));
    target->setToolTip(
        Qt::convertFromPlainText(QString::fromStdString(escapedText(path.toStdString()))));
    target->setVisible(true);
}

void VolumeDialog::describePlan(const QString& text, const QString& whole) {
    // A reason (a converter's words with a file's path) may be longer than the dialog is wide:
    // shown whole on the lines it takes.
    target->setWordWrap(true);
    target->setText(QString::fromStdString(escapedLines(text.toStdString())));
    target->setToolTip(
        Qt::convertFromPlainText(QString::fromStdString(escapedLines(whole.toStdString()))));
    target->setVisible(true);
}

void VolumeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The plan's wrapped lines take the height they need at the width the dialog got, as far
    // as the screen leaves the buttons below them in view (the tooltip holds the whole plan).
    if (target->wordWrap()) {
        const int others = sizeHint().height() - target->sizeHint().height();
        const int room = screen() ? screen()->availableGeometry().height() * 3 / 4 : 4096;
        target->setMinimumHeight(
            std::min(target->heightForWidth(target->width()), std::max(0, room - others)));
        resize(width(), sizeHint().height());
    }
    // Centred on the window it belongs to, and wholly on that window's screen.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : this->screen();
    QRect frame = this->frameGeometry();
    if (owner)
        frame.moveCenter(owner->frameGeometry().center());
    if (screen) {
        const QRect available = screen->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), available.left(),
                                  std::max(available.left(), available.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top(),
                                 std::max(available.top(), available.bottom() - frame.height())));
    }
    move(frame.topLeft());
}
