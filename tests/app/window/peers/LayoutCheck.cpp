// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the editor's main window the way the editor does (the card images named in
// CUEBENCH_CARD_IMAGES, the same application set-up), waits until the window is on the screen
// and prints every piece of it that is cut off: a text wider or taller than the room its
// widget gives it, a widget outside its window, the window outside the screen's available
// area. Ends with status 0 when nothing is cut off. Also prints where the preset list and the
// load and save buttons lie in the window, for tests that drag onto them: offscreen the rows are
// spaced otherwise than on a real screen, where each panel's "Settings" button and the
// header's "Pedal Settings…" button lie, and how each panel's row is laid out.
//   --settings        preset 1's settings open under its row while the window is checked
//   --pedal-settings  the Pedal Settings window open and checked too
//   --history         the History window open and checked too
//   --dialogs         the volume dialog, the backup's save and open dialogs and its progress
//                     dialog open and checked too, one after the other
#include "app/shell/DialogProgress.h"
#include "app/shell/EditorHistory.h"
#include "app/shell/LController.h"
#include "app/shell/LProgressBar.h"
#include "app/shell/LooperConnection.h"
#include "app/shell/PedalMessages.h"
#include "app/window/LMainWindow.h"
#include "model/Preset.h"
#include "tests/app/window/peers/PaintedText.h"
#include "ui/HeaderControls.h"
#include "ui/HistoryWindow.h"
#include "ui/LoadButton.h"
#include "ui/PedalSettingsWindow.h"
#include "ui/PresetBox.h"
#include "ui/SaveButton.h"
#include "ui/VolumeDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QThread>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int problems = 0;

void report(const QWidget* widget, const QString& what) {
    ++problems;
    std::printf("CUT %s '%s': %s\n", widget->metaObject()->className(),
                qPrintable(widget->objectName()), qPrintable(what));
}

// The room a text takes in a font: its widest line and its lines' height.
QSize textSize(const QFontMetrics& metrics, const QString& text) {
    int width = 0;
    const QStringList lines = text.split('\n');
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return QSize(width, metrics.height() + metrics.lineSpacing() * (lines.size() - 1));
}

void checkText(const QWidget* widget, const QString& text, const QRect& room) {
    const QSize needed = textSize(widget->fontMetrics(), text);
    if (needed.width() > room.width() || needed.height() > room.height())
        report(widget, QStringLiteral("'%1' needs %2 x %3, has %4 x %5")
                           .arg(text)
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(room.width())
                           .arg(room.height()));
}

void checkWidget(QWidget* widget, QWidget* window) {
    // Inside a scrolling page a widget must lie on the page; elsewhere in its window.
    QWidget* container = window;
    for (QWidget* up = widget; up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(
                up->parentWidget() ? up->parentWidget()->parentWidget() : nullptr);
            scroll && scroll->widget() == up) {
            container = up;
            break;
        }
    const QRect inContainer(widget->mapTo(container, QPoint(0, 0)), widget->size());
    if (widget != container && !container->rect().contains(inContainer))
        report(widget, QStringLiteral("lies outside its %1 at %2,%3 %4 x %5 (in a %6)")
                           .arg(container == window ? "window" : "page")
                           .arg(inContainer.x())
                           .arg(inContainer.y())
                           .arg(inContainer.width())
                           .arg(inContainer.height())
                           .arg(widget->parentWidget()->metaObject()->className()));

    if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        if (!label->wordWrap())
            checkText(label, label->text(), room);
        else if (label->heightForWidth(label->width()) > label->height())
            // A wrapped text needs the height its lines take at the label's width.
            report(label, QStringLiteral("'%1' wraps to %2 high, has %3")
                              .arg(label->text())
                              .arg(label->heightForWidth(label->width()))
                              .arg(label->height()));
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && !button->text().isEmpty()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        checkText(button, button->text(), room);
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget); group && !group->title().isEmpty()) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.lineWidth = 1;
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, group);
        // The title is drawn at the label's place whatever the label's width: the box must
        // leave it room.
        if (!group->rect().contains(title.topLeft()) ||
            title.x() + group->fontMetrics().horizontalAdvance(group->title()) > group->width())
            report(group, QStringLiteral("title '%1' at %2,%3 %4 x %5 in %6 x %7")
                              .arg(group->title())
                              .arg(title.x())
                              .arg(title.y())
                              .arg(title.width())
                              .arg(title.height())
                              .arg(group->width())
                              .arg(group->height()));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && !edit->text().isEmpty()) {
        const QRect room = edit->contentsRect().adjusted(2, 0, -2, 0);
        checkText(edit, edit->text(), room);
    }
}

