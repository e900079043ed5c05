// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HistoryWindow.h"

#include "app/shell/EditorHistory.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "model/StepWords.h"
#include "ui/EditorStyle.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shows the card's history as a table and lets the user go back to before one step. Each refresh
// rebuilds the rows from the history and stores the step's id and undone flag in them, so the
// selection alone tells which step is meant. The restoring is left to the callback given at
// construction, and the table is refreshed when it reports true. The history and the looper are
// held by reference and must outlive the window.
enum Column { TIME, PRESET, WHAT, COLUMNS };

QString dataSize(std::uint64_t bytes) {
    return QLocale::c().formattedDataSize(static_cast<qint64>(bytes), 1,
                                          QLocale::DataSizeIecFormat);
}

} // namespace

HistoryWindow::HistoryWindow(EditorHistory& history, const LooperHW& looper, Restore restore,
                             QWidget* parent)
    : QDialog(parent), history_(history), looper_(looper), restore_(std::move(restore)) {
    setWindowTitle(QStringLiteral("History"));
    setFont(EditorStyle::textFont());
    auto* column = new QVBoxLayout(this);

    list = new QTreeWidget;
    list->setColumnCount(COLUMNS);
    list->setHeaderLabels(
        {QStringLiteral("Time"), QStringLiteral("Preset"), QStringLiteral("What changed")});
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(true);
    column->addWidget(list);

    room = new QLabel;
    room->setWordWrap(true);
    column->addWidget(room);

    auto* buttons = new QHBoxLayout;
    restoreButton = new QPushButton(QStringLiteral("Restore Before This Step"));
    restoreButton->setToolTip(
        QStringLiteral("Put back what the preset held before the chosen step; the restore is "
                       "a step of its own, so it can be undone too"));
    closeButton = new QPushButton(QStringLiteral("Close"));
    buttons->addStretch(1);
    buttons->addWidget(restoreButton);
    buttons->addWidget(closeButton);
    column->addLayout(buttons);

    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(restoreButton, &QPushButton::clicked, this, [this] {
        // With no usable step the callback is not called; when it returns false the rows and the
        // selection stay as they are.
        if (const auto id = chosenStep(); id && restore_(*id))
            showSteps();
    });
    connect(list, &QTreeWidget::itemSelectionChanged, this,
            [this] { restoreButton->setEnabled(chosenStep().has_value()); });
    resize(EditorStyle::withinScreen(parent,
                                     QSize(EditorStyle::pixels(720), EditorStyle::pixels(420))));
    // Comes last because it fills the list, the label and the button state made above.
    showSteps();
}

QString HistoryWindow::presetName(int preset) const {
    const auto n = static_cast<std::size_t>(preset);
    // Preset 0, negative numbers and numbers past the end are passed on with an empty title
    // instead of being looked up. With 100 entries, 1 to 99 are looked up.
    const bool known = preset > 0 && n < looper_.Presets.size();
    return QString::fromStdString(stepPreset(preset, known ? looper_.Presets[n]->presetTitle : ""));
}

void HistoryWindow::showSteps() {
    list->clear();
    for (const StepInfo& step : history_.steps()) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(TIME, QDateTime::fromSecsSinceEpoch(step.time).toString(
                                QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(PRESET, presetName(step.preset));
        item->setText(WHAT, QString::fromStdString(step.what) +
                                (step.undone ? QStringLiteral(" (undone)") : QString()));
        // Kept out of sight for chosenStep(), which reads the id from the time cell and the flag
        // from the preset cell; both places must name the same columns and role.
        item->setData(TIME, Qt::UserRole, step.id);
        item->setData(PRESET, Qt::UserRole, step.undone);
        if (step.undone)
            for (int c = 0; c < COLUMNS; ++c)
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
    }
    // Stops before the last column, which stretches over the remaining width by itself.
    for (int c = 0; c < WHAT; ++c)
        list->resizeColumnToContents(c);
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    // Set here as well as on a change of selection: an empty history has no row to select, and the
    // button must still be off.
    restoreButton->setEnabled(chosenStep().has_value());
    QString text = QStringLiteral("The history takes %1 of at most %2; the oldest steps go first.")
                       .arg(dataSize(history_.bytesUsed()), dataSize(history_.limit()));
    if (!history_.active())
        text += QStringLiteral("\nChanges made in this run keep no snapshot.");
    const QString folder = history_.folder();
    if (!folder.isEmpty())
        text += "\n" + folder;
    // The label is written anew on each refresh, because a restore is a step of its own and can
    // change the room used.
    room->setText(text);
}

std::optional<int> HistoryWindow::chosenStep() const {
    // The list allows a single selection, so the first item is the only one.
    const QList<QTreeWidgetItem*> chosen = list->selectedItems();
    // A step undone already has nothing to put back; redo takes it forward again.
    if (chosen.isEmpty() || chosen.front()->data(PRESET, Qt::UserRole).toBool())
        return std::nullopt;
    return chosen.front()->data(TIME, Qt::UserRole).toInt();
}
