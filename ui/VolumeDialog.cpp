#include "ui/VolumeDialog.h"

#include "app/shell/Settings.h"
#include "ui/EditorStyle.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

VolumeDialog::VolumeDialog(QWidget* parent) : QDialog(parent) {
    initUI();
}

void VolumeDialog::initUI() {
    setWindowTitle(QStringLiteral("Volume"));
    setMinimumWidth(200);
    setWindowFlags(Qt::WindowStaysOnTopHint);
    QPalette background = palette();
    background.setBrush(
        QPalette::Window,
        QPixmap(Settings::resource_path(QStringLiteral("assets/Halvorn_Pattern_4.png")))
            .scaled(521, 521, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    setPalette(background);

    auto* layout = new QVBoxLayout(this);
    toAdvOpts = new QGroupBox(QStringLiteral("Loop Loading Volume: 1.00").toUpper());
    toAdvOpts->setStyleSheet(EditorStyle::GREEN_TITLE);
    toAdvOpts->setFont(EditorStyle::textFont());
    auto* grid = new QGridLayout(toAdvOpts);
    volSld = new QSlider(Qt::Horizontal);
    volSld->setStyleSheet(QStringLiteral("background:transparent;"));
    volSld->setRange(0, 100);
    volSld->setValue(100);
    // Connected after the start position, so the title stays in upper case until a move.
    connect(volSld, &QSlider::valueChanged, this, &VolumeDialog::updateLabel);
    grid->addWidget(volSld, 0, 0);
    layout->addWidget(toAdvOpts);

    acceptButton = new QPushButton(QStringLiteral("Load"));
    acceptButton->setFont(EditorStyle::textFont());
    connect(acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(acceptButton);
    setStyleSheet(QStringLiteral("QGroupBox::title { padding-right: 10px;}"));
}

void VolumeDialog::updateLabel(int value) {
    toAdvOpts->setTitle(QStringLiteral("Loop Loading Volume: %1").arg(value / 100.0, 0, 'f', 2));
}