// Whether a widget inside `outer` draws anything over the place (in outer's coordinates).
bool coversText(QWidget* inner, QWidget* outer, const QRectF& place) {
    const QPoint offset = inner->mapTo(outer, QPoint(0, 0));
    if (!QRectF(QRect(offset, inner->size())).intersects(place))
        return false;
    const Painted painted = paintedBy(inner);
    return std::any_of(painted.drawn.begin(), painted.drawn.end(), [&](const QRectF& drawn) {
        return drawn.translated(offset).intersects(place);
    });
}

// What the widget paints itself: every text inside the widget and inside the clip it was drawn
// in (a text cut by its room loses letters on screen), over none of the lines the widget draws
// (a waveform under its figures) and under none of its children.
void checkPainted(QWidget* widget) {
    // An item view's cells are as wide as the user drags its columns.
    if (widget->parentWidget() && qobject_cast<QAbstractItemView*>(widget->parentWidget()) &&
        widget == static_cast<QAbstractItemView*>(widget->parentWidget())->viewport())
        return;
    const Painted painted = paintedBy(widget);
    const QRectF inside = QRectF(widget->rect()).adjusted(-1, -1, 1, 1);
    for (const PaintedText& text : painted.texts) {
        // A text drawn more than once at its place in clips that add up (a progress bar's
        // figure, in one colour over the bar and another beside it) has their sum as its room.
        QRectF clip;
        for (const PaintedText& same : painted.texts)
            if (same.text == text.text && same.at == text.at)
                clip |= same.clip.isEmpty() ? inside : same.clip.adjusted(-1, -1, 1, 1);
        const QRectF room = inside & clip;
        // Half a pixel over is the rounding of a text's advance, not a letter lost.
        if (!room.contains(text.at.adjusted(0.5, 0.5, -0.5, -0.5)))
            report(widget, QStringLiteral("painted '%1' at %2,%3 %4 x %5, has %6,%7 %8 x %9")
                               .arg(text.text)
                               .arg(text.at.x())
                               .arg(text.at.y())
                               .arg(text.at.width())
                               .arg(text.at.height())
                               .arg(room.x())
                               .arg(room.y())
                               .arg(room.width())
                               .arg(room.height()));
        // The letters above the baseline: an underline (a shortcut's letter) lies below it.
        const QRectF body =
            QRectF(text.at.left(), text.at.top(), text.at.width(), text.baseline - text.at.top())
                .adjusted(1, 1, -1, -1);
        // What lies inside is drawn over it: a title under a spin box is not read.
        for (QWidget* inner : widget->findChildren<QWidget*>())
            if (inner->isVisible() && !inner->isWindow() && coversText(inner, widget, body))
                report(widget, QStringLiteral("painted '%1' under its %2 '%3'")
                                   .arg(text.text)
                                   .arg(inner->metaObject()->className())
                                   .arg(inner->objectName()));
        const auto covered = std::count_if(painted.lines.begin(), painted.lines.end(),
                                           [&](const QLineF& line) { return crosses(line, body); });
        if (covered > 0)
            report(widget,
                   QStringLiteral("painted '%1' over %2 of its lines").arg(text.text).arg(covered));
    }
}

