// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HeaderControls.h"

#include "app/shell/EditorHistory.h"
#include "app/shell/HistoryMessages.h"
#include "model/OutsideText.h"
#include "ui/EditorStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The buttons as data: text, tooltip, and the row (0 or 1) they sit in. The two rows are laid out
// apart, each as wide as its buttons need, so that the wider row alone sets the width.
struct ButtonPlace {
    const char* text;
    const char* tooltip;
    int row;
};

constexpr ButtonPlace PLACES[] = {
    {"Undo", "Undo the last change to a preset (Ctrl+Z)", 0},
    {"Redo", "Redo the change undone last (Ctrl+Shift+Z)", 0},
    {"History", "Every change to a preset, newest first, each one restorable (Ctrl+H)", 0},
    {"Back Up Pedal\u2026", "Save everything on the pedal into one file (Ctrl+B)", 1},
    {"Restore Pedal\u2026", "Put a backup back onto the pedal (Ctrl+R)", 1},
    {"Settings\u2026",
     "Pedal Settings: the blank canvas, the pedal's MIDI and switch settings, its firmware and "
     "card (Ctrl+,)",
     0},
};

} // namespace

HeaderControls::HeaderControls(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, EditorStyle::pixels(5));
    column->setSpacing(EditorStyle::pixels(2));
    QHBoxLayout* rows[2] = {new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* row : rows) {
        row->setSpacing(EditorStyle::pixels(2));
        column->addLayout(row);
    }
    QPushButton** buttons[] = {&undoButton,   &redoButton,    &historyButton,
                               &backUpButton, &restoreButton, &pedalSettingsButton};
    // No taller than the logo beside them (50 pixels and its padding): the header keeps its
    // height and the panels their places.
    setMaximumHeight(EditorStyle::pixels(55));
    for (std::size_t i = 0; i < std::size(PLACES); ++i) {
        const ButtonPlace& place = PLACES[i];
        auto* button = new QPushButton(QString::fromUtf8(place.text), this);
        button->setFont(EditorStyle::textFont());
        button->setToolTip(QString::fromUtf8(place.tooltip));
        // Reached by Tab; a click must not leave the focus here, away from the control the
        // user was typing into.
        button->setFocusPolicy(Qt::TabFocus);
        // As wide as the text needs, not the style's usual least width for a push button: the
        // header keeps room for the logo and the product's name on a narrow screen.
        QStyle* style = button->style();
        button->setMinimumWidth(
            QFontMetrics(button->font()).horizontalAdvance(button->text()) +
            style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
            2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) +
            EditorStyle::pixels(2));
        rows[place.row]->addWidget(button);
        *buttons[i] = button;
        // What the button opens, by name; the header has no room for the whole of it.
        if (buttons[i] == &pedalSettingsButton)
            button->setAccessibleName(QStringLiteral("Pedal Settings"));
    }
}

namespace {

// A step names the files it loaded: shown as plain text, never as markup.
QString plainTip(const QString& tip) {
    return Qt::convertFromPlainText(QString::fromStdString(escapedText(tip.toStdString())),
                                    Qt::WhiteSpaceNormal);
}

void showStep(QPushButton* button, bool has, const QString& what, const QString& tip,
              const QString& nothing, const char* usual, const char* keys, bool writable) {
    button->setEnabled(writable && has);
    if (!has)
        button->setToolTip(plainTip(QStringLiteral("%1 (%2)").arg(nothing, QLatin1String(keys))));
    else if (what.isEmpty())
        button->setToolTip(QString::fromUtf8(usual));
    else
        button->setToolTip(plainTip(tip.arg(what)));
}

} // namespace

void HeaderControls::showSteps(const NextSteps& next, bool writable) {
    using namespace HistoryMessages;
    showStep(undoButton, next.undo, next.undoWhat, UNDO_TIP, NOTHING_TO_UNDO, PLACES[0].tooltip,
             "Ctrl+Z", writable);
    showStep(redoButton, next.redo, next.redoWhat, REDO_TIP, NOTHING_TO_REDO, PLACES[1].tooltip,
             "Ctrl+Shift+Z", writable);
}