// A page that scrolls sideways hides its right end (a panel's Erase button) from a user who
// only scrolls down.
void checkScrolling(QScrollArea* scroll) {
    if (scroll->horizontalScrollBar()->maximum() > 0)
        report(scroll, QStringLiteral("its page scrolls sideways by %1 pixels")
                           .arg(scroll->horizontalScrollBar()->maximum()));
}

// Lets the window system show the window and the first layout settle.
void settle(QApplication& app, QWidget& window) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 &&
           !(window.windowHandle() && window.windowHandle()->isExposed())) {
        app.processEvents();
        QThread::msleep(10);
    }
    for (int i = 0; i < 100; ++i) {
        app.processEvents();
        QThread::msleep(10);
    }
}

// Where the named controls lie in the window: "<prefix> <accessible name> AT x y".
void printControls(QWidget& window, const char* prefix) {
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisible() && !widget->accessibleName().isEmpty()) {
            const QPoint centre = widget->mapTo(&window, widget->rect().center());
            std::printf("%s %s AT %d %d\n", prefix, qPrintable(widget->accessibleName()),
                        centre.x(), centre.y());
        }
}

void checkWindow(QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect available = window.screen()->availableGeometry();
    if (!available.contains(frame))
        report(&window, QStringLiteral("the window lies outside the screen's available area"));
    // Where Qt scales the pixels, it has scaled the text too: text drawn at more than the
    // usual 96 dpi on top of that is scaled twice (and the style's sizes with it).
    if (window.devicePixelRatioF() > 1 && window.logicalDpiY() > 110)
        report(&window, QStringLiteral("text at %1 dpi on a screen Qt scales by %2: scaled twice")
                            .arg(window.logicalDpiY())
                            .arg(window.devicePixelRatioF()));
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisible()) {
            checkWidget(widget, &window);
            checkPainted(widget);
            if (auto* scroll = qobject_cast<QScrollArea*>(widget))
                checkScrolling(scroll);
        }
}

// Shows a window of the editor's over the main window, checks it and closes it again.
void checkDialog(QApplication& app, QWidget& dialog, const char* name) {
    dialog.show();
    settle(app, dialog);
    const QRect at = dialog.frameGeometry();
    std::printf("%s WINDOW %d %d %d %d SCALE %g\n", name, at.x(), at.y(), at.width(), at.height(),
                dialog.devicePixelRatioF());
    checkWindow(dialog);
    dialog.close();
}

bool asked(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    LMainWindow::prepareApplication();
    QApplication app(argc, argv);
    controller.setApplication(&app);
    LooperHW* looper = connection.selectLooper();
    LMainWindow window(looper);
    settle(app, window);
    const QList<PresetBox*> panels = window.findChildren<PresetBox*>();
    if (asked(argc, argv, "--settings") && !panels.isEmpty()) {
        panels.first()->showSettings(true);
        settle(app, window);
    }
    const QRect frame = window.frameGeometry();
    const QRect available = window.screen()->availableGeometry();
    std::printf("WINDOW %d %d %d %d AVAILABLE %d %d %d %d SCALE %g\n", frame.x(), frame.y(),
                frame.width(), frame.height(), available.x(), available.y(), available.width(),
                available.height(), window.devicePixelRatioF());
    std::printf("PRESET LIST AT %d\n",
                window.findChild<QScrollArea*>()->mapTo(&window, QPoint(0, 0)).y());
    for (const LoadButton* load : window.findChildren<LoadButton*>()) {
        const QPoint centre = load->mapTo(&window, load->rect().center());
        std::printf("LOAD %d %d AT %d %d\n", load->preset->presetNum, load->loopNum, centre.x(),
                    centre.y());
    }
    for (const SaveButton* save : window.findChildren<SaveButton*>()) {
        const QPoint centre = save->mapTo(&window, save->rect().center());
        std::printf("SAVE %d %d AT %d %d\n", save->preset->presetNum, save->loopNum, centre.x(),
                    centre.y());
    }
    for (const PresetBox* panel : panels) {
        const QPoint centre =
            panel->settingsButton->mapTo(&window, panel->settingsButton->rect().center());
        std::printf("SETTINGS %d AT %d %d\n", panel->preset->presetNum, centre.x(), centre.y());
        const QRect erase(panel->eraseButton->mapTo(&window, QPoint(0, 0)),
                          panel->eraseButton->size());
        std::printf("ERASE %d FROM %d %d TO %d %d\n", panel->preset->presetNum, erase.left(),
                    erase.top(), erase.right(), erase.bottom());
        // How the panel's row is laid out, and whether the list shows the whole panel.
        const QWidget* list = window.findChild<QScrollArea*>()->viewport();
        const QRect inList(panel->mapTo(list, QPoint(0, 0)), panel->size());
        std::printf("PANEL %d %s %s\n", panel->preset->presetNum,
                    panel->oneLine() ? "ONE LINE" : "TWO LINES",
                    list->rect().contains(inList) ? "IN VIEW" : "OUT OF VIEW");
    }
    QPushButton* pedal = window.headerControls->pedalSettingsButton;
    const QPoint pedalAt = pedal->mapTo(&window, pedal->rect().center());
    std::printf("PEDAL SETTINGS AT %d %d\n", pedalAt.x(), pedalAt.y());
    printControls(window, "CONTROL");
    checkWindow(window);
    if (asked(argc, argv, "--pedal-settings")) {
        PedalSettingsWindow settings(*looper, &window);
        settings.show();
        settle(app, settings);
        const QRect at = settings.frameGeometry();
        std::printf("PEDAL SETTINGS WINDOW %d %d %d %d\n", at.x(), at.y(), at.width(), at.height());
        printControls(settings, "PEDAL CONTROL");
        checkWindow(settings);
    }
    if (asked(argc, argv, "--history")) {
        HistoryWindow history(
            editorHistory, *looper, [](int) { return false; }, &window);
        history.show();
        settle(app, history);
        const QRect at = history.frameGeometry();
        std::printf("HISTORY WINDOW %d %d %d %d\n", at.x(), at.y(), at.width(), at.height());
        checkWindow(history);
    }
    if (asked(argc, argv, "--dialogs")) {
        VolumeDialog volume(&window);
        volume.describe(QString::fromStdString(panels.isEmpty()
                                                   ? std::string("Preset 1")
                                                   : panels.first()->preset->presetTitle),
                        1, QDir::home().filePath(QStringLiteral("Recordings/take 12 (long).wav")));
        checkDialog(app, volume, "VOLUME");
        // The file dialogs as backing up and restoring open them: Qt's own, here and in tests.
        QFileDialog save(&window, PedalMessages::BACK_UP_TITLE, QDir::homePath(),
                         PedalMessages::BACKUP_FILTER);
        save.setOption(QFileDialog::DontUseNativeDialog);
        save.setAcceptMode(QFileDialog::AcceptSave);
        save.selectFile(PedalMessages::defaultFileName(QDate::currentDate()));
        checkDialog(app, save, "BACK UP");
        QFileDialog open(&window, PedalMessages::RESTORE_TITLE, QDir::homePath(),
                         PedalMessages::BACKUP_FILTER);
        open.setOption(QFileDialog::DontUseNativeDialog);
        checkDialog(app, open, "RESTORE");
        DialogProgress progress(&window, PedalMessages::BACK_UP_TITLE);
        progress.start(PedalMessages::BACK_UP_TITLE.toStdString(), "Reading the card", 0, 100);
        progress.setValue(40);
        if (QWidget* shown = progress.dialog())
            checkDialog(app, *shown, "PROGRESS");
        else
            std::printf("NO PROGRESS DIALOG\n");
    }
    std::printf("%d CUT\n", problems);
    std::fflush(stdout);
    window.close();
    return problems == 0 ? 0 : 1;
}
